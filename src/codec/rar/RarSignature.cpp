/*
 * Reports whether a file's first four bytes are "Rar!"; a file that cannot be opened or is shorter
 * gives false.
 */
#include "codec/rar/RarSignature.h"

#include <cstring>
#include <fstream>

namespace vexlo {

bool beginsWithRarSignature(const std::filesystem::path& path) {
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(head, 4) && std::memcmp(head, "Rar!", 4) == 0;
}

}  // namespace vexlo
