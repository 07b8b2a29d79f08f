#pragma once
// The block size of a PAR2 set already in a folder, known before its data files are
// decoded, so the CRCs gathered while decoding can keep its block edges.
#include <cstdint>
#include <filesystem>

namespace vexlo {

// The block size from the main packet of the smallest .par2 file in folder (the index
// file as a rule), or 0 when there is none, it cannot be read or it has no main packet.
std::int64_t Par2BlockSizeInFolder(const std::filesystem::path& folder);

}  // namespace vexlo
