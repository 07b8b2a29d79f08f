#include "ui/shared/ColumnLayout.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTreeView>
#include <memory>

#include "app/AppController.h"
#include "config/ColumnOrder.h"
#include "config/Options.h"

namespace vexlo {

void applyColumnLayout(QHeaderView* header, const TViewLayout& layout) {
    const int count = std::min(header->count(), static_cast<int>(layout.Columns.size()));
    std::vector<int> order, stored;
    for (int v = 0; v < header->count(); ++v) order.push_back(header->logicalIndex(v));
    for (int c = 0; c < count; ++c) {
        const TColumnLayout& col = layout.Columns[static_cast<std::size_t>(c)];
        if (col.Width > 0) header->resizeSection(c, col.Width);
        header->setSectionHidden(c, !col.Visible);
        stored.push_back(col.Position);
    }
    const std::vector<int> wanted = applyStoredColumnPositions(order, stored);
    for (int v = 0; v < static_cast<int>(wanted.size()); ++v) {
        const int from = header->visualIndex(wanted[static_cast<std::size_t>(v)]);
        if (from != v) header->moveSection(from, v);
    }
}

void storeColumnLayout(const QHeaderView* header, TViewLayout& layout) {
    layout.Columns.resize(static_cast<std::size_t>(header->count()));
    for (int c = 0; c < header->count(); ++c) {
        TColumnLayout& col = layout.Columns[static_cast<std::size_t>(c)];
        if (!header->isSectionHidden(c)) col.Width = header->sectionSize(c);  // a hidden column keeps its width
        col.Position = header->visualIndex(c);
        col.Visible = !header->isSectionHidden(c);
    }
}

void addColumnMenu(QTreeView* view) {
    QHeaderView* header = view->header();
    auto* menu = new QMenu(view);
    menu->setObjectName(view->objectName() + QStringLiteral("_columnmenu"));
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, header] {
        menu->clear();
        int shown = 0;
        for (int c = 0; c < header->count(); ++c) shown += header->isSectionHidden(c) ? 0 : 1;
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            QString text = header->model() ? header->model()->headerData(c, Qt::Horizontal).toString() : QString();
            if (text.isEmpty()) text = QStringLiteral("(%1)").arg(c + 1);
            QAction* a = menu->addAction(text);
            a->setCheckable(true);
            a->setChecked(!header->isSectionHidden(c));
            a->setEnabled(header->isSectionHidden(c) || shown > 1);
            QObject::connect(a, &QAction::toggled, header, [header, c](bool on) {
                header->setSectionHidden(c, !on);
                if (on && header->sectionSize(c) < 20) header->resizeSection(c, header->defaultSectionSize());
            });
        }
    });
    QObject::connect(header, &QWidget::customContextMenuRequested, menu,
                     [menu, header](const QPoint& pos) { menu->popup(header->mapToGlobal(pos)); });
}

void capColumns(QHeaderView* header, int maxWidth) {
    QObject::connect(header, &QHeaderView::sectionResized, header, [header, maxWidth](int c, int, int size) {
        if (c != 0 && size > maxWidth) header->resizeSection(c, maxWidth);
    });
}

namespace {

// Watches one view: fits its marked columns at the first show and at its first rows.
class ContentFit : public QObject {
public:
    ContentFit(QTreeView* view, std::vector<bool> columns) : QObject(view), view_(view), columns_(std::move(columns)) {
        view->installEventFilter(this);
        connect(view->header(), &QHeaderView::sectionResized, this, [this](int c, int, int) {
            if (!fitting_ && c >= 0 && c < static_cast<int>(columns_.size())) columns_[static_cast<std::size_t>(c)] = false;
        });
        if (view->model())
            connect(view->model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
                if (!parent.isValid() && !rowsSeen_ && view_->isVisible()) QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
            });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == view_ && e->type() == QEvent::Show && !rowsSeen_) {
            QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void fit() {
        if (rowsSeen_ || !view_->model()) return;
        rowsSeen_ = view_->model()->rowCount() > 0;
        fitting_ = true;
        QHeaderView* h = view_->header();
        for (int c = 0; c < static_cast<int>(columns_.size()) && c < h->count(); ++c) {
            if (!columns_[static_cast<std::size_t>(c)] || h->isSectionHidden(c)) continue;
            if (h->sectionResizeMode(c) != QHeaderView::Interactive) continue;
            const int before = h->sectionSize(c);
            view_->resizeColumnToContents(c);
            if (h->sectionSize(c) < before) h->resizeSection(c, before);
        }
        fitting_ = false;
    }

    QTreeView* view_;
    std::vector<bool> columns_;
    bool rowsSeen_ = false;
    bool fitting_ = false;
};

}  // namespace

void fitColumnsToContent(QTreeView* view, const std::vector<bool>& columns) { new ContentFit(view, columns); }

void setupColumns(QTreeView* view, const TViewLayout& layout, const TViewLayout& defaults) {
    QHeaderView* header = view->header();
    TViewLayout applied = layout;
    std::vector<bool> fit(static_cast<std::size_t>(header->count()), true);
    for (std::size_t c = 0; c < applied.Columns.size() && c < fit.size(); ++c) {
        const bool stored = c >= defaults.Columns.size() || applied.Columns[c].Width != defaults.Columns[c].Width;
        if (!stored) applied.Columns[c].Width = 0;  // keeps the view's initial width
        fit[c] = !stored;
    }
    applyColumnLayout(header, applied);
    capColumns(header);
    addColumnMenu(view);
    fitColumnsToContent(view, fit);
}

void keepColumns(QTreeView* view, AppController& app, ViewId id) {
    const int n = static_cast<int>(id);
    setupColumns(view, app.options().Views[n], TOptions().Views[n]);
    QObject::connect(&app, &AppController::teardownStarted, view, [view, &app, n] {
        storeColumnLayout(view->header(), app.options().Views[n]);
    });
}

}  // namespace vexlo
