/*
 * Restores, saves and adjusts tree-view column layouts kept as TViewLayout options. keepColumns is
 * the entry point: it applies the stored layout through setupColumns and writes the layout back
 * when the app's teardown starts. setupColumns restores widths, visibility and positions, caps
 * column widths, and adds a header menu for showing and hiding columns. It also attaches a
 * ContentFit, which widens the columns whose widths still equal the defaults once rows appear.
 * ContentFit is owned by the view and does its work in queued calls after the first show, the
 * first rows and the first expand.
 */
#include "ui/shared/ColumnLayout.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTreeView>
#include <algorithm>
#include <memory>

#include "app/AppController.h"
#include "config/ColumnOrder.h"
#include "config/Options.h"

namespace vexlo {

// Only the first min(header count, stored count) columns take stored values, and a width of 0 or
// less keeps the current size. order lists the logical column at each visual slot, and
// applyStoredColumnPositions combines it with the stored positions into the wanted order.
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
    // Slots are filled left to right. Each moveSection only shifts sections at slot v and after,
    // so the slots already placed stay put.
    for (int v = 0; v < static_cast<int>(wanted.size()); ++v) {
        const int from = header->visualIndex(wanted[static_cast<std::size_t>(v)]);
        if (from != v) header->moveSection(from, v);
    }
}

// The stored list is resized to the header's count, so extra stored entries are dropped and new
// columns get entries.
void storeColumnLayout(const QHeaderView* header, TViewLayout& layout) {
    layout.Columns.resize(static_cast<std::size_t>(header->count()));
    for (int c = 0; c < header->count(); ++c) {
        TColumnLayout& col = layout.Columns[static_cast<std::size_t>(c)];
        if (!header->isSectionHidden(c)) col.Width = header->sectionSize(c);  // a hidden column keeps its width
        col.Position = header->visualIndex(c);
        col.Visible = !header->isSectionHidden(c);
    }
}

// The menu is rebuilt each time it opens and lists columns in their current visual order.
void addColumnMenu(QTreeView* view) {
    QHeaderView* header = view->header();
    auto* menu = new QMenu(view);
    menu->setObjectName(view->objectName() + QStringLiteral("_columnmenu"));
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, header] {
        menu->clear();
        int shown = 0;
        // Counting the shown columns lets the menu disable the action of the last visible column,
        // so at least one column always stays shown.
        for (int c = 0; c < header->count(); ++c) shown += header->isSectionHidden(c) ? 0 : 1;
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            QString text = header->model() ? header->model()->headerData(c, Qt::Horizontal).toString() : QString();
            // A column with no header text is named by its 1-based number: logical column 2 shows
            // as "(3)".
            if (text.isEmpty()) text = QStringLiteral("(%1)").arg(c + 1);
            QAction* a = menu->addAction(text);
            a->setCheckable(true);
            a->setChecked(!header->isSectionHidden(c));
            a->setEnabled(header->isSectionHidden(c) || shown > 1);
            QObject::connect(a, &QAction::toggled, header, [header, c](bool on) {
                header->setSectionHidden(c, !on);
                // A column shown again while narrower than 20 pixels gets the default section
                // size, so it does not come back nearly invisible.
                if (on && header->sectionSize(c) < 20) header->resizeSection(c, header->defaultSectionSize());
            });
        }
    });
    QObject::connect(header, &QWidget::customContextMenuRequested, menu,
                     [menu, header](const QPoint& pos) { menu->popup(header->mapToGlobal(pos)); });
}

// Column 0 is exempt. Resizing back to maxWidth fires sectionResized again, but that size is not
// greater than maxWidth, so the loop ends.
void capColumns(QHeaderView* header, int maxWidth) {
    QObject::connect(header, &QHeaderView::sectionResized, header, [header, maxWidth](int c, int, int size) {
        if (c != 0 && size > maxWidth) header->resizeSection(c, maxWidth);
    });
}

namespace {

// What a stretched last column keeps beside a yielding one: room for texts that come later
// ("Repairing (100%)" in a progress bar).
constexpr int kLastColumnRoom = 150;

// Watches one view: fits its marked columns at the first show and at its first rows.
class ContentFit : public QObject {
public:
    // columns marks the logical columns that may be fitted. yielding is the logical index of the
    // column that may narrow, or -1 for none.
    ContentFit(QTreeView* view, std::vector<bool> columns, int yielding)
        : QObject(view), view_(view), columns_(std::move(columns)), yielding_(yielding) {
        view->installEventFilter(this);
        // Any resize outside a fit, such as a user drag, unmarks the column, so a later fit does
        // not touch that column again.
        connect(view->header(), &QHeaderView::sectionResized, this, [this](int c, int, int) {
            if (!fitting_ && c >= 0 && c < static_cast<int>(columns_.size())) columns_[static_cast<std::size_t>(c)] = false;
        });
        if (view->model())
            connect(view->model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
                // Only top-level inserts while the view is visible and before rows have been seen
                // trigger a fit. The fit is queued so it runs after the insert has finished.
                if (!parent.isValid() && !rowsSeen_ && view_->isVisible()) QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
            });
        // Child rows come into sight with the first expand: the columns only they fill widen then.
        connect(view, &QTreeView::expanded, this, [this] {
            // Only the first expand widens the columns.
            if (expandSeen_) return;
            expandSeen_ = true;
            QMetaObject::invokeMethod(this, [this] { widen(); }, Qt::QueuedConnection);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == view_ && e->type() == QEvent::Show && !rowsSeen_) {
            QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
        }
        // Returning false lets the view still receive the show event.
        return false;
    }

private:
    void fit() {
        if (rowsSeen_ || !view_->model()) return;
        // rowsSeen_ stays false if the model is empty at show, so the first inserted rows trigger
        // another fit.
        rowsSeen_ = view_->model()->rowCount() > 0;
        widen();
    }
    void widen() {
        if (!view_->model()) return;
        fitting_ = true;
        QHeaderView* h = view_->header();
        for (int c = 0; c < static_cast<int>(columns_.size()) && c < h->count(); ++c) {
            if (!columns_[static_cast<std::size_t>(c)] || h->isSectionHidden(c)) continue;
            if (h->sectionResizeMode(c) != QHeaderView::Interactive) continue;
            const int before = h->sectionSize(c);
            view_->resizeColumnToContents(c);
            // Fitting never narrows a column: if its contents need less room, the earlier width is
            // restored.
            if (h->sectionSize(c) < before) h->resizeSection(c, before);
            // The yielding column's width is recorded at its first fit only. That width is its
            // floor, and with yielding_ at -1 it is never set.
            if (c == yielding_ && yieldingBefore_ < 0) yieldingBefore_ = before;
        }
        yieldToLaterColumns();
        fitting_ = false;
    }
    // The yielding column narrows (not below its width before the fit) until the
    // columns after it show whole; the last one, when stretched, needs its content or kLastColumnRoom.
    void yieldToLaterColumns() {
        QHeaderView* h = view_->header();
        if (yieldingBefore_ < 0 || h->isSectionHidden(yielding_)) return;
        int last = -1;
        // This finds the logical index of the rightmost visible column.
        for (int v = h->count() - 1; v >= 0 && last < 0; --v)
            if (!h->isSectionHidden(h->logicalIndex(v))) last = h->logicalIndex(v);
        int need = 0;
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (h->isSectionHidden(c)) continue;
            if (c == last && h->stretchLastSection())
                need += std::max({h->sectionSizeHint(c), static_cast<QAbstractItemView*>(view_)->sizeHintForColumn(c),
                                  kLastColumnRoom});
            else need += h->sectionSize(c);
        }
        // Example: need 900 and viewport 800 give an excess of 100. A yielding width of 400 then
        // drops to 300, but to no less than its recorded floor, such as 350.
        const int excess = need - view_->viewport()->width();
        // The yielding column only gives up room to columns that come after it.
        if (excess <= 0 || h->visualIndex(yielding_) >= h->visualIndex(last)) return;
        const int size = h->sectionSize(yielding_);
        h->resizeSection(yielding_, std::max(yieldingBefore_, size - excess));
    }

    QTreeView* view_;
    std::vector<bool> columns_;
    int yielding_ = -1;
    int yieldingBefore_ = -1;  // its width before the first fit
    bool rowsSeen_ = false;
    bool expandSeen_ = false;
    bool fitting_ = false;
};

}  // namespace

void fitColumnsToContent(QTreeView* view, const std::vector<bool>& columns, int yielding) {
    new ContentFit(view, columns, yielding);
}

void setupColumns(QTreeView* view, const TViewLayout& layout, const TViewLayout& defaults, int yielding) {
    QHeaderView* header = view->header();
    TViewLayout applied = layout;
    // Every column starts marked for fitting, so columns beyond the stored list are always fitted.
    std::vector<bool> fit(static_cast<std::size_t>(header->count()), true);
    for (std::size_t c = 0; c < applied.Columns.size() && c < fit.size(); ++c) {
        // A width equal to the default counts as not set by the user. It becomes 0, so the view
        // keeps its own width, and the column is fitted. Columns beyond the default list count as
        // stored.
        const bool stored = c >= defaults.Columns.size() || applied.Columns[c].Width != defaults.Columns[c].Width;
        if (!stored) applied.Columns[c].Width = 0;  // keeps the view's initial width
        fit[c] = !stored;
    }
    applyColumnLayout(header, applied);
    capColumns(header);
    addColumnMenu(view);
    fitColumnsToContent(view, fit, yielding);
}

void keepColumns(QTreeView* view, AppController& app, ViewId id, int yielding) {
    const int n = static_cast<int>(id);
    // A default-constructed TOptions supplies the default layouts to compare against.
    setupColumns(view, app.options().Views[n], TOptions().Views[n], yielding);
    // The view is the connection context, so the save is dropped if the view is destroyed before
    // teardown.
    QObject::connect(&app, &AppController::teardownStarted, view, [view, &app, n] {
        storeColumnLayout(view->header(), app.options().Views[n]);
    });
}

}  // namespace vexlo
