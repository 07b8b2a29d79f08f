#pragma once
// The message-ids of a file's segments, all in one byte arena: one allocation
// per file instead of one string per segment.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

class MessageIdList {
public:
    // Makes n empty entries (drops the previous content).
    void resize(std::size_t n);
    std::size_t size() const { return refs_.size(); }
    std::string_view operator[](std::size_t i) const {
        const Ref& r = refs_[i];
        return std::string_view(arena_.data() + r.offset, r.length);
    }
    bool isEmpty(std::size_t i) const { return refs_[i].length == 0; }
    // Sets entry i; the previous bytes of the entry stay unused in the arena.
    void set(std::size_t i, std::string_view id);
    // Reserves room for about `bytes` id bytes.
    void reserveBytes(std::size_t bytes) { arena_.reserve(bytes); }
    // Releases spare arena capacity.
    void shrink() { arena_.shrink_to_fit(); }
    void clear() {
        arena_.clear();
        refs_.clear();
    }
    // Heap bytes held, for memory accounting.
    std::size_t memoryBytes() const { return arena_.capacity() + refs_.capacity() * sizeof(Ref); }

private:
    struct Ref {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    std::string arena_;
    std::vector<Ref> refs_;
};

}  // namespace vexlo
