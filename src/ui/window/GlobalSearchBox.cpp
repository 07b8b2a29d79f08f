/*
 * A modal dialog that takes one search text and spreads it into search tabs elsewhere in the
 * window, found under root by object name. The constructor loads the history and the site ticks
 * from the GlobalSearch settings. run() records the text, fills the ticked tabs' boxes, optionally
 * clicks their Search buttons, then accepts. done() runs on accept and cancel alike and writes the
 * history and the six ticks back. The Newznab tick is only derived from the enabled indexers and
 * is never stored.
 */
#include "ui/window/GlobalSearchBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Strings.h"
#include "config/Options.h"
#include "config/SearchHistory.h"

namespace vexlo {

namespace {

// One search tab: its checkbox caption and the object names of its search box and Search button
// under root. Entry i pairs with siteFlag index i.
struct Site {
    const char* caption;
    const char* box;     // the tab's search box
    const char* button;  // the tab's Search button
};
// In search order.
const Site kSites[GlobalSearchBox::kSites] = {
    {"Newzleech", "NZL_searchcombo", "NZL_searchbutton"},  {"Binsearch", "BS_searchcombo", "BS_searchbutton"},
    {"Yabse", "yab_search_combo", "yab_search_button"},    {"NZBIndex", "NZBidx_search_combo", "NZBidx_search_button"},
    {"Aeton", "aeton_searchcombo", "aeton_searchbutton"},  {"BNL beta", "BINNL_searchcombo", "BINNL_searchbutton"},
};

// Maps site index i to its stored tick in the same order as kSites; i must be 0..5.
bool* siteFlag(TGlobalSearchSettings& g, int i) {
    bool* flags[] = {&g.GSNewzleech, &g.GSBinsearch, &g.GSYabse, &g.GSNZBIndex, &g.GSAeton, &g.GSBBNL};
    return flags[i];
}

// Fills either kind of search box the tabs use; a widget of any other type is left alone.
void setSearchText(QWidget* w, const QString& text) {
    if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
}

}  // namespace

GlobalSearchBox::GlobalSearchBox(TOptions& options, QWidget* root, QWidget* parent)
    : QDialog(parent), o_(options), root_(root) {
    setObjectName(QStringLiteral("GlobalSearchForm"));
    setWindowTitle(QStringLiteral("Global search"));
    setModal(true);
    history_ = splitSearchHistory(o_.GlobalSearch.GSsearchstrings);
    box_ = new QComboBox(this);
    box_->setObjectName(QStringLiteral("GS_searchcombo"));
    box_->setEditable(true);
    box_->setMaxVisibleItems(15);
    box_->setMinimumWidth(320);
    for (const auto& h : history_) box_->addItem(QString::fromStdString(h));
    // Without this the box would open showing the first history entry; it starts empty instead.
    box_->setCurrentIndex(-1);
    // The filter lets a double click clear the edit field, as handled in eventFilter.
    box_->lineEdit()->installEventFilter(this);
    connect(box_->lineEdit(), &QLineEdit::returnPressed, this, [this] { run(true); });

    auto* sites = new QHBoxLayout;
    for (int i = 0; i < kSites; ++i) {
        auto* c = new QCheckBox(QLatin1String(vexlo::kSites[i].caption), this);
        c->setChecked(*siteFlag(o_.GlobalSearch, i));
        checks_[static_cast<std::size_t>(i)] = c;
        sites->addWidget(c);
    }
    newznab_ = new QCheckBox(QStringLiteral("Newznab"), this);
    newznab_->setObjectName(QStringLiteral("GS_newznab"));
    bool anyIndexer = false;
    // Ticked when at least one indexer is enabled; with none it starts unticked.
    for (const auto& x : o_.NewznabIndexers) anyIndexer = anyIndexer || x.Enabled;
    newznab_->setChecked(anyIndexer);
    sites->addWidget(newznab_);
    auto* search = new QPushButton(QStringLiteral("Search"), this);
    auto* fill = new QPushButton(QStringLiteral("Fill"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    search->setDefault(true);
    connect(search, &QPushButton::clicked, this, [this] { run(true); });
    connect(fill, &QPushButton::clicked, this, [this] { run(false); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(search);
    buttons->addWidget(fill);
    buttons->addWidget(cancel);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(box_);
    lay->addLayout(sites);
    lay->addLayout(buttons);
}

void GlobalSearchBox::run(bool press) {
    const std::string text = box_->currentText().toStdString();
    recordSearch(history_, text, searchHistoryLimit(o_, SearchBoxKind::Global));
    // With a blank or whitespace-only text no tab's box is overwritten, yet the buttons below are
    // still pressed, so each ticked tab searches what its box already holds.
    const bool blank = trim(text).empty();
    for (int i = 0; i < kSites; ++i) {
        if (!checks_[static_cast<std::size_t>(i)]->isChecked() || !root_) continue;
        if (!blank)
            if (QWidget* b = root_->findChild<QWidget*>(QLatin1String(vexlo::kSites[i].box)))
                setSearchText(b, QString::fromStdString(text));
    }
    if (newznab_->isChecked() && root_ && !blank)
        if (QWidget* b = root_->findChild<QWidget*>(QStringLiteral("NZNAB_searchcombo"))) setSearchText(b, QString::fromStdString(text));
    // The Newznab tab is pressed before the six sites; missing or disabled buttons are skipped
    // rather than clicked.
    if (press && root_ && newznab_->isChecked())
        if (auto* b = root_->findChild<QAbstractButton*>(QStringLiteral("NZNAB_searchbutton")); b && b->isEnabled()) b->click();
    if (press && root_)
        for (int i = 0; i < kSites; ++i) {
            if (!checks_[static_cast<std::size_t>(i)]->isChecked()) continue;
            auto* b = root_->findChild<QAbstractButton*>(QLatin1String(vexlo::kSites[i].button));
            if (b && b->isEnabled()) b->click();
        }
    // accept() ends in done(), which saves the history and ticks.
    accept();
}

// Runs for Search, Fill, Cancel and Escape alike, so the recorded history and the ticks are saved
// even when the dialog is cancelled.
void GlobalSearchBox::done(int r) {
    o_.GlobalSearch.GSsearchstrings = joinSearchHistory(history_);
    for (int i = 0; i < kSites; ++i) *siteFlag(o_.GlobalSearch, i) = checks_[static_cast<std::size_t>(i)]->isChecked();
    QDialog::done(r);
}

bool GlobalSearchBox::eventFilter(QObject* o, QEvent* e) {
    // A double click in the edit field empties it and is swallowed, so it does not also select a
    // word.
    if (o == box_->lineEdit() && e->type() == QEvent::MouseButtonDblClick) {
        box_->lineEdit()->clear();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace vexlo
