/*
 * Deletes a temp folder by removing its "part." files and then the folder itself.
 */
#include "base/TempFolder.h"

#include <system_error>

namespace vexlo {

bool DeleteTempFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // An rfind at position 0 is a prefix test on the file name.
        if (it->path().filename().string().rfind("part.", 0) == 0) {
            std::error_code rm;
            std::filesystem::remove(it->path(), rm);
        }
    }
    // This fails while any other entry is left in the folder, and the function then returns false.
    std::filesystem::remove(folder, ec);
    return !std::filesystem::exists(folder, ec);
}

}  // namespace vexlo
