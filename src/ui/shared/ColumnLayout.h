#pragma once
// A list view's column widths, visibility and order from its layout section
// of the settings, and back; the header's column menu (right click: every
// column as a check item), the 1000 px cap of the columns after the first, and
// the first fit of columns that have no stored width to their content.
#include <vector>

class QHeaderView;
class QTreeView;

namespace vexlo {

class AppController;
struct TViewLayout;
enum class ViewId : int;

// Applies the stored layout to the header's columns (columns the layout lacks keep theirs).
void applyColumnLayout(QHeaderView* header, const TViewLayout& layout);
// Stores the header's columns into the layout (one entry per column).
void storeColumnLayout(const QHeaderView* header, TViewLayout& layout);

// The right-click menu of a header: one check item per column (its header
// text), the last shown column cannot be hidden. Its object name is the
// view's name + "_columnmenu".
void addColumnMenu(QTreeView* view);
// Columns other than the first are at most maxWidth wide.
void capColumns(QHeaderView* header, int maxWidth = 1000);
// Columns marked true widen to their content (header and rows in sight) when
// the view is first shown, again when its first rows arrive and when rows are
// first expanded, unless the user has resized them; never narrower than they are. A `yielding` column
// (>= 0) gives back what it gained where the columns after it would otherwise
// leave the view: they keep at least the width of their header and rows.
void fitColumnsToContent(QTreeView* view, const std::vector<bool>& columns, int yielding = -1);

// All of the above for a view: the layout's order and visibility, its widths
// where they differ from the settings' defaults (stored by the user); the
// other columns keep the view's initial widths and are fitted to their content.
void setupColumns(QTreeView* view, const TViewLayout& layout, const TViewLayout& defaults, int yielding = -1);
// setupColumns with the view's section of the settings, stored back into it
// when the program closes.
void keepColumns(QTreeView* view, AppController& app, ViewId id, int yielding = -1);

}  // namespace vexlo
