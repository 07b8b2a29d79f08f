/*
 * Keeps received bytes in one growable vector with three offsets: begin_ at the first unread byte,
 * scan_ where the search for LF resumes so bytes are not searched twice, and end_ after the data.
 * The transport reads in through reserve and commit; nextLine and takeLines return views into the
 * vector, valid until reserve moves or grows it.
 */
#include "nntp/LineBuffer.h"

#include <cstring>

namespace vexlo {

LineBuffer::LineBuffer(std::size_t capacity) : buf_(capacity) {}

void LineBuffer::clear() { begin_ = scan_ = end_ = 0; }

char* LineBuffer::reserve(std::size_t minFree, std::size_t& avail) {
    if (begin_ == end_) {
        begin_ = scan_ = end_ = 0;
    } else if (buf_.size() - end_ < minFree && begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        scan_ -= begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    if (buf_.size() - end_ < minFree) buf_.resize(end_ + minFree);
    avail = buf_.size() - end_;
    return buf_.data() + end_;
}

void LineBuffer::append(const char* data, std::size_t n) {
    std::size_t avail = 0;
    char* p = reserve(n, avail);
    std::memcpy(p, data, n);
    commit(n);
}

bool LineBuffer::nextLine(std::string_view& line) {
    const char* base = buf_.data();
    while (scan_ < end_) {
        const void* hit = std::memchr(base + scan_, '\n', end_ - scan_);
        if (!hit) {
            scan_ = end_;
            return false;
        }
        const std::size_t nl = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        // The nl > begin_ test keeps an LF at the very start of a line from reading the byte
        // before it.
        if (nl > begin_ && base[nl - 1] == '\r') {
            line = std::string_view(base + begin_, nl - 1 - begin_);
            begin_ = scan_ = nl + 1;
            return true;
        }
        scan_ = nl + 1;  // a bare LF does not end a line
    }
    return false;
}

std::string_view LineBuffer::takeLines(std::size_t maxLine, std::string_view& last) {
    const char* base = buf_.data();
    const std::size_t start = begin_;
    std::size_t lineStart = begin_;
    while (scan_ < end_ && base[lineStart] != '.') {
        const void* hit = std::memchr(base + scan_, '\n', end_ - scan_);
        if (!hit) {
            scan_ = end_;
            break;
        }
        const std::size_t nl = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        scan_ = nl + 1;
        if (nl == lineStart || base[nl - 1] != '\r') continue;  // a bare LF does not end a line
        // A too-long line is left whole with scan_ rewound to its start, so nextLine hands it out
        // and the caller's length check rejects it.
        if (nl - 1 - lineStart > maxLine) {
            scan_ = lineStart;
            break;
        }
        last = std::string_view(base + lineStart, nl - 1 - lineStart);
        lineStart = begin_ = nl + 1;
    }
    if (scan_ < lineStart) scan_ = lineStart;
    return std::string_view(base + start, begin_ - start);
}

}  // namespace vexlo
