#include "base/MoveFile.h"

#include <system_error>

namespace fs = std::filesystem;

namespace vexlo {

bool moveFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    fs::path tmp = to;
    tmp += ".tmp";
    if (!fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, to, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    fs::remove(from, ec);
    return true;
}

}  // namespace vexlo
