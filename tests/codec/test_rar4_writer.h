#pragma once
// Writes RAR 1.5-4.x archives with stored entries for tests and benchmarks:
// one file split over volumes (name.partNN.rar, new numbering).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/Crc32.h"

namespace vexlo::test {

class Rar4Writer {
public:
    static void put16(std::string& s, std::uint32_t v) {
        s.push_back(static_cast<char>(v));
        s.push_back(static_cast<char>(v >> 8));
    }
    static void put32(std::string& s, std::uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    }
    // type, flags and body after the 7-byte base header; the CRC and size are filled in.
    static std::string block(std::uint8_t type, std::uint16_t flags, const std::string& body) {
        std::string h;
        h.push_back(static_cast<char>(type));
        put16(h, flags);
        put16(h, static_cast<std::uint32_t>(body.size() + 7));
        h += body;
        std::string out;
        put16(out, Crc32Update(0, h.data(), h.size()) & 0xFFFF);
        return out + h;
    }
    static std::string mainHeader(bool volume, bool first) {
        std::uint16_t flags = volume ? (0x0001 | 0x0010 | (first ? 0x0100 : 0)) : 0;
        return block(0x73, flags, std::string(6, '\0'));
    }
    static std::string endHeader(bool more) { return block(0x7B, 0x4000 | (more ? 0x0001 : 0), {}); }
    // A stored file part; crc is the part's CRC, or the whole file's in its last part.
    static std::string filePart(const std::string& name, std::uint64_t totalSize, const std::string& part,
                                std::uint32_t crc, bool splitBefore, bool splitAfter) {
        std::string b;
        put32(b, static_cast<std::uint32_t>(part.size()));
        put32(b, static_cast<std::uint32_t>(totalSize));
        b.push_back(3);  // Unix
        put32(b, crc);
        put32(b, 0x5A210000);  // a DOS date in 2025
        b.push_back(29);
        b.push_back(0x30);  // stored
        put16(b, static_cast<std::uint32_t>(name.size()));
        put32(b, 0100644);
        bool large = totalSize > 0xFFFFFFFFu || part.size() > 0xFFFFFFFFu;
        if (large) {
            put32(b, static_cast<std::uint32_t>(static_cast<std::uint64_t>(part.size()) >> 32));
            put32(b, static_cast<std::uint32_t>(totalSize >> 32));
        }
        b += name;
        std::uint16_t flags = 0x8000 | (splitBefore ? 0x01 : 0) | (splitAfter ? 0x02 : 0) | (large ? 0x100 : 0);
        return block(0x74, flags, b) + part;
    }
    static std::string single(const std::string& name, const std::string& data) {
        std::string out("Rar!\x1a\x07\x00", 7);
        out += mainHeader(false, false);
        out += filePart(name, data.size(), data, Crc32Update(0, data.data(), data.size()), false, false);
        return out + endHeader(false);
    }
    // One stored file split into volumes of volumeData bytes each, written as
    // base.part01.rar, base.part02.rar, ...; returns the paths.
    static std::vector<std::filesystem::path> multiVolume(const std::filesystem::path& folder, const std::string& base,
                                                          const std::string& name, const std::string& data,
                                                          std::size_t volumeData) {
        std::vector<std::filesystem::path> paths;
        std::size_t count = (data.size() + volumeData - 1) / volumeData;
        std::uint32_t whole = Crc32Update(0, data.data(), data.size());
        for (std::size_t i = 0; i < count; ++i) {
            std::string num = std::to_string(i + 1);
            if (num.size() < 2) num = "0" + num;
            std::string part = data.substr(i * volumeData, volumeData);
            bool last = i + 1 == count;
            std::uint32_t crc = last ? whole : Crc32Update(0, part.data(), part.size());
            std::string out("Rar!\x1a\x07\x00", 7);
            out += mainHeader(true, i == 0);
            out += filePart(name, data.size(), part, crc, i > 0, !last);
            out += endHeader(!last);
            auto p = folder / (base + ".part" + num + ".rar");
            std::ofstream f(p, std::ios::binary | std::ios::trunc);
            f.write(out.data(), static_cast<std::streamsize>(out.size()));
            paths.push_back(p);
        }
        return paths;
    }
};

}  // namespace vexlo::test
