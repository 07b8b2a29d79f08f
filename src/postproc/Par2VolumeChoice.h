#pragma once
// Which paused recovery volumes to fetch: the smallest block total, from the needed
// count upwards, that some choice of volumes meets exactly.
#include <vector>

namespace vexlo {

struct Par2VolumeChoice {
    int target = 0;            // blocks the chosen volumes hold; 0 when nothing fits
    std::vector<int> chosen;   // indices into the counts, largest volume first
};

// A PAR2 set holds at most 65535 recovery blocks; larger counts are not volumes.
inline constexpr int kMaxVolumeBlocks = 65535;

// counts: blocks per volume, sorted ascending. The search takes volumes from the
// largest down: one that completes the sum is taken; otherwise the choice with it is
// tried before the choice without it.
Par2VolumeChoice ChooseVolumes(const std::vector<int>& counts, int needed);

}  // namespace vexlo
