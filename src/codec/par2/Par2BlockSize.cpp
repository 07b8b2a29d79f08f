/*
 * Finds the smallest regular file ending in .par2 (any case) in the folder. It then walks that
 * file's intact packets with Par2PacketReader and returns the block size from the first main
 * packet whose body holds at least 8 bytes.
 */
#include "codec/par2/Par2BlockSize.h"

#include <exception>
#include <string>

#include "base/Strings.h"
#include "codec/par2/Par2PacketReader.h"

namespace vexlo {

std::int64_t Par2BlockSizeInFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path smallest;
    std::uintmax_t smallestSize = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 5 || !equalsNoCase(std::string_view(name).substr(name.size() - 5), ".par2")) continue;
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        const std::uintmax_t size = it->file_size(fileEc);
        // A size error skips the file, and when two files have the same size the one listed first
        // is kept.
        if (fileEc || (!smallest.empty() && size >= smallestSize)) continue;
        smallest = it->path();
        smallestSize = size;
    }
    if (smallest.empty()) return 0;
    try {
        Par2PacketReader reader(smallest.string());
        Par2Packet p;
        while (reader.next(p)) {
            if (!p.is(Par2Type::Main) || p.body.size() < 8) continue;
            std::uint64_t size = 0;
            for (int i = 7; i >= 0; --i) size = (size << 8) | p.body[static_cast<std::size_t>(i)];
            // The first 8 body bytes are little-endian, so the bytes 00 00 10 00 00 00 00 00 give
            // 1048576; zero or anything above 2^40 gives 0.
            return size > 0 && size <= (std::uint64_t{1} << 40) ? static_cast<std::int64_t>(size) : 0;
        }
    } catch (const std::exception&) {
    }
    // A reader that cannot open the file throws, and that also ends here with 0.
    return 0;
}

}  // namespace vexlo
