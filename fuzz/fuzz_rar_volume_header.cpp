// The RAR volume header reader and the sorting of volumes into archives, over files
// as downloads under random names may hold them. The first byte picks the password
// (none or "password") and where the input splits into two files; both are read and
// sorted together. Every file read must land in exactly one archive or be left unplaced.
#include <string>

#include "FuzzSupport.h"
#include "postproc/RarVolumeGroups.h"

using namespace vexlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::clearScratch();
    const std::uint8_t flags = data[0];
    const std::string_view input = fuzz::asText(data + 1, size - 1);
    const std::string password = (flags & 1) ? "password" : "";
    // Bit 1: two files, split in the middle.
    const std::size_t cut = (flags & 2) ? input.size() / 2 : input.size();
    const std::string_view parts[] = {input.substr(0, cut), input.substr(cut)};

    std::vector<RarVolumeFile> files;
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && cut == input.size()) break;
        const auto path = fuzz::scratchDir() / ("v" + std::to_string(i));
        fuzz::writeFile(path, parts[i]);
        const auto info = readRarVolumeInfo(path.string(), password);
        if (!info) continue;
        FUZZ_CHECK(info->format == 4 || info->format == 5, std::to_string(info->format));
        FUZZ_CHECK(info->number >= -1 && info->number <= 100000, std::to_string(info->number));
        files.push_back({path.string(), parts[i].size(), *info});
        // A second volume of the same archive: the sorting must cope with both.
        if (i == 0 && cut == input.size()) files.push_back({path.string() + "-copy", parts[i].size(), *info});
    }
    std::vector<RarVolumeFile> unplaced;
    const std::size_t read = files.size();
    const auto groups = groupRarVolumes(std::move(files), &unplaced);
    std::size_t placed = unplaced.size();
    for (const auto& g : groups) {
        FUZZ_CHECK(!g.volumes.empty(), "an empty archive");
        placed += g.volumes.size();
        for (std::size_t v = 1; v < g.volumes.size(); ++v)
            FUZZ_CHECK(g.number(v) > g.number(v - 1), "volumes out of order");
        const std::string missing = describeMissingVolumes(g, "x", 2);
        FUZZ_CHECK(missing.empty() == g.complete() || g.single, missing);
    }
    FUZZ_CHECK(placed == read, std::to_string(placed) + " of " + std::to_string(read));
    fuzz::drainLog();
    return 0;
}
