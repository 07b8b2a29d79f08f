#pragma once
// Walks the packets of a .par2 file: finds each "PAR2\0PKT" magic, checks the
// length and the packet MD5, and hands out intact packets. Damaged packets
// are skipped (the search resumes behind their magic) and remembered.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexlo {

using Par2Id = std::array<std::uint8_t, 16>;

namespace Par2Type {
inline constexpr char Main[] = "PAR 2.0\0Main\0\0\0\0";
inline constexpr char FileDesc[] = "PAR 2.0\0FileDesc";
inline constexpr char Ifsc[] = "PAR 2.0\0IFSC\0\0\0\0";
inline constexpr char RecvSlic[] = "PAR 2.0\0RecvSlic";
inline constexpr char Creator[] = "PAR 2.0\0Creator\0";
}  // namespace Par2Type

struct Par2Packet {
    std::uint64_t offset = 0;   // of the magic
    std::uint32_t length = 0;   // whole packet, header included
    Par2Id setId{};
    std::array<char, 16> type{};
    std::vector<std::uint8_t> body;  // the body, or only its first 4 bytes for recovery slices

    bool is(const char (&t)[17]) const;
};

class Par2PacketReader {
public:
    static constexpr std::size_t kBufferSize = 100000;

    // Throws std::runtime_error when the file cannot be opened.
    explicit Par2PacketReader(const std::string& path);
    ~Par2PacketReader();
    Par2PacketReader(const Par2PacketReader&) = delete;
    Par2PacketReader& operator=(const Par2PacketReader&) = delete;

    // The next intact packet; false at the end of the file.
    bool next(Par2Packet& packet);
    // True once a damaged packet (bad length or MD5) was met.
    bool damaged() const { return damaged_; }
    std::int64_t fileSize() const { return size_; }

private:
    bool findMagic(std::uint64_t& at);
    bool readAt(std::uint64_t offset, void* dst, std::size_t n);

    int fd_ = -1;
    std::int64_t size_ = 0;
    std::uint64_t pos_ = 0;
    bool damaged_ = false;
    std::vector<std::uint8_t> buf_;
};

// The set ID of a .par2 file from its first packet header, without checking the packet:
// the file must be longer than 48 bytes and begin with the magic.
bool ReadPar2SetId(const std::string& path, Par2Id& setId);

}  // namespace vexlo
