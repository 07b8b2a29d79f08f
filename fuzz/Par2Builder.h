#pragma once
// Builds .par2 files the way a creating tool lays them out: Main, FileDesc,
// IFSC and Creator packets, optionally one recovery slice.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo::fuzz {

struct Par2Source {
    std::string name;
    std::string data;
};

// One complete packet: header (magic, length, MD5, set ID, type) and body padded to 4 bytes.
std::string par2Packet(const std::string& setId, std::string_view type16, std::string body);

// An index file for the sources with the given block size (a multiple of 4);
// recoveryExponent >= 0 adds one recovery slice packet with that exponent.
std::string par2IndexFile(const std::vector<Par2Source>& sources, std::uint64_t blockSize, int recoveryExponent = -1);

// The block CRC-32 values par2IndexFile stores for one source (last block zero-padded).
std::vector<std::uint32_t> par2BlockCrcs(std::string_view data, std::uint64_t blockSize);

}  // namespace vexlo::fuzz
