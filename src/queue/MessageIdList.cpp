/*
 * Keeps message-ids by appending each one to a single string and recording an offset and length
 * pair per entry.
 */
#include "queue/MessageIdList.h"

#include <limits>
#include <stdexcept>

namespace vexlo {

void MessageIdList::resize(std::size_t n) {
    arena_.clear();
    refs_.assign(n, Ref{});
}

void MessageIdList::set(std::size_t i, std::string_view id) {
    Ref& r = refs_.at(i);
    if (id.empty()) {
        r = Ref{};
        return;
    }
    // The check keeps both offset and length within 32 bits. For example, with 10 bytes already
    // held, setting "abc" records offset 10 and length 3.
    if (arena_.size() + id.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("message-id arena full");
    r.offset = static_cast<std::uint32_t>(arena_.size());
    r.length = static_cast<std::uint32_t>(id.size());
    arena_.append(id);
}

}  // namespace vexlo
