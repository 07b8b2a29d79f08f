#pragma once
// Little-endian binary data files: "Ver" + version byte headers, strings as a
// 32-bit length and bytes, buffered reads and writes, and atomic saves
// (name + ".tmp", fsync, rename).
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexlo {

struct BinaryFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Smallest multiple of the folder's block size (2048 when unknown) that is at least 32768.
std::size_t binaryBufferSize(const std::filesystem::path& folder);

class BinaryReader {
public:
    BinaryReader() = default;
    ~BinaryReader();
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    // Opens a file; false when it cannot be opened.
    bool open(const std::filesystem::path& path);
    // Reads from memory instead of a file.
    void openMemory(std::string data);

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return pos_; }
    std::uint64_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }

    // Each throws BinaryFormatError when the data ends early.
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    double f64();
    bool boolean() { return u8() != 0; }
    // A 32-bit length and that many bytes; a length beyond the end is an error.
    std::string str();
    void read(void* dst, std::size_t n);
    void skip(std::uint64_t n);

    // Checks for "Ver": returns its version byte, or -1 (position unchanged) when absent.
    int readVersionHeader();

private:
    void fill();
    int fd_ = -1;
    std::string mem_;
    std::vector<char> buf_;
    std::size_t bufPos_ = 0, bufLen_ = 0;
    std::uint64_t size_ = 0, pos_ = 0;
};

// Writes a whole file through name + ".tmp"; commit() makes it the file.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Deletes a stale temporary file and creates a new one with the given mode.
    bool open(const std::filesystem::path& path, unsigned mode = 0644);
    bool ok() const { return ok_; }

    void u8(std::uint8_t v) { write(&v, 1); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v);
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f64(double v);
    void boolean(bool v) { u8(v ? 1 : 0); }
    void str(std::string_view s);
    void versionHeader(std::uint8_t version);
    void write(const void* data, std::size_t n);
    void text(std::string_view s) { write(s.data(), s.size()); }

    // Flushes, syncs and renames over the target. False (target untouched) on any failure.
    bool commit();
    // Drops the temporary file.
    void abandon();

    const std::filesystem::path& tempPath() const { return tmp_; }

private:
    bool flush();
    int fd_ = -1;
    bool ok_ = false;
    std::filesystem::path path_, tmp_;
    std::vector<char> buf_;
    std::size_t used_ = 0;
};

// Writes data to path atomically (whole-file helper).
bool saveFileAtomic(const std::filesystem::path& path, std::string_view data, unsigned mode = 0644);
// Reads a whole file; false when it cannot be read.
bool loadFile(const std::filesystem::path& path, std::string& out);

// Renames an unreadable data file aside (name + ".bad", ".bad1", ...) and returns the new path.
std::filesystem::path keepAside(const std::filesystem::path& path);

}  // namespace vexlo
