#pragma once
// What the headers of a RAR file (RAR 4 or 5) tell about its place in a volume set,
// so volumes under random names can be put in order and told apart by archive.
#include <cstdint>
#include <optional>
#include <string>

namespace vexlo {

// One file entry as a volume holds it (its first or its last).
struct RarVolumeEntry {
    std::string name;           // as stored, "/"-separated; empty when there is none
    std::uint64_t unpackedSize = 0;
    bool splitBefore = false;   // continued from the volume before
    bool splitAfter = false;    // continued in the volume after
};

struct RarVolumeInfo {
    int format = 5;             // 4 or 5
    bool volume = false;        // part of a multi-volume archive
    int number = -1;            // 0 for the first volume; -1 when the headers do not say
    bool firstVolume = false;   // the headers mark it the first volume
    bool lastKnown = false;     // the end-of-archive header was read
    bool last = false;          // ... and says no volume follows
    bool newNumbering = true;   // volumes named x.partN.rar; else x.rar, x.r00, x.r01, ...
    bool solid = false;
    bool headersEncrypted = false;  // headers after the archive's first need the password
    std::uint32_t archiveFlags = 0; // the archive header's flags less the volume's own (first volume)
    RarVolumeEntry firstEntry, lastEntry;
};

// None when the file does not begin with a RAR signature or its headers cannot be read.
// RAR 5 headers encrypted with `password` are read; with none or another one only
// headersEncrypted is known.
std::optional<RarVolumeInfo> readRarVolumeInfo(const std::string& path, const std::string& password = std::string());

}  // namespace vexlo
