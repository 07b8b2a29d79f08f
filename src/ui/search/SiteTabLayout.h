#pragma once
// What each web search site's tab holds: the names of its controls, the
// choices of its boxes with the codes the site takes, the settings the
// controls keep, and the columns of its list. One row per site; SiteTab
// builds itself from its row.
#include <string>
#include <vector>

#include "config/Options.h"
#include "config/SearchHistory.h"
#include "search/sites/SiteKind.h"

namespace vexlo {

enum class SiteColumn { Subject, Size, Files, Age, Poster, Group, Completion, Nfo };

struct SiteChoice {
    const char* text;
    const char* code;  // what the request carries ("" for "all")
};

// A control the site may lack: a null name means it has none.
struct SiteCombo {
    const char* name = nullptr;
    std::vector<SiteChoice> choices;
    int TOptions::*setting = nullptr;
};
struct SiteEdit {
    const char* name = nullptr;
    std::string TOptions::*setting = nullptr;
    const char* label = nullptr;
};
struct SiteCheck {
    const char* name = nullptr;
    const char* caption = nullptr;
    bool TOptions::*setting = nullptr;
};

struct SiteTabLayout {
    SiteKind kind;
    const char* tabPrefix;  // the main tab ("BS")
    SearchTab history;
    SearchBoxKind historyKind;
    const char* tree;
    const char* popup;
    const char* searchBox;
    const char* searchButton;
    const char* abortButton;
    const char* clearButton;
    const char* prevButton;
    const char* nextButton;
    const char* browseButton;  // null: no Browse
    const char* fetchButton;   // null: no group list to fetch
    const char* filterEdit;
    const char* filterToggle;
    const char* statusLabel;
    const char* groupSetBox;  // Binsearch: "popular" or "others"
    const char* groupsBox;    // null: no group box
    const char* groupIdsBox;  // a hidden box of the group ids beside the group box
    SiteCombo perPage;
    SiteCombo age;
    SiteCombo sort;
    SiteCombo sizeMode;  // Yabse: the size edit as minimum or maximum
    SiteEdit minSize;
    SiteEdit maxSize;
    SiteCheck collections;
    SiteCheck nfoOnly;
    SiteCheck complete;
    SiteCheck crossposts;
    int fixedPerPage;  // results a page when the site has no box for it
    std::vector<SiteColumn> columns;
    bool nfoLinks;  // the site gives NFO links ("View NFO")
};

const SiteTabLayout& siteTabLayout(SiteKind kind);

}  // namespace vexlo
