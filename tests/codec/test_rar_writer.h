#pragma once
// Writes small RAR5 archives with stored entries for tests and benchmarks:
// any entry name (unsafe ones too), symbolic links, and volume splits.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/Crc32.h"

namespace vexlo::test {

struct Rar5Entry {
    std::string name;
    std::string data;
    std::string linkTarget;  // non-empty: a Unix symbolic link
    bool directory = false;
};

class Rar5Writer {
public:
    static void vint(std::string& out, std::uint64_t v) {
        do {
            unsigned char b = v & 0x7F;
            v >>= 7;
            if (v) b |= 0x80;
            out.push_back(static_cast<char>(b));
        } while (v);
    }
    static std::string header(const std::string& body) {
        std::string sized;
        vint(sized, body.size());
        sized += body;
        std::uint32_t crc = Crc32Update(0, sized.data(), sized.size());
        std::string out;
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(crc >> (8 * i)));
        return out + sized;
    }
    // volumeNumber > 0: a volume after the first, which carries its number.
    static std::string mainHeader(bool volume, std::uint64_t volumeNumber = 0) {
        std::string b;
        vint(b, 1);
        vint(b, 0);
        vint(b, (volume ? 1 : 0) | (volumeNumber > 0 ? 2 : 0));
        if (volumeNumber > 0) vint(b, volumeNumber);
        return header(b);
    }
    static std::string endHeader(bool more) {
        std::string b;
        vint(b, 5);
        vint(b, 0);
        vint(b, more ? 1 : 0);
        return header(b);
    }
    // A file header for a part of an entry (split flags as given) and its data.
    static std::string fileBlock(const Rar5Entry& e, std::uint64_t totalSize, const std::string& part,
                                 bool splitBefore, bool splitAfter) {
        std::string extra;
        if (!e.linkTarget.empty()) {
            std::string rec;
            vint(rec, 5);  // redirection
            vint(rec, 1);  // Unix symlink
            vint(rec, 0);
            vint(rec, e.linkTarget.size());
            rec += e.linkTarget;
            vint(extra, rec.size());
            extra += rec;
        }
        std::string b;
        vint(b, 2);
        std::uint64_t flags = 0x0002 | (extra.empty() ? 0 : 0x0001) | (splitBefore ? 0x0008 : 0) | (splitAfter ? 0x0010 : 0);
        vint(b, flags);
        if (!extra.empty()) vint(b, extra.size());
        vint(b, part.size());
        std::uint32_t crc = Crc32Update(0, e.data.data(), e.data.size());
        vint(b, e.directory ? 0x1 : 0x4);  // directory, or CRC present
        vint(b, totalSize);
        vint(b, e.directory ? 040755 : (e.linkTarget.empty() ? 0100644 : 0120777));
        if (!e.directory)
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(crc >> (8 * i)));
        vint(b, 0);  // stored
        vint(b, 1);  // Unix
        vint(b, e.name.size());
        b += e.name;
        b += extra;
        return header(b) + part;
    }
    static std::string single(const std::vector<Rar5Entry>& entries) {
        std::string out("Rar!\x1a\x07\x01\x00", 8);
        out += mainHeader(false);
        for (const auto& e : entries) out += fileBlock(e, e.data.size(), e.data, false, false);
        return out + endHeader(false);
    }
    // One stored entry split into volumes of about volumeData bytes each,
    // written as base.part01.rar, base.part02.rar, ...; returns the paths.
    static std::vector<std::filesystem::path> multiVolume(const std::filesystem::path& folder, const std::string& base,
                                                          const Rar5Entry& e, std::size_t volumeData) {
        std::vector<std::filesystem::path> paths;
        std::size_t count = (e.data.size() + volumeData - 1) / volumeData;
        for (std::size_t i = 0; i < count; ++i) {
            std::string num = std::to_string(i + 1);
            if (num.size() < 2) num = "0" + num;
            std::string part = e.data.substr(i * volumeData, volumeData);
            std::string out("Rar!\x1a\x07\x01\x00", 8);
            out += mainHeader(true, i);
            out += fileBlock(e, e.data.size(), part, i > 0, i + 1 < count);
            out += endHeader(i + 1 < count);
            auto p = folder / (base + ".part" + num + ".rar");
            std::ofstream f(p, std::ios::binary | std::ios::trunc);
            f.write(out.data(), static_cast<std::streamsize>(out.size()));
            paths.push_back(p);
        }
        return paths;
    }
};

}  // namespace vexlo::test
