/*
 * Assembles PAR2 packets and index files. Each packet gets the "PAR2\0PKT" magic, its total
 * length, and an MD5 of set ID, type and padded body. The index builder first derives each file ID
 * and the set ID from the Main packet body. It then emits Main, a FileDesc and an IFSC packet per
 * source, an optional filler recovery slice, and a Creator packet, all signed with that set ID.
 */
#include "Par2Builder.h"

#include "codec/Crc32.h"
#include "codec/Md5.h"

namespace vexlo::fuzz {

namespace {

// Writes the low `bytes` bytes of v, least significant first.
void putLe(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string md5Of(std::string_view s) {
    const Md5::Digest d = Md5::of(s.data(), s.size());
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

// Block i, cut from data and zero-padded to blockSize. Only the last block can be short before
// padding.
std::string block(std::string_view data, std::size_t i, std::uint64_t blockSize) {
    std::string b(data.substr(static_cast<std::size_t>(i * blockSize), static_cast<std::size_t>(blockSize)));
    b.resize(static_cast<std::size_t>(blockSize), '\0');
    return b;
}

// Rounds up: 10 bytes with blockSize 4 give 3 blocks, the last being two data bytes and two zeros.
// Empty data gives 0 blocks.
std::size_t blockCount(std::string_view data, std::uint64_t blockSize) {
    return static_cast<std::size_t>((data.size() + blockSize - 1) / blockSize);
}

}  // namespace

std::string par2Packet(const std::string& setId, std::string_view type16, std::string body) {
    // Rounds the body up to a multiple of 4 with zeros, e.g. 13 bytes to 16.
    body.resize((body.size() + 3) & ~std::size_t(3), '\0');
    std::string signed_ = setId + std::string(type16.substr(0, 16)) + body;
    std::string out = std::string("PAR2\0PKT", 8);
    // The length counts the 64 header bytes (8 magic, 8 length, 16 MD5, 16 set ID, 16 type) plus
    // the padded body.
    putLe(out, 64 + body.size(), 8);
    // The MD5 covers set ID, type and body, not the magic or the length field.
    out += md5Of(signed_);
    return out + signed_;
}

std::vector<std::uint32_t> par2BlockCrcs(std::string_view data, std::uint64_t blockSize) {
    std::vector<std::uint32_t> crcs;
    for (std::size_t i = 0; i < blockCount(data, blockSize); ++i) {
        const std::string b = block(data, i, blockSize);
        crcs.push_back(Crc32Update(0, b.data(), b.size()));
    }
    return crcs;
}

std::string par2IndexFile(const std::vector<Par2Source>& sources, std::uint64_t blockSize, int recoveryExponent) {
    std::vector<std::string> ids;
    for (const auto& s : sources) {
        // File ID: MD5 over the MD5 of the first 16384 bytes, the 8-byte length, and the name.
        std::string idInput = md5Of(s.data.substr(0, 16384));
        putLe(idInput, s.data.size(), 8);
        ids.push_back(md5Of(idInput + s.name));
    }
    std::string main;
    putLe(main, blockSize, 8);
    // The Main body is block size (8 bytes), file count (4 bytes), then the file IDs. The set ID
    // is the MD5 of this body, so it must be complete before any packet is built.
    putLe(main, sources.size(), 4);
    for (const auto& id : ids) main += id;
    const std::string setId = md5Of(main);

    std::string out = par2Packet(setId, std::string_view("PAR 2.0\0Main\0\0\0\0", 16), main);
    for (std::size_t f = 0; f < sources.size(); ++f) {
        const Par2Source& s = sources[f];
        // FileDesc body: file ID, MD5 of the whole file, MD5 of its first 16384 bytes, 8-byte
        // length, then the name. par2Packet pads the name.
        std::string desc = ids[f] + md5Of(s.data) + md5Of(s.data.substr(0, 16384));
        putLe(desc, s.data.size(), 8);
        out += par2Packet(setId, std::string_view("PAR 2.0\0FileDesc", 16), desc + s.name);
        // IFSC body: the file ID followed by one 16-byte MD5 and one 4-byte CRC-32 per zero-padded
        // block.
        std::string ifsc = ids[f];
        const auto crcs = par2BlockCrcs(s.data, blockSize);
        for (std::size_t i = 0; i < crcs.size(); ++i) {
            ifsc += md5Of(block(s.data, i, blockSize));
            putLe(ifsc, crcs[i], 4);
        }
        out += par2Packet(setId, std::string_view("PAR 2.0\0IFSC\0\0\0\0", 16), ifsc);
    }
    if (recoveryExponent >= 0) {
        std::string slice;
        putLe(slice, static_cast<std::uint32_t>(recoveryExponent), 4);
        // The slice data is one repeated byte, not computed from the sources. Only its exponent
        // and length vary.
        slice.append(static_cast<std::size_t>(blockSize), '\x5a');
        out += par2Packet(setId, std::string_view("PAR 2.0\0RecvSlic", 16), slice);
    }
    out += par2Packet(setId, std::string_view("PAR 2.0\0Creator\0", 16), "vexlo fuzz seeds");
    return out;
}

}  // namespace vexlo::fuzz
