#pragma once
// The setup dialog's page list (a two-level tree of 16 entries) and the box
// tables of the pages that are made of boxes only.
#include "ui/setup/SetupField.h"

namespace vexlo {

enum class SetupPage : int {
    Download, Nzb, Nzb2, Servers, Log, Connection, Proxy, Scheduler, Par2, Unrar,
    Misc, Misc2, UserInterface, Tabs, Nlss, NzbPlay, Count
};
inline constexpr int kSetupPageCount = static_cast<int>(SetupPage::Count);

// The entry's caption ("Download") and its parent entry, or Count for a top-level entry.
const char* setupPageCaption(SetupPage p);
SetupPage setupPageParent(SetupPage p);

// The boxes of a page in layout order (the servers and scheduler pages have none;
// the unrar, user interface and tabs pages add controls of their own after them).
const SetupTable& setupPageTable(SetupPage p);

}  // namespace vexlo
