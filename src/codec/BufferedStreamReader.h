#pragma once
// Read-only buffered view of a file, read line by line or byte by byte.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace vexlo {

struct EBufferedStreamReader : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TBufferedStreamReader {
public:
    // fileStream: a file descriptor open for reading; ownsStream closes it with the reader.
    TBufferedStreamReader(int fileStream, std::size_t bufferSize, bool ownsStream);
    ~TBufferedStreamReader();
    TBufferedStreamReader(const TBufferedStreamReader&) = delete;
    TBufferedStreamReader& operator=(const TBufferedStreamReader&) = delete;

    // Opens path read-only for an owning reader; nullptr when it cannot be opened.
    static std::unique_ptr<TBufferedStreamReader> openFile(const std::filesystem::path& path,
                                                          std::size_t bufferSize);

    // The whole stream from its start; the position is at the end afterwards.
    std::string ReadAll();
    void SetLineTerminator(std::string terminator) { terminator_ = std::move(terminator); }
    const std::string& GetLineTerminator() const { return terminator_; }
    // Up to count bytes.
    std::string ReadString(std::size_t count);
    // The next byte, or -1 at the end.
    int GetChar();
    // The next line (without its terminator when strip is set) and its length, or -1 at the end.
    // A terminator ending in LF also lets a lone LF end a line.
    std::int64_t ReadLine(std::string& line, bool strip);

    std::int64_t Position() const { return filePos_ - static_cast<std::int64_t>(left_); }
    std::int64_t Size() const;

    // A reader does not write: each of these throws EBufferedStreamReader.
    [[noreturn]] void Write(const void* data, std::size_t count);
    [[noreturn]] void SetSize(std::int64_t size);
    [[noreturn]] void WriteString(const std::string& s);
    [[noreturn]] void PutChar(char c);
    [[noreturn]] void PutLine(const std::string& s);
    [[noreturn]] void Flush();
    [[noreturn]] void FlushBuffer();

private:
    bool fill();

    int fd_;
    bool owns_;
    std::unique_ptr<char[]> buf_;
    std::size_t bufSize_;
    std::size_t pos_ = 0, left_ = 0;
    std::int64_t filePos_ = 0;
    std::string terminator_ = "\r\n";
};

}  // namespace vexlo
