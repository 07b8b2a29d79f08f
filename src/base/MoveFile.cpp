/*
 * Moves a file by rename; across devices it copies to "<to>.tmp", renames that onto the target,
 * then deletes the source.
 */
#include "base/MoveFile.h"

#include <system_error>

namespace fs = std::filesystem;

namespace vexlo {

bool moveFile(const fs::path& from, const fs::path& to) {
    std::error_code why;
    return moveFile(from, to, why);
}

bool moveFile(const fs::path& from, const fs::path& to, std::error_code& why) {
    why.clear();
    fs::rename(from, to, why);
    if (!why) return true;
    // Only a cross-device link takes the copy path; every other rename error is returned as it
    // stands.
    if (why != std::errc::cross_device_link) return false;
    fs::path tmp = to;
    tmp += ".tmp";
    std::error_code ec;
    if (!fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, why)) {
        // Keeps a false result from ever leaving why empty.
        if (!why) why = std::make_error_code(std::errc::io_error);
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, to, why);
    if (why) {
        fs::remove(tmp, ec);
        return false;
    }
    // A source that cannot be removed does not undo the move; the target is already complete.
    fs::remove(from, ec);
    return true;
}

}  // namespace vexlo
