/*
 * Builds the Tabs page from a fixed table of rows, one per main tab, laid out as grid rows in
 * table order. Each row binds a visibility check box through the binder and shows the tab's
 * current caption read-only. A row with a search prefix also gets number boxes, limited to 1..100,
 * for the history length and the drop-down length. Small accessor templates reach single option
 * fields, and their addresses serve as a row's FlagRef and NumberRef. The two tab image check
 * boxes come below the grid.
 */
#include "ui/setup/SetupTabsPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/Options.h"
#include "ui/setup/SetupBinder.h"

namespace vexlo {

namespace {

// Each instantiation reaches one fixed slot of TOptions, so its address can stand for that option
// with no captured state.
template <int T>
bool& tabVisible(TOptions& o) { return o.Tabs[T].Visible; }
// S indexes SearchBoxes: the history length and drop-down length of one search box.
template <int S>
int& searchCount(TOptions& o) { return o.SearchBoxes[S].searchcount; }
template <int S>
int& searchVisible(TOptions& o) { return o.SearchBoxes[S].searchvisiblet; }

// The constructor tests count and dropdown separately, so a row may have either one. search must
// be set whenever either is set, because the number keys are built from it.
struct TabRow {
    MainTab tab;
    FlagRef visible;
    const char* search;  // key prefix of the history and drop-down lengths, or null
    NumberRef count;     // "Last xx searches", or null
    NumberRef dropdown;  // "Dropdown count", or null
};

template <int T>
constexpr TabRow plain() { return {static_cast<MainTab>(T), &tabVisible<T>, nullptr, nullptr, nullptr}; }
// The search box S need not have the same name as the tab T: the NZL tab uses the NLZ box.
template <int T, int S>
TabRow search() {
    return {static_cast<MainTab>(T), &tabVisible<T>, searchTabPrefix(static_cast<SearchTab>(S)), &searchCount<S>,
            &searchVisible<S>};
}

// These turn the enum values into ints so they can serve as template arguments.
constexpr int tab(MainTab t) { return static_cast<int>(t); }
constexpr int box(SearchTab s) { return static_cast<int>(s); }

// The table is built on the first call and reused after that. The RSS row is written out in full
// because it has a prefix and a drop-down length but no history count.
const std::vector<TabRow>& tabRows() {
    static const std::vector<TabRow> rows = {
        plain<tab(MainTab::DQ)>(),
        plain<tab(MainTab::PAR2)>(),
        search<tab(MainTab::XPAT), box(SearchTab::XPAT)>(),
        search<tab(MainTab::NZL), box(SearchTab::NLZ)>(),
        search<tab(MainTab::BS), box(SearchTab::BS)>(),
        search<tab(MainTab::BNL), box(SearchTab::BNL)>(),
        search<tab(MainTab::NZBidx), box(SearchTab::NZBidx)>(),
        search<tab(MainTab::Yab), box(SearchTab::Yab)>(),
        search<tab(MainTab::NLSS), box(SearchTab::NLSS)>(),
        plain<tab(MainTab::NGS)>(),
        plain<tab(MainTab::LOG)>(),
        plain<tab(MainTab::Explorer)>(),
        search<tab(MainTab::Aeton), box(SearchTab::Aeton)>(),
        {MainTab::RSS, &tabVisible<tab(MainTab::RSS)>, "RSS", nullptr, OPT(RSSsearchvisiblet)},
    };
    return rows;
}

}  // namespace

SetupTabsPage::SetupTabsPage(SetupBinder& binder, const QStringList& captions, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Visible tabs"), this);
    auto* grid = new QGridLayout(group);
    // Only the caption column stretches, so the check box and number columns keep their natural
    // widths.
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const TabRow& row : tabRows()) {
        const std::string prefix = mainTabPrefix(row.tab);
        // Keys are the tab's prefix followed by "TabVisible". The caption is left empty because
        // the tab's name appears in the next column.
        auto& check = binder.addRow(
            {.name = (prefix + "TabVisible").c_str(), .caption = "", .kind = FieldKind::Check, .ref = row.visible}, group);
        grid->addWidget(check.box, r, 0);
        // captions is indexed by MainTab value. QStringList::value returns an empty string for an
        // index past the end, so a short list gives an empty caption box.
        auto* caption = new QLineEdit(captions.value(static_cast<int>(row.tab)), group);
        caption->setReadOnly(true);
        // The box is read-only and takes no focus, so it only displays the caption and Tab skips
        // over it.
        caption->setFocusPolicy(Qt::NoFocus);
        caption->setObjectName(QString::fromStdString(prefix + "TabCaption"));
        grid->addWidget(caption, r, 1);
        // The label goes in column col and the box in col + 1, which puts the history count in
        // columns 2–3 and the drop-down count in columns 4–5.
        auto numberRow = [&](NumberRef ref, const std::string& key, const char* label, int col) {
            auto& n = binder.addRow(
                {.name = key.c_str(), .caption = label, .kind = FieldKind::Number, .ref = ref, .min = 1, .max = 100}, group);
            grid->addWidget(n.lead, r, col);
            grid->addWidget(n.box, r, col + 1);
        };
        if (row.count) numberRow(row.count, std::string(row.search) + "searchcount", "Last xx searches", 2);
        if (row.dropdown) numberRow(row.dropdown, std::string(row.search) + "searchvisiblet", "Dropdown count", 4);
        ++r;
    }
    outer->addWidget(group);
    // The image options are parented to the page rather than the group, so they sit below the tab
    // grid.
    auto& images = binder.addRow({.name = "Showimages", .caption = "Show images", .kind = FieldKind::Check,
                                  .ref = OPT(Showimages), .hint = "Show images next to tab names"},
                                 this);
    auto& small = binder.addRow({.name = "Smallimages", .caption = "Small images", .kind = FieldKind::Check,
                                 .ref = OPT(Smallimages), .hint = "Show small images next to tab captions"},
                                this);
    outer->addWidget(images.box);
    outer->addWidget(small.box);
    outer->addStretch(1);
}

}  // namespace vexlo
