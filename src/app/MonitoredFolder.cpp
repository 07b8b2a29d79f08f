/*
 * Picks up NZB files and NZB archives dropped into a monitored folder. scan first handles .gz,
 * .rar and .zip archives: each one gets its NZB entries extracted into the same folder and is then
 * moved into nzbDir. It then hands every .nzb file in the folder to requestImport. isBeingWritten
 * keeps both passes away from files another process is still writing. The pending_ set, kept
 * between scans, stops a file from being handed over again while it waits for the import to move
 * it.
 */
#include "app/MonitoredFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "base/MoveFile.h"
#include "base/Log.h"
#include "base/Strings.h"
#include "codec/rar/NzbArchive.h"
#include "codec/rar/RarArchive.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {
// Matches the extension case-insensitively and skips entries that are not regular files or cannot
// be checked. A directory read error ends the listing with what was found so far. The result is
// sorted, so files are handled in path order.
std::vector<fs::path> filesWithExtension(const fs::path& folder, const char* ext) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code sec;
        if (!it->is_regular_file(sec)) continue;
        if (endsWithNoCase(it->path().filename().string(), ext)) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

// Returns true on doubt, so the file is only postponed to a later scan.
bool MonitoredFolder::isBeingWritten(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // The non-blocking open avoids hanging on special files.
    if (fd < 0) return true;  // cannot be opened now: try again later
    // A read lease is refused while any process has the file open for writing.
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::close(fd);
        return false;
    }
    const int err = errno;
    struct stat st{};
    const bool statOk = ::fstat(fd, &st) == 0;
    ::close(fd);
    // EAGAIN or EBUSY means the lease was refused because the file is open for writing.
    if (err == EAGAIN || err == EBUSY) return true;
    // Leases not allowed (another owner): treat a file changed in the last seconds as busy.
    return !statOk || std::time(nullptr) - st.st_mtime < 3;
}

// When NzbArchive recognises the kind, its own extraction is used. Any other file is processed as
// RAR. After a failed RAR run the error is logged, and the count is still whatever ExtractedFiles
// reports.
int MonitoredFolder::extractNzbEntries(const fs::path& archive, const fs::path& folder) {
    if (NzbArchive::kindOf(archive) != NzbArchive::Kind::Unknown)
        return static_cast<int>(NzbArchive::extractToFolder(archive, folder).size());
    RarArchive rar;
    rar.FileName = archive;
    rar.Directory = folder;
    rar.Mode = DFRAR_EXTRACT;
    rar.OverrideEvent = OR_ALWAYS;
    // Only top-level, non-directory entries ending in .nzb (any case) are written, so nothing
    // lands in subfolders of the monitored folder.
    rar.FileFilter = [](const RarHeaderData& h) {
        return !h.isDirectory() && h.FileName.find('/') == std::string::npos && endsWithNoCase(h.FileName, ".nzb");
    };
    if (!rar.Process())
        logMsg(LogTag::Nzb, "[RAR] Error extracting " + archive.string() + ": " + rar.ErrorMessage(), LogError);
    return static_cast<int>(rar.ExtractedFiles().size());
}

void MonitoredFolder::scan(const fs::path& folder, const fs::path& nzbDir, bool deleteAfterImport) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    // Archives come before the NZB pass so that the NZB files they yield are picked up in the same
    // scan.
    for (const char* ext : {".gz", ".rar", ".zip"}) {
        for (const auto& archive : filesWithExtension(folder, ext)) {
            if (isBeingWritten(archive)) continue;
            const int extracted = extractNzbEntries(archive, folder);
            const fs::path target = nzbDir / archive.filename();
            // If the move fails, the archive stays in the folder and is processed again on the
            // next scan.
            if (!moveFile(archive, target)) {
                logMsg(LogTag::Main, "Cannot move " + archive.string() + " to " + nzbDir.string(), LogError);
                continue;
            }
            // An archive that yielded no NZB entries is kept in nzbDir. With deleteAfterImport it
            // is removed only after something was extracted.
            if (deleteAfterImport && extracted > 0) fs::remove(target, ec);
        }
    }
    // Forget handed-over files that the import has moved away.
    for (auto it = pending_.begin(); it != pending_.end();)
        it = fs::exists(*it, ec) ? std::next(it) : pending_.erase(it);
    // Each NZB file is requested once. It stays in pending_ until it no longer exists in the
    // folder.
    for (const auto& nzb : filesWithExtension(folder, ".nzb")) {
        if (pending_.count(nzb) || isBeingWritten(nzb)) continue;
        pending_.insert(nzb);
        if (requestImport) requestImport(nzb);
    }
}

}  // namespace vexlo
