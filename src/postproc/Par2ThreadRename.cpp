#include "postproc/Par2Thread.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "codec/Md5.h"
#include "codec/par2/Par2Names.h"
#include "postproc/Par2ThreadShared.h"

namespace fs = std::filesystem;

namespace vexlo {

using namespace par2thread;

namespace {

constexpr std::size_t k16k = 16384;

// MD5 of the first 16 KiB of a file (all of a shorter one); false when it cannot be read.
bool md5Of16k(const std::string& path, Md5Digest& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char buf[k16k];
    in.read(buf, k16k);
    if (in.bad()) return false;
    const auto d = Md5::of(buf, static_cast<std::size_t>(in.gcount()));
    std::memcpy(out.data(), d.data(), 16);
    return true;
}

bool startsWithPar2Packet(const std::string& path) {
    char head[8] = {};
    std::ifstream f(path, std::ios::binary);
    return f.read(head, 8) && std::memcmp(head, "PAR2\0PKT", 8) == 0;
}

}  // namespace

std::string TPar2thread::renameToDescription(TPar2& set, const std::string& path) {
    std::error_code ec;
    const std::string name(fileNameOf(path));
    if (folderOf(path) != set.folder || !fileExists(path)) return path;
    const auto size = fs::file_size(path, ec);
    if (ec) return path;
    const Tfileinfo* match = nullptr;
    Md5Digest head{};
    bool hashed = false;
    for (const auto& f : set.files) {
        if (f.name.empty() || f.name == name || static_cast<std::uint64_t>(f.length) != size) continue;
        if (!hashed) {
            if (startsWithPar2Packet(path) || !md5Of16k(path, head)) return path;
            hashed = true;
        }
        if (f.md5_16k == head) {
            match = &f;
            break;
        }
    }
    if (!match) return path;
    const std::string target = set.folder + match->name;
    if (fs::exists(fs::symlink_status(target, ec))) {
        logPar2("Not renaming " + name + " to " + match->name + ": that file exists", LogHighlight);
        return path;
    }
    fs::rename(path, target, ec);
    if (ec) {
        logPar2("Renaming " + name + " to " + match->name + " failed: " + ec.message(), LogError);
        return path;
    }
    logPar2("Renamed " + name + " to " + match->name);
    for (auto& u : unmatched_)
        if (u.path == path) u.path = target;
    return target;
}

void TPar2thread::noteExtraFile(const TPar2& set, const std::string& path) {
    const std::string name(fileNameOf(path));
    if (std::any_of(set.files.begin(), set.files.end(), [&](const Tfileinfo& f) { return f.name == name; })) return;
    auto& extra = extraFiles_[&set];
    if (std::find(extra.begin(), extra.end(), path) == extra.end()) extra.push_back(path);
}

void TPar2thread::renameFolderToDescriptions(TPar2& set) {
    std::error_code ec;
    std::vector<std::string> present;  // listed first: names change below
    for (const auto& e : fs::directory_iterator(set.folder.empty() ? "." : set.folder, ec))
        if (e.is_regular_file(ec)) present.push_back(set.folder + e.path().filename().string());
    for (const auto& p : present) renameToDescription(set, p);
}

}  // namespace vexlo
