#pragma once
// The download history index: subject key -> local date-time of the last completion.
#include <cstdint>

#include "base/AVLtree.h"
#include "base/DateTime.h"

namespace vexlo {

class TDownlist : public TUIntKeyAVLtree<TDateTime> {
public:
    TDownlist() : TUIntKeyAVLtree("TDownlist") {}
    // New key: added with the stamp (true). Known key: its stamp is refreshed (false).
    bool addOrRefresh(std::uint32_t key, TDateTime when);
    bool contains(std::uint32_t key) const { return find(key) != nullptr; }
    // The stamp of key, or 0 when absent.
    TDateTime stamp(std::uint32_t key) const;
    // Removes every entry stamped at or before cutoff; returns how many went.
    std::size_t prune(TDateTime cutoff);
};

}  // namespace vexlo
