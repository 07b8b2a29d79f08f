/*
 * Copies texts between a LanguageTexts store and named widgets, actions and menu items, keyed by
 * object names. The register functions record the current captions, hints and shortcuts as
 * defaults. The apply functions later write back whatever the store holds and leave controls it
 * has no text for unchanged. Menus are walked to two levels; other controls are found by name
 * under a root.
 */
#include "ui/shared/LanguageBinder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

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

QString captionOf(const QObject* o) {
    if (auto* b = qobject_cast<const QAbstractButton*>(o)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(o)) return l->text();
    if (auto* a = qobject_cast<const QAction*>(o)) return a->text();
    return {};
}

QString hintOf(const QObject* o) {
    if (auto* w = qobject_cast<const QWidget*>(o)) return w->toolTip();
    if (auto* a = qobject_cast<const QAction*>(o)) return a->toolTip();
    return {};
}

void setCaption(QObject* o, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(o)) b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(o)) l->setText(text);
    else if (auto* a = qobject_cast<QAction*>(o)) a->setText(text);
}

void setHint(QObject* o, const QString& text) {
    if (auto* w = qobject_cast<QWidget*>(o)) w->setToolTip(text);
    else if (auto* a = qobject_cast<QAction*>(o)) a->setToolTip(text);
}

}  // namespace

void registerMenuTexts(LanguageTexts& texts, const QMenu* menu) {
    // The menu's object name is the section; each item is keyed by its own object name, and its
    // shortcut is stored in portable text form.
    const std::string name = str(menu->objectName());
    for (QAction* a : namedItems(menu))
        texts.defineMenuItem(name, str(a->objectName()), str(a->text()),
                             str(a->shortcut().toString(QKeySequence::PortableText)));
}

void applyMenuTexts(const LanguageTexts& texts, QMenu* menu) {
    const std::string name = str(menu->objectName());
    for (QAction* a : namedItems(menu)) {
        const std::string item = str(a->objectName());
        // Items without a stored text keep their current caption and shortcut.
        if (!texts.has(name, item)) continue;
        a->setText(qstr(texts.menuCaption(name, item)));
        // Only an item that still has a shortcut receives the stored one, parsed from portable
        // form.
        if (!a->shortcut().isEmpty()) a->setShortcut(QKeySequence(qstr(texts.menuShortcut(name, item)), QKeySequence::PortableText));
    }
}

void applyToolbarTexts(const LanguageTexts& texts, QWidget* toolbar) {
    for (std::string_view name : kMainToolbarButtons) {
        // Buttons listed in kMainToolbarButtons but absent from this toolbar are skipped; the ones
        // found take their caption and hint unconditionally.
        auto* b = toolbar->findChild<QToolButton*>(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
        if (!b) continue;
        b->setText(qstr(texts.caption(LangSection::MainToolbar, name)));
        b->setToolTip(qstr(texts.hint(LangSection::MainToolbar, name)));
    }
}

void registerTabToolbarTexts(LanguageTexts& texts, const QObject* root) {
    for (QObject* o : root->findChildren<QObject*>()) {
        // An empty section means the texts know no tab toolbar control of that name.
        const std::string& section = texts.controlSection(str(o->objectName()));
        if (section.empty()) continue;
        texts.defineControl(section, str(o->objectName()), str(captionOf(o)), str(hintOf(o)));
    }
}

void applyTabToolbarTexts(const LanguageTexts& texts, QObject* root) {
    for (QObject* o : root->findChildren<QObject*>()) {
        const std::string name = str(o->objectName());
        const std::string& section = texts.controlSection(name);
        if (section.empty()) continue;
        // An empty caption or hint keeps the control's current one.
        if (const std::string& c = texts.caption(section, name); !c.empty()) setCaption(o, qstr(c));
        if (const std::string& h = texts.hint(section, name); !h.empty()) setHint(o, qstr(h));
    }
}

void applySearchButtonTexts(const LanguageTexts& texts, QObject* root) {
    const QString caption = qstr(texts.message("Search_string"));
    // A width of 0, the fallback, leaves the buttons' widths as they are; all the buttons share
    // the one caption.
    const int width = texts.number(LangSection::Misc, "SearchButtonWidth", 0);
    for (std::string_view name : kSearchButtons) {
        auto* b = root->findChild<QAbstractButton*>(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
        if (!b) continue;
        b->setText(caption);
        if (width > 0) b->setFixedWidth(width);
    }
}

void applyColumnHeaders(const LanguageTexts& texts, QWidget* root) {
    for (std::string_view list : kLanguageLists) {
        const QString name = QString::fromLatin1(list.data(), static_cast<int>(list.size()));
        // Several views may share a list name, and each gets the same headers.
        for (auto* view : root->findChildren<QAbstractItemView*>(name)) {
            QAbstractItemModel* m = view->model();
            if (!m) continue;
            const std::vector<std::string> headers = texts.columns(list);
            // Stops at whichever is shorter: with 5 headers and 4 model columns, only columns 0 to
            // 3 are set.
            for (std::size_t c = 0; c < headers.size() && static_cast<int>(c) < m->columnCount(); ++c)
                m->setHeaderData(static_cast<int>(c), Qt::Horizontal, qstr(headers[c]));
        }
    }
}

}  // namespace vexlo
