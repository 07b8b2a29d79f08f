#pragma once
// The rows of the PAR2 view and their column texts. Main thread only: the PAR2
// thread changes rows through synchronous calls, the GUI reads and paints them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "postproc/Par2ViewRow.h"

namespace vexlo {

enum Par2Column { ColPar2Set = 0, ColSize, ColBlocks, ColInfo, ColUnrar, ColProgress };

class Par2View {
public:
    // Told after rows were added, changed or removed (nullptr: many rows).
    std::function<void(const Par2ViewRow*)> onChanged;
    // A set's repair ended (true: repaired); main thread.
    std::function<void(const Par2ViewRow&, bool repaired)> onRepairEnded;

    const std::vector<std::unique_ptr<Par2ViewRow>>& sets() const;

    Par2ViewRow* addSetRow(TPar2* set);
    Par2ViewRow* addChildRow(Par2ViewRow* setRow, Par2ViewRow::Kind kind);
    void removeSetRow(const Par2ViewRow* setRow);
    // Moves a set row to a new position among the set rows.
    void moveSetRow(const Par2ViewRow* setRow, std::size_t position);
    Par2ViewRow* rowOfSet(const TPar2* set) const;
    void changed(const Par2ViewRow* row);

    static std::string columnText(const Par2ViewRow& row, Par2Column column);

private:
    std::vector<std::unique_ptr<Par2ViewRow>> sets_;
};

}  // namespace vexlo
