/*
 * Holds one open volume at a time: open() swaps the file, resets the offset and appends the path
 * to used(); read() reads on sequentially through a 64 KiB stdio buffer and counts the offset;
 * readAt() reads at a given position through the file descriptor. nextVolumeName() derives the
 * following volume's name, either from the digits before the extension (new numbering) or from the
 * extension itself.
 */
#include "codec/rar/RarVolumeSet.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

namespace vexlo {

namespace {
constexpr std::size_t ReadBuffer = 64 * 1024;  // data reads are larger and bypass it
}

RarVolumeSet::~RarVolumeSet() {
    if (file_) std::fclose(file_);
}

bool RarVolumeSet::open(const std::filesystem::path& path) {
    // The previous file is closed before the new one is tried, so after a failed open read()
    // returns -1 while current() still names the old path.
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    std::setvbuf(file_, nullptr, _IOFBF, ReadBuffer);
    current_ = path;
    offset_ = 0;
    // Each successful open is appended, so a path opened twice is listed twice.
    used_.push_back(path);
    return true;
}

long long RarVolumeSet::read(void* dst, std::size_t n) {
    if (!file_) return -1;
    std::size_t got = std::fread(dst, 1, n, file_);
    // A short count without a stream error is the end of the volume; offset_ counts only the bytes
    // actually read.
    if (got < n && std::ferror(file_)) return -1;
    offset_ += got;
    return static_cast<long long>(got);
}

bool RarVolumeSet::readAt(std::uint64_t offset, void* dst, std::size_t n) {
    if (!file_) return false;
    char* p = static_cast<char*>(dst);
    while (n > 0) {
        // pread leaves the stdio position and buffer alone; it is retried on EINTR, and end of
        // file or any other error fails.
        ssize_t got = ::pread(fileno(file_), p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

std::filesystem::path RarVolumeSet::nextVolumeName(const std::filesystem::path& current, bool newNumbering) {
    std::string name = current.filename().string();
    std::size_t dot = name.rfind('.');
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // An extension of exactly three digits, as ".001", always takes the extension rule, even with
    // newNumbering.
    bool digitExt = dot != std::string::npos && name.size() - dot == 4 && isDigit(name[dot + 1]) &&
                    isDigit(name[dot + 2]) && isDigit(name[dot + 3]);
    if (newNumbering && !digitExt && dot != std::string::npos) {
        // Increment the last digit group before the extension.
        std::size_t end = dot;
        while (end > 0 && !isDigit(name[end - 1])) --end;
        if (end > 0) {
            std::size_t p = end - 1;
            for (;;) {
                if (name[p] != '9') {
                    ++name[p];
                    break;
                }
                name[p] = '0';
                if (p == 0 || !isDigit(name[p - 1])) {
                    name.insert(p, 1, '1');
                    break;
                }
                --p;
            }
            return current.parent_path() / name;
        }
    }
    if (dot == std::string::npos) {
        name += ".r00";
    } else if (name.size() - dot < 4 || !isDigit(name[dot + 2]) || !isDigit(name[dot + 3])) {
        // "name.rar" gives "name.r00" and "name.RAR" gives "name.R00", following the case of the
        // extension's first letter.
        name = name.substr(0, dot) + (std::isupper(static_cast<unsigned char>(name[dot + 1])) ? ".R00" : ".r00");
    } else {
        // ".r00" -> ".r01", ".r99" -> ".s00", ".001" -> ".002"
        std::size_t p = dot + 3;
        for (;;) {
            if (name[p] != '9') {
                ++name[p];
                break;
            }
            name[p] = '0';
            --p;
            // All three places rolled over, so ".999" becomes ".1000".
            if (p == dot) {
                name.insert(dot + 1, 1, '1');
                break;
            }
            if (!isDigit(name[p])) {
                ++name[p];
                break;
            }
        }
    }
    return current.parent_path() / name;
}

}  // namespace vexlo
