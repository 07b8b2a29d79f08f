/*
 * Reads a POSIX file descriptor through a fixed-size buffer, where pos_ is the next unread byte
 * and left_ the count still unread. fill() replaces the buffer with the next read and advances
 * filePos_; GetChar, ReadString and ReadLine consume from the buffer and call fill() when it is
 * empty. ReadAll rewinds and reads everything regardless of earlier reads. Every write-type method
 * throws, since the reader only reads.
 */
#include "codec/BufferedStreamReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace vexlo {

TBufferedStreamReader::TBufferedStreamReader(int fileStream, std::size_t bufferSize, bool ownsStream)
    : fd_(fileStream), owns_(ownsStream), bufSize_(bufferSize ? bufferSize : 1) {
    if (fd_ < 0) throw EBufferedStreamReader("TBufferedStreamReader.Create: need a valid TFileStream");
    buf_.reset(new (std::nothrow) char[bufSize_]);
    if (!buf_) {
        // The destructor does not run when a constructor throws, so an owned descriptor is closed
        // here.
        if (owns_) ::close(fd_);
        throw EBufferedStreamReader("TBufferedStreamReader.Create: AllocBuffer out of memory");
    }
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    // filePos_ starts at the descriptor's current offset, or at 0 where lseek fails, as on a pipe.
    filePos_ = at < 0 ? 0 : at;
}

TBufferedStreamReader::~TBufferedStreamReader() {
    if (owns_) ::close(fd_);
}

std::unique_ptr<TBufferedStreamReader> TBufferedStreamReader::openFile(const std::filesystem::path& path,
                                                                       std::size_t bufferSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A failed open gives null, with errno left as open set it.
    if (fd < 0) return nullptr;
    return std::make_unique<TBufferedStreamReader>(fd, bufferSize, true);
}

bool TBufferedStreamReader::fill() {
    for (;;) {
        // Any unread bytes would be overwritten, so callers only call this once left_ is zero.
        const ssize_t n = ::read(fd_, buf_.get(), bufSize_);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category(), "read");
        pos_ = 0;
        left_ = static_cast<std::size_t>(n);
        filePos_ += n;
        // At end of file left_ becomes 0 and the result is false.
        return n > 0;
    }
}

std::int64_t TBufferedStreamReader::Size() const {
    struct stat st {};
    // The size comes from fstat, not from the read position.
    if (::fstat(fd_, &st) != 0) throw std::system_error(errno, std::generic_category(), "fstat");
    return st.st_size;
}

std::string TBufferedStreamReader::ReadAll() {
    // Rewinds to the start and discards anything buffered, so earlier reads do not shorten the
    // result.
    if (::lseek(fd_, 0, SEEK_SET) < 0) throw std::system_error(errno, std::generic_category(), "lseek");
    filePos_ = 0;
    left_ = pos_ = 0;
    std::string all;
    while (fill()) all.append(buf_.get(), left_);
    // The last fill already left left_ at zero; this keeps the buffer marked empty.
    left_ = 0;
    return all;
}

std::string TBufferedStreamReader::ReadString(std::size_t count) {
    std::string s;
    // Stops early at end of file, so the result can be shorter than count.
    while (s.size() < count && (left_ || fill())) {
        const std::size_t take = std::min(count - s.size(), left_);
        s.append(buf_.get() + pos_, take);
        pos_ += take;
        left_ -= take;
    }
    return s;
}

int TBufferedStreamReader::GetChar() {
    // Returns -1 at end of file, otherwise the byte as 0 to 255.
    if (!left_ && !fill()) return -1;
    --left_;
    return static_cast<unsigned char>(buf_[pos_++]);
}

std::int64_t TBufferedStreamReader::ReadLine(std::string& line, bool strip) {
    line.clear();
    // Scans for the terminator's last byte; an empty terminator means '\n'.
    const char last = terminator_.empty() ? '\n' : terminator_.back();
    bool any = false;
    while (left_ || fill()) {
        any = true;
        const char* start = buf_.get() + pos_;
        const auto* hit = static_cast<const char*>(std::memchr(start, last, left_));
        const std::size_t take = hit ? static_cast<std::size_t>(hit - start) + 1 : left_;
        line.append(start, take);
        pos_ += take;
        left_ -= take;
        // No terminator byte in the buffer: all of it went into line, and reading goes on.
        if (!hit) continue;
        // For a terminator such as "\r\n", a hit on '\n' ends the line only when the whole
        // terminator matches; otherwise reading continues.
        if (line.size() >= terminator_.size() &&
            line.compare(line.size() - terminator_.size(), terminator_.size(), terminator_) == 0) {
            if (strip) line.resize(line.size() - terminator_.size());
            return static_cast<std::int64_t>(line.size());
        }
        // A '\n' still ends the line when it is not part of a longer terminator, and strip then
        // removes just that '\n'.
        if (last == '\n') {
            if (strip) line.pop_back();
            return static_cast<std::int64_t>(line.size());
        }
    }
    // -1 only when end of file came before any byte; a last line without a terminator is returned
    // as it is.
    return any ? static_cast<std::int64_t>(line.size()) : -1;
}

void TBufferedStreamReader::Write(const void*, std::size_t) {
    // Every write-type method throws the same way, whatever its arguments.
    throw EBufferedStreamReader("Write: illegal operation on a buffered reader");
}
void TBufferedStreamReader::SetSize(std::int64_t) {
    throw EBufferedStreamReader("SetSize: illegal operation on a buffered reader");
}
void TBufferedStreamReader::WriteString(const std::string&) {
    throw EBufferedStreamReader("WriteString: illegal operation on a buffered reader");
}
void TBufferedStreamReader::PutChar(char) {
    throw EBufferedStreamReader("PutChar: illegal operation on a buffered reader");
}
void TBufferedStreamReader::PutLine(const std::string&) {
    throw EBufferedStreamReader("PutLine: illegal operation on a buffered reader");
}
void TBufferedStreamReader::Flush() {
    throw EBufferedStreamReader("Flush: illegal operation on a buffered reader");
}
void TBufferedStreamReader::FlushBuffer() {
    throw EBufferedStreamReader("FlushBuffer: illegal operation on a buffered reader");
}

}  // namespace vexlo
