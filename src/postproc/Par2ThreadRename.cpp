// The PAR2 thread giving the files of obfuscated posts the names their set describes.
#include "postproc/Par2Thread.h"

#include <algorithm>

#include "codec/par2/Par2Names.h"
#include "postproc/ObfuscatedNames.h"
#include "postproc/Par2ThreadShared.h"

namespace fs = std::filesystem;

namespace vexlo {

using namespace par2thread;

// Returns the new path, or the original path when nothing was renamed. Only existing regular files
// directly in the set's folder are touched, and only when describedName gives a name. Entries in
// unmatched_ that point at the old path are moved to the new one.
std::string TPar2thread::renameToDescription(TPar2& set, const std::string& path) {
    std::error_code ec;
    const std::string name(fileNameOf(path));
    if (folderOf(path) != set.folder || !fileExists(path)) return path;
    const std::string real = describedName(set, path);
    if (real.empty()) return path;
    const std::string target = set.folder + real;
    // Any existing entry, even a dangling link, blocks the rename rather than being overwritten.
    if (fs::exists(fs::symlink_status(target, ec))) {
        logPar2("Not renaming " + name + " to " + real + ": that file exists", LogHighlight);
        return path;
    }
    fs::rename(path, target, ec);
    if (ec) {
        logPar2("Renaming " + name + " to " + real + " failed: " + ec.message(), LogError);
        return path;
    }
    logPar2("Renamed " + name + " to " + real);
    for (auto& u : unmatched_)
        if (u.path == path) u.path = target;
    return target;
}

// Appends ".par2", so "x.bin" becomes "x.bin.par2". Returns the new path, or the old one if the
// target exists or the rename fails.
std::string TPar2thread::renamePacketFile(const std::string& path) {
    std::error_code ec;
    const std::string target = path + ".par2";
    const std::string name(fileNameOf(path));
    if (fs::exists(fs::symlink_status(target, ec))) {
        logPar2("Not renaming " + name + " to " + name + ".par2: that file exists", LogHighlight);
        return path;
    }
    fs::rename(path, target, ec);
    if (ec) {
        logPar2("Renaming " + name + " to " + name + ".par2 failed: " + ec.message(), LogError);
        return path;
    }
    logPar2("Renamed " + name + " to " + name + ".par2");
    return target;
}

// Names already in the set's file table are skipped. The others are kept once each, per set
// address, for repair to pass to the tool.
void TPar2thread::noteExtraFile(const TPar2& set, const std::string& path) {
    const std::string name(fileNameOf(path));
    if (std::any_of(set.files.begin(), set.files.end(), [&](const Tfileinfo& f) { return f.name == name; })) return;
    auto& extra = extraFiles_[&set];
    if (std::find(extra.begin(), extra.end(), path) == extra.end()) extra.push_back(path);
}

// An empty folder is read as the current directory; paths are still built as set.folder + name.
void TPar2thread::renameFolderToDescriptions(TPar2& set) {
    std::error_code ec;
    std::vector<std::string> present;  // listed first: names change below
    for (const auto& e : fs::directory_iterator(set.folder.empty() ? "." : set.folder, ec))
        if (e.is_regular_file(ec)) present.push_back(set.folder + e.path().filename().string());
    for (const auto& p : present) renameToDescription(set, p);
}

}  // namespace vexlo
