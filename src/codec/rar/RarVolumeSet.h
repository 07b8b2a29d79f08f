#pragma once
// The volumes of one archive, read in order: the open volume, buffered reads
// that stop at its end, and the name of the volume after it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace vexlo {

class RarVolumeSet {
public:
    RarVolumeSet() = default;
    ~RarVolumeSet();
    RarVolumeSet(const RarVolumeSet&) = delete;
    RarVolumeSet& operator=(const RarVolumeSet&) = delete;

    // Closes the current volume and opens path; false when it cannot be opened.
    bool open(const std::filesystem::path& path);
    // Reads up to n bytes; fewer only at the end of the volume. -1 on a read error.
    long long read(void* dst, std::size_t n);

    // Reads n bytes at an offset of the current volume without moving the read position.
    bool readAt(std::uint64_t offset, void* dst, std::size_t n);

    const std::filesystem::path& current() const { return current_; }
    std::uint64_t offset() const { return offset_; }
    const std::vector<std::filesystem::path>& used() const { return used_; }

    // "name.part01.rar" -> "name.part02.rar" (new numbering), "name.rar" ->
    // "name.r00", "name.r99" -> "name.s00", "name.001" -> "name.002".
    static std::filesystem::path nextVolumeName(const std::filesystem::path& current, bool newNumbering);

private:
    std::FILE* file_ = nullptr;
    std::filesystem::path current_;
    std::uint64_t offset_ = 0;
    std::vector<std::filesystem::path> used_;
};

}  // namespace vexlo
