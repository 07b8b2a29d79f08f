#pragma once
// The file-kind rules that pause files or move them to the top of their collection.
#include <cstdint>
#include <string_view>

namespace vexlo {

struct ClassifyOptions {
    bool PausePar2RecoveryFiles = true;
    bool PauseNFOFiles = false;
    bool PauseNZBFiles = true;
    bool PauseSampleFiles = true;
    bool PauseSamplePar2 = false;
    bool PauseSmallPar2File = false;
    bool MoveSmallPar2FileAhead = true;
    bool MoveNFOFileAhead = false;
    bool MoveSFVFileAhead = false;
};

// s is the lower-case subject. A pausing rule sets status to 2. Returns the
// move-ahead flag.
bool ClassifyFile(std::string_view s, std::uint8_t& status, const ClassifyOptions& options);

}  // namespace vexlo
