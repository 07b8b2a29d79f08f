#pragma once
// The receive buffer of a connection: bytes are read straight into it and
// complete lines (ended by CR LF) are handed out as views, without copies.
#include <cstddef>
#include <string_view>
#include <vector>

namespace vexlo {

class LineBuffer {
public:
    explicit LineBuffer(std::size_t capacity = 256 * 1024);

    void clear();
    // Free space at the end of the buffer, at least `minFree` bytes (moves the
    // unread tail to the front and grows when needed). Views from nextLine
    // become invalid.
    char* reserve(std::size_t minFree, std::size_t& avail);
    void commit(std::size_t n) { end_ += n; }
    // Copies bytes in (for in-memory sources).
    void append(const char* data, std::size_t n);

    // The next complete line without its CR LF; false when no full line is buffered.
    bool nextLine(std::string_view& line);
    // The complete lines from the read position on, with their CR LF, as one view,
    // up to the first line that starts with '.' or is longer than maxLine (left for
    // nextLine); `last` is the run's last line without its CR LF. Empty when the next
    // line is such a line or incomplete.
    std::string_view takeLines(std::size_t maxLine, std::string_view& last);
    // Bytes buffered that do not yet form a complete line.
    std::size_t pending() const { return end_ - begin_; }

private:
    std::vector<char> buf_;
    std::size_t begin_ = 0;  // first unread byte
    std::size_t scan_ = 0;   // where the search for the line end resumes
    std::size_t end_ = 0;    // end of valid data
};

}  // namespace vexlo
