#pragma once
// The compressed entries of a RAR 1.5-4.x archive for unarr, which unpacks
// solid archives and PPMd/LZSS switches that libarchive gets wrong: the plain
// stream writes each entry's header and packed data, joined across volumes and
// decrypted, into an unnamed work file laid out as one single-volume archive;
// unarr reads it through a shared mapping, entry after entry, so a solid
// entry finds the dictionary of the one before. Space of unpacked entries is
// given back as it goes (non-solid archives).
//
// Encrypted data is padded with zeros to whole AES blocks. unarr carries
// bytes it read ahead over from one solid entry to the next, so the padding
// is left out of the packed size and covered by a filler block; when the
// entry then lacks a needed zero byte, retry() gives one back and has unarr
// unpack the entry again (a solid one with the chain before it).
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

typedef struct ar_stream_s ar_stream;
typedef struct ar_archive_s ar_archive;

namespace vexlo {

class Rar4UnpackFeed {
public:
    Rar4UnpackFeed() = default;
    ~Rar4UnpackFeed();
    Rar4UnpackFeed(const Rar4UnpackFeed&) = delete;
    Rar4UnpackFeed& operator=(const Rar4UnpackFeed&) = delete;

    // Makes the work file in folder (nothing of it stays behind); solid: the
    // archive's entries share one dictionary. false when it cannot be made.
    bool open(const std::filesystem::path& folder, bool solid);
    bool solid() const { return solid_; }

    // Writing. header: a plain file header (no encryption, no salt) of the
    // first part, whose packed size and CRC are those of that part; last: no
    // part follows in a later volume; padded: its data ends in zero padding.
    bool beginEntry(const std::string& header, bool last, bool padded);
    // A later part of the same entry: its packed size, and in the last part
    // the CRC of the whole file.
    bool addPart(std::uint64_t packSize, std::uint32_t crc, bool last);
    bool append(std::string_view data);

    // Reading, in the order written: false when the next entry's data is not
    // complete or unarr cannot read its header.
    bool nextEntry();
    std::uint64_t entrySize() const;
    bool unpack(void* dst, std::size_t n);
    // After a failed unpack: gives the entry one more of its trailing zero
    // bytes and starts it again; false when it has none left.
    bool retry();
    // Gives back the disk space of every entry read so far.
    void release();

private:
    struct Entry {
        std::string header;  // patched per part
        std::uint64_t start = 0, packSize = 0, written = 0;
        bool lastPart = false, padded = false;
        std::uint64_t zeros = 0;     // trailing zero bytes written so far
        std::uint64_t trimmed = 0;   // zero bytes left out of the packed size
        std::uint64_t given = 0;     // of those, given back by retry()
        bool complete() const { return lastPart && written == packSize; }
    };
    bool write(std::uint64_t offset, const void* data, std::size_t n);
    bool writeHeader(Entry& e, std::uint64_t packSize);
    bool finish(Entry& e);
    bool layOut(Entry& e);

    bool solid_ = false;
    int fd_ = -1;
    unsigned char* map_ = nullptr;
    std::size_t mapSize_ = 0;
    ar_stream* stream_ = nullptr;
    ar_archive* archive_ = nullptr;
    std::uint64_t end_ = 0;       // bytes written
    std::uint64_t size_ = 0;      // file size, kept ahead of end_ so a read past the data finds zeros
    std::uint64_t released_ = 0;  // start of the space not given back yet
    std::deque<Entry> unread_;    // entries written and not handed to unarr yet
    Entry current_;               // the entry unarr reads
};

}  // namespace vexlo
