/*
 * Writes a fetched part through a temporary file. writeAll loops over partial writes, createTemp
 * opens and truncates the .tmp file, and writePartFile renames it onto part.N only after a
 * complete write and a successful close.
 */
#include "engine/PartFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vexlo {

namespace {

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        // A write interrupted by a signal is retried rather than treated as a failure.
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes also counts as a failure, so the loop cannot spin without
        // progress.
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int createTemp(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

}  // namespace

bool writePartFile(const std::filesystem::path& folder, int segment, std::string_view body) {
    const std::string name = "part." + std::to_string(segment);
    const std::filesystem::path target = folder / name;
    const std::filesystem::path temp = folder / (name + ".tmp");
    int fd = createTemp(temp);
    // ENOENT means the folder is missing: create it, ignoring errors because the second open
    // reports them, and try once more.
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        fd = createTemp(temp);
    }
    if (fd < 0) return false;
    bool ok = writeAll(fd, body);
    // Close runs even after a failed write, so the descriptor is released, and a failed close also
    // fails the whole write.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace vexlo
