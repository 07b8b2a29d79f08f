#pragma once
// Lookup table from a block's CRC-32 to the block: keys kept sorted, two
// values per key (file index, block index), and an index of the first
// position of every key top byte. A key already present is ignored.
#include <array>
#include <cstdint>
#include <vector>

namespace vexlo {

class TIntegerList {
public:
    struct Entry {
        std::uint32_t key;
        std::int32_t file;
        std::int32_t block;
    };

    TIntegerList() { BuildIndex(); }
    virtual ~TIntegerList() = default;

    // Inserts in key order; returns the position, or -1 when the key is already present.
    virtual int Add(std::uint32_t key, std::int32_t file, std::int32_t block);
    virtual void Clear();
    // Binary search: true and the key's position, or false and the insert position.
    virtual bool Search(std::uint32_t key, int& pos) const;
    virtual void InsertAt(int pos, std::uint32_t key, std::int32_t file, std::int32_t block);

    // Adds many entries at once; for equal keys the earliest given wins.
    void AddMany(std::vector<Entry> entries);
    // Rebuilds the top-byte index; call after changes and before Find.
    void BuildIndex();
    // Position of the key, or -1. Starts at the index entry of the key's top byte.
    int Find(std::uint32_t key) const;

    int Count() const { return static_cast<int>(keys_.size()); }
    std::uint32_t Key(int pos) const { return keys_[pos]; }
    std::int32_t FileOf(int pos) const { return files_[pos]; }
    std::int32_t BlockOf(int pos) const { return blocks_[pos]; }
    // Quick pre-check: false means the key is surely absent.
    bool MayContain(std::uint32_t key) const { return (filter_[(key & 0xFFFFF) >> 6] >> (key & 63)) & 1; }

private:
    std::vector<std::uint32_t> keys_;
    std::vector<std::int32_t> files_, blocks_;
    std::array<int, 256> index_{};      // first position per top byte, -1 when none
    std::array<int, 256> bucketEnd_{};  // one past the last position per top byte
    std::vector<std::uint64_t> filter_ = std::vector<std::uint64_t>(16384, 0);
};

}  // namespace vexlo
