#pragma once
// A list view's column widths, visibility and order from its layout section
// of the settings, and back.
class QHeaderView;

namespace vexlo {

struct TViewLayout;

// Applies the stored layout to the header's columns (columns the layout lacks keep theirs).
void applyColumnLayout(QHeaderView* header, const TViewLayout& layout);
// Stores the header's columns into the layout (one entry per column).
void storeColumnLayout(const QHeaderView* header, TViewLayout& layout);

}  // namespace vexlo
