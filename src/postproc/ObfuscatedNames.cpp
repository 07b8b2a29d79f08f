#include "postproc/ObfuscatedNames.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "codec/Md5.h"
#include "codec/par2/Par2Names.h"

namespace vexlo {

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

std::string describedName(const TPar2& set, const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    const std::string name(fileNameOf(path));
    Md5Digest head{};
    bool hashed = false;
    for (const auto& f : set.files) {
        if (f.name.empty() || f.name == name || static_cast<std::uint64_t>(f.length) != size) continue;
        // Read only when a description has the file's size.
        if (!hashed) {
            if (startsWithPar2Packet(path) || !md5Of16k(path, head)) return {};
            hashed = true;
        }
        if (f.md5_16k == head) return f.name;
    }
    return {};
}

}  // namespace vexlo
