#include "ui/shared/ColumnLayout.h"

#include <QHeaderView>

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

}  // namespace vexlo
