#pragma once
// Little-endian fields of RAR 4 headers held in a string, and the header CRC
// (the low 16 bits of the CRC-32 of everything after the CRC field).
#include <cstdint>
#include <string>

#include "codec/Crc32.h"

namespace vexlo::rar4 {

inline std::uint16_t le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}
inline std::uint32_t le32(const std::string& s, std::size_t at) {
    return le16(s, at) | (static_cast<std::uint32_t>(le16(s, at + 2)) << 16);
}
inline void put16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}
inline std::uint16_t headerCrc(const std::string& h) {
    return static_cast<std::uint16_t>(Crc32Update(0, h.data() + 2, h.size() - 2) & 0xFFFF);
}

}  // namespace vexlo::rar4
