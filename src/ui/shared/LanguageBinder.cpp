#include "ui/shared/LanguageBinder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>

#include "base/Strings.h"
#include "config/LanguageTexts.h"

namespace vexlo {

namespace {

std::string str(const QString& s) { return s.toStdString(); }
QString qstr(const std::string& s) { return QString::fromStdString(s); }

// The menu's own items and those of its direct submenus, without separators and unnamed items.
QList<QAction*> namedItems(const QMenu* menu) {
    QList<QAction*> out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->objectName().isEmpty()) continue;
        out << a;
        if (QMenu* sub = a->menu())
            for (QAction* s : sub->actions())
                if (!s->isSeparator() && !s->objectName().isEmpty()) out << s;
    }
    return out;
}

}  // namespace

void registerMenuTexts(LanguageTexts& texts, const QMenu* menu) {
    const std::string name = str(menu->objectName());
    for (QAction* a : namedItems(menu))
        texts.defineMenuItem(name, str(a->objectName()), str(a->text()),
                             str(a->shortcut().toString(QKeySequence::PortableText)));
}

void applyMenuTexts(const LanguageTexts& texts, QMenu* menu) {
    const std::string name = str(menu->objectName());
    for (QAction* a : namedItems(menu)) {
        const std::string item = str(a->objectName());
        if (!texts.has(name, item)) continue;
        a->setText(qstr(texts.menuCaption(name, item)));
        if (!a->shortcut().isEmpty()) a->setShortcut(QKeySequence(qstr(texts.menuShortcut(name, item)), QKeySequence::PortableText));
    }
}

void applyToolbarTexts(const LanguageTexts& texts, QWidget* toolbar) {
    for (std::string_view name : kMainToolbarButtons) {
        auto* b = toolbar->findChild<QToolButton*>(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
        if (!b) continue;
        b->setText(qstr(texts.caption(LangSection::MainToolbar, name)));
        b->setToolTip(qstr(texts.hint(LangSection::MainToolbar, name)));
    }
}

void applyTabToolbarTexts(const LanguageTexts& texts, QWidget* root) {
    static const char* const kSections[] = {"DownloadqueueToolbar", "XpatToolbar", "NZLToolbar",  "BSToolbar",
                                            "BINNLToolbar",         "NZBidxToolbar", "YabToolbar", "NLSSToolbar",
                                            "NGSToolbar",           "ExpToolbar",  "AetToolbar",  "RSSToolbar"};
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty()) continue;
        const std::string name = str(w->objectName());
        for (const char* section : kSections) {
            if (!texts.has(section, toUpper(name) + "_HINT")) continue;
            if (const std::string& h = texts.hint(section, name); !h.empty()) w->setToolTip(qstr(h));
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                if (const std::string& c = texts.caption(section, name); !c.empty()) b->setText(qstr(c));
            break;
        }
    }
}

void applyColumnHeaders(const LanguageTexts& texts, QWidget* root) {
    for (std::string_view list : kLanguageLists) {
        const QString name = QString::fromLatin1(list.data(), static_cast<int>(list.size()));
        for (auto* view : root->findChildren<QAbstractItemView*>(name)) {
            QAbstractItemModel* m = view->model();
            if (!m) continue;
            const std::vector<std::string> headers = texts.columns(list);
            for (std::size_t c = 0; c < headers.size() && static_cast<int>(c) < m->columnCount(); ++c)
                m->setHeaderData(static_cast<int>(c), Qt::Horizontal, qstr(headers[c]));
        }
    }
}

}  // namespace vexlo
