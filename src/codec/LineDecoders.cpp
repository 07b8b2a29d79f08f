/*
 * Decodes UUencode, XXencode and Base64 part files through one loop, decodePart, chosen by Code. A
 * 256-entry map first moves each alphabet onto UUencode's, so decodeGroups performs one shared
 * 6-bit unpack for all three. Decoded bytes go to OutputSink, which buffers up to 1 MiB. Each
 * flush feeds md5 and crcs, then pwrites at the caller's position and advances it. decodePart
 * flushes the tail itself before returning; a throw partway through skips that final flush.
 */
#include "codec/LineDecoders.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "codec/BufferedStreamReader.h"
#include "codec/ChunkCrcs.h"

namespace vexlo {

namespace {

enum class Code { Uu, Xx, B64 };

constexpr std::size_t kOutBuffer = 1 << 20;
constexpr std::size_t kReadBuffer = 1 << 16;

// errno is read here, so this must run right after the call that failed.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& p) {
    throw std::system_error(errno, std::generic_category(), what + " " + p.string());
}

// Collects decoded bytes and writes them out at the running position.
class OutputSink {
public:
    OutputSink(const std::filesystem::path& path, bool feedMd5, std::int64_t& position, Md5& md5, ChunkCrcs* crcs)
        : path_(path), feedMd5_(feedMd5), pos_(position), md5_(md5), crcs_(crcs) {
        // There is no O_TRUNC, so bytes outside the range written stay in place, and several parts
        // can fill one file at their own offsets.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) fail("cannot open", path);
        buf_.reserve(kOutBuffer);
    }
    ~OutputSink() { ::close(fd_); }

    void put(unsigned char c) {
        buf_.push_back(static_cast<char>(c));
        if (buf_.size() == kOutBuffer) flush();
    }

    void flush() {
        if (buf_.empty()) return;
        // md5 and crcs see the bytes before they are written, in output order; crcs receives each
        // chunk's starting offset.
        if (feedMd5_) md5_.update(buf_.data(), buf_.size());
        if (crcs_) crcs_->add(pos_, buf_.data(), buf_.size());
        std::size_t done = 0;
        while (done < buf_.size()) {
            const ssize_t n = ::pwrite(fd_, buf_.data() + done, buf_.size() - done, pos_ + static_cast<off_t>(done));
            // An interrupted write is retried; a zero or failed write throws.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("cannot write", path_);
            done += static_cast<std::size_t>(n);
        }
        // pos_ refers to the caller's position, so it keeps advancing from one part to the next.
        pos_ += static_cast<std::int64_t>(buf_.size());
        buf_.clear();
    }

private:
    // Held by reference, so the path must outlive the sink.
    const std::filesystem::path& path_;
    bool feedMd5_;
    std::int64_t& pos_;
    Md5& md5_;
    ChunkCrcs* crcs_;
    int fd_ = -1;
    std::string buf_;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// Maps of each alphabet onto the UUencode one; other characters stay as they are.
using Map = std::array<unsigned char, 256>;

Map identityMap() {
    Map m{};
    for (int i = 0; i < 256; ++i) m[i] = static_cast<unsigned char>(i);
    return m;
}

// XXencode values run '+'=0, '-'=1, '0'..'9'=2..11, 'A'..'Z'=12..37 and 'a'..'z'=38..63, and each
// is moved to the character 32 + value. For example, 'A' - 21 = 44, and 44 - 32 = 12.
const Map kXxMap = [] {
    Map m = identityMap();
    m['+'] = ' ';
    m['-'] = '!';
    for (int c = '0'; c <= '9'; ++c) m[c] = static_cast<unsigned char>(c - 14);
    for (int c = 'A'; c <= 'Z'; ++c) m[c] = static_cast<unsigned char>(c - 21);
    for (int c = 'a'; c <= 'z'; ++c) m[c] = static_cast<unsigned char>(c - 27);
    return m;
}();

// Base64 values run 'A'..'Z'=0..25, 'a'..'z'=26..51, '0'..'9'=52..61, '+'=62 and '/'=63. For
// example, 'a' - 39 = 58, which decodes to 26. '=' is left unmapped because count already cuts the
// padding off.
const Map kB64Map = [] {
    Map m = identityMap();
    m['+'] = '^';
    m['/'] = '_';
    for (int c = '0'; c <= '9'; ++c) m[c] = static_cast<unsigned char>(c + 36);
    for (int c = 'A'; c <= 'Z'; ++c) m[c] = static_cast<unsigned char>(c - 33);
    for (int c = 'a'; c <= 'z'; ++c) m[c] = static_cast<unsigned char>(c - 39);
    return m;
}();

const Map kUuMap = identityMap();

// Decodes the groups of four in data (already on the UUencode alphabet) and writes count bytes.
void decodeGroups(std::string_view data, const Map& map, int count, OutputSink& out) {
    // Only whole groups are read, and output stops as soon as count reaches zero, even partway
    // through a group.
    for (std::size_t g = 0; g + 4 <= data.size() && count > 0; g += 4) {
        const auto v = [&](std::size_t k) {
            // The & 63 makes a backquote decode as 0: (96 - 32) & 63 = 0.
            return static_cast<unsigned char>((map[static_cast<unsigned char>(data[g + k])] - 32) & 63);
        };
        const unsigned char a = v(0), b = v(1), c = v(2), d = v(3);
        // Four 6-bit values make 24 bits, which split into three bytes: a with b's top 2 bits, b's
        // low 4 bits with c's top 4, and c's low 2 bits with d.
        const unsigned char bytes[3] = {static_cast<unsigned char>((a << 2) | (b >> 4)),
                                        static_cast<unsigned char>(((b & 15) << 4) | (c >> 2)),
                                        static_cast<unsigned char>(((c & 3) << 6) | d)};
        for (int k = 0; k < 3 && count > 0; ++k, --count) out.put(bytes[k]);
    }
}

// The name of a "begin" line; unchanged when the line names none.
void beginLineName(const std::string& line, std::string& name) {
    // "begin " is six characters. A leading three digits and a blank are treated as a mode, so
    // "begin 644 a.txt" gives "a.txt".
    if (line.size() <= 6) return;
    const std::string text = line.substr(6);
    if (text.size() < 5) {
        name = text;
    } else if (isDigit(text[0]) && isDigit(text[1]) && isDigit(text[2]) && text[3] == ' ') {
        if (text.size() > 4) name = text.substr(4);
    } else {
        name = text;
    }
}

// Returns the XXencode value of a count character, which is that line's byte count. For example,
// 'h' gives 104 - 59 = 45; '+' and any other character give 0, and such a line is skipped.
int xxCount(char c) {
    if (c == '-') return 1;
    if (isDigit(c)) return c - 46;
    if (isUpper(c)) return c - 53;
    if (c >= 'a' && c <= 'h') return c - 59;
    return 0;
}

void decodePart(Code code, const std::filesystem::path& partFile, const std::filesystem::path& outputFile,
                bool feedMd5, std::string& fileName, std::int64_t& position, Md5& md5, ChunkCrcs* crcs) {
    // Cleared first so that it stays empty when the part names nothing.
    fileName.clear();
    auto reader = TBufferedStreamReader::openFile(partFile, kReadBuffer);
    if (!reader) fail("cannot open", partFile);
    OutputSink out(outputFile, feedMd5, position, md5, crcs);
    std::string line;
    while (reader->ReadLine(line, true) >= 0) {
        if (line.empty()) continue;
        if (code == Code::B64) {
            // A filename="..." header sets the name. A missing closing quote takes the rest of the
            // line.
            const std::size_t f = line.find("filename=\"");
            if (f != std::string::npos) {
                const std::size_t s = f + 10;
                const std::size_t e = line.find('"', s);
                fileName = line.substr(s, e == std::string::npos ? std::string::npos : e - s);
                continue;
            }
            // Header and text lines are filtered out by a blank, a first character outside the
            // alphabet, or a length that is not a multiple of 4.
            if (line.find(' ') != std::string::npos) continue;
            const char c = line[0];
            if (!(c == '+' || c == '/' || isDigit(c) || isUpper(c) || isLower(c))) continue;
            if (line.size() % 4 != 0) continue;
            // Each group gives 3 bytes, less one per '=' of padding. For example, "QQ==" gives 3 -
            // 2 = 1, and a 76-character line gives 57.
            int count = static_cast<int>(line.size() / 4 * 3);
            if (line[line.size() - 2] == '=') count -= 2;
            else if (line.back() == '=') count -= 1;
            decodeGroups(line, kB64Map, count, out);
            continue;
        }
        // Reached only for UUencode and XXencode; "end" stops reading the part.
        if (line.compare(0, 5, "begin") == 0) {
            beginLineName(line, fileName);
            continue;
        }
        if (line == "end") break;
        const char c = line[0];
        int count = 0;
        if (code == Code::Uu) {
            // Count characters from 33 to 77 give 1 to 45 bytes; a blank or a backquote gives 0,
            // and the line is skipped.
            if (c >= 33 && c <= 77) count = c - 32;
        } else {
            count = xxCount(c);
        }
        // A data line is the count character plus whole groups. For example, a 61-character 'M'
        // line has 15 groups and 45 bytes.
        if (count <= 0 || (line.size() - 1) % 4 != 0) continue;
        decodeGroups(std::string_view(line).substr(1), code == Code::Uu ? kUuMap : kXxMap, count, out);
    }
    out.flush();
}

}  // namespace

void DecodeUUPart(const std::filesystem::path& partFile, const std::filesystem::path& outputFile, bool feedMd5,
                  std::string& fileName, std::int64_t& position, Md5& md5, ChunkCrcs* crcs) {
    decodePart(Code::Uu, partFile, outputFile, feedMd5, fileName, position, md5, crcs);
}

void DecodeXXPart(const std::filesystem::path& partFile, const std::filesystem::path& outputFile, bool feedMd5,
                  std::string& fileName, std::int64_t& position, Md5& md5, ChunkCrcs* crcs) {
    decodePart(Code::Xx, partFile, outputFile, feedMd5, fileName, position, md5, crcs);
}

void DecodeBase64Part(const std::filesystem::path& partFile, const std::filesystem::path& outputFile, bool feedMd5,
                      std::string& fileName, std::int64_t& position, Md5& md5, ChunkCrcs* crcs) {
    decodePart(Code::B64, partFile, outputFile, feedMd5, fileName, position, md5, crcs);
}

}  // namespace vexlo
