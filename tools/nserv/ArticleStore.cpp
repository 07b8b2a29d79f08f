/*
 * Maps each regular file of a folder onto numbered articles of at most articleSize bytes, opens
 * the files for reading and answers lookups by message-id. load sorts the files by path, records
 * the size, time and CRC-32 of each, and splits each file into parts numbered consecutively across
 * all files. readData later reads a part's bytes through the descriptor that load left open, and
 * the destructor closes those descriptors.
 */
#include "ArticleStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace vexlo::nserv {

ArticleStore::~ArticleStore() {
    for (auto& f : files_)
        if (f.fd >= 0) ::close(f.fd);
}

// 32-bit FNV-1a over the name, then over the 8 bytes of extra, lowest byte first.
static std::uint32_t fnv1a(const std::string& s, std::uint64_t extra) {
    std::uint32_t h = 2166136261u;
    auto mix = [&h](unsigned char c) { h = (h ^ c) * 16777619u; };
    for (unsigned char c : s) mix(c);
    for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(extra >> (8 * i)));
    return h;
}

// Reads in 1 MiB pieces at explicit offsets, so the descriptor's position is left alone. A read
// returning 0 before size bytes counts as an error.
static bool fileCrc(int fd, std::int64_t size, std::uint32_t& crc) {
    std::vector<unsigned char> buf(1 << 20);
    uLong c = crc32(0L, Z_NULL, 0);
    std::int64_t pos = 0;
    while (pos < size) {
        ssize_t n = ::pread(fd, buf.data(), buf.size(), pos);
        if (n <= 0) return false;
        c = crc32(c, buf.data(), static_cast<uInt>(n));
        pos += n;
    }
    crc = static_cast<std::uint32_t>(c);
    return true;
}

bool ArticleStore::load(const std::string& dir, std::int64_t articleSize, const std::string& domain, std::string& error) {
    std::error_code ec;
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) paths.push_back(e.path());
    if (ec) {
        error = "cannot read folder " + dir + ": " + ec.message();
        return false;
    }
    // Sorting makes article numbers and message-ids repeat between runs over the same folder.
    std::sort(paths.begin(), paths.end());
    std::int64_t number = 0;
    for (const auto& p : paths) {
        ServedFile f;
        f.name = p.filename().string();
        f.path = p.string();
        f.fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // On failure partway through, files loaded earlier stay in files_ and are closed by the
        // destructor.
        if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
            error = "cannot open " + f.path;
            if (f.fd >= 0) ::close(f.fd);
            return false;
        }
        f.size = st.st_size;
        f.mtime = st.st_mtime;
        if (!fileCrc(f.fd, f.size, f.crc32)) {
            error = "cannot read " + f.path;
            ::close(f.fd);
            return false;
        }
        // Ceiling division with at least one part, so an empty file still gets one zero-length
        // article. For example, 2,500,000 bytes in 1,000,000-byte articles give 3 parts, the last
        // 500,000 bytes long.
        f.parts = static_cast<int>(std::max<std::int64_t>(1, (f.size + articleSize - 1) / articleSize));
        const int fileIndex = static_cast<int>(files_.size());
        char hash[16];
        // The hash covers name, size and article size, so changing any of them changes every
        // message-id of that file.
        std::snprintf(hash, sizeof hash, "%08x", fnv1a(f.name, static_cast<std::uint64_t>(f.size) * 31 + articleSize));
        for (int part = 1; part <= f.parts; ++part) {
            Article a;
            a.file = fileIndex;
            a.part = part;
            a.offset = (part - 1) * articleSize;
            a.length = std::min(articleSize, f.size - a.offset);
            a.number = ++number;
            a.messageId = std::string(hash) + "." + std::to_string(part) + "of" + std::to_string(f.parts) + "@" + domain;
            byId_[a.messageId] = static_cast<int>(articles_.size());
            articles_.push_back(std::move(a));
        }
        files_.push_back(std::move(f));
    }
    return true;
}

int ArticleStore::find(const std::string& messageId) const {
    auto it = byId_.find(messageId);
    return it == byId_.end() ? -1 : it->second;
}

bool ArticleStore::readData(const Article& a, std::string& out) const {
    out.resize(static_cast<std::size_t>(a.length));
    const int fd = files_[a.file].fd;
    std::int64_t done = 0;
    while (done < a.length) {
        // pread loops over short reads; reaching end of file before a.length bytes makes it return
        // false.
        ssize_t n = ::pread(fd, out.data() + done, static_cast<std::size_t>(a.length - done), a.offset + done);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace vexlo::nserv
