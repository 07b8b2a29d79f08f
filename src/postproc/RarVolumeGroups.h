#pragma once
// RAR files under random names sorted into their archives by what their headers say
// (format and archive flags, volume number, first and last volume, the entries split
// across a volume boundary, the volume size), with the volumes each archive lacks.
#include <cstdint>
#include <string>
#include <vector>

#include "postproc/RarVolumeHeader.h"

namespace vexlo {

struct RarVolumeFile {
    std::string path;
    std::uint64_t size = 0;
    RarVolumeInfo info;
};

struct RarVolumeGroup {
    std::vector<RarVolumeFile> volumes;  // ascending volume numbers
    std::vector<int> missing;            // volume numbers lacking before the last one present
    bool lastMissing = false;            // the last volume present says more follow
    bool single = false;                 // an archive that is no volume set

    bool complete() const { return missing.empty() && !lastMissing; }
    // Volume number of volumes[i] (0-based); a single archive's is 0.
    int number(std::size_t i) const { return single ? 0 : volumes[i].info.number; }
};

// Groups in the order of their first volume's path. Volumes whose number the headers do
// not give are left out (see unplaced).
std::vector<RarVolumeGroup> groupRarVolumes(std::vector<RarVolumeFile> files, std::vector<RarVolumeFile>* unplaced);

// The file name of volume `number` of an archive named `base`: base.partNN.rar (new
// numbering, `width` digits at least) or base.rar, base.r00 .. base.r99, base.s00, ...
std::string rarVolumeName(const std::string& base, int number, bool newNumbering, int width);

// What a group lacks, in volume names: "base.part01.rar", "base.part05.rar and base.part06.rar",
// "base.part02.rar to base.part09.rar", "the volumes after base.part07.rar"; empty for a
// complete group.
std::string describeMissingVolumes(const RarVolumeGroup& g, const std::string& base, int width);

}  // namespace vexlo
