// NNTP reply parsing: the receive buffer fed in random chunks (straight reads
// and copies, tiny and growing buffers) must hand out exactly the CR LF lines of
// the stream; the status line fields and the dot-unstuffed data lines of a
// multi-line reply must match a plain reading of the protocol.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "nntp/DotUnstuff.h"
#include "nntp/LineBuffer.h"
#include "nntp/StatusLine.h"

using namespace vexlo;

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Splits at each CR LF; rest gets the bytes after the last one, e.g. "a\r\nb" gives {"a"} and rest
// 1.
std::vector<std::string> referenceLines(std::string_view s, std::size_t& rest) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t at; (at = s.find("\r\n", begin)) != std::string_view::npos; begin = at + 2)
        lines.emplace_back(s.substr(begin, at - begin));
    rest = s.size() - begin;
    return lines;
}

// Reparses the number by hand: blanks, one optional sign, digits; only the first 17 digits are
// summed so the value cannot overflow, and it is compared only when there are no more than 17,
// while the end position must always match.
void checkStatusLine(std::string_view line) {
    std::size_t pos = 0;
    const std::int64_t code = parseStatusNumber(line, pos);
    std::size_t p = 0;
    while (p < line.size() && blank(line[p])) ++p;
    bool neg = false;
    if (p < line.size() && (line[p] == '+' || line[p] == '-')) neg = line[p++] == '-';
    const std::size_t digitsAt = p;
    std::int64_t v = 0;
    while (p < line.size() && digit(line[p])) {
        if (p - digitsAt < 17) v = v * 10 + (line[p] - '0');
        ++p;
    }
    FUZZ_CHECK(pos == p, "number ends at " + std::to_string(pos) + ", expected " + std::to_string(p));
    if (p - digitsAt <= 17) FUZZ_CHECK(code == (neg ? -v : v), "status number " + std::to_string(code));

    // The word must hold no blank, end at a blank or the line end, and be the slice of the line
    // just before pos.
    const std::string_view word = parseStatusWord(line, pos);
    for (char c : word) FUZZ_CHECK(!blank(c), "a word holds a blank");
    FUZZ_CHECK(pos <= line.size() && (pos == line.size() || blank(line[pos])), "word end");
    FUZZ_CHECK(word.empty() || line.substr(pos - word.size(), word.size()) == word, "word not taken from the line");

    // The id is what lies between the first '<' and the next '>', or up to the end when no '>'
    // follows; with no '<' it must be empty.
    const std::string_view id = parseMessageId(line);
    const std::size_t lt = line.find('<');
    if (lt == std::string_view::npos) {
        FUZZ_CHECK(id.empty(), "message-id without '<'");
    } else {
        const std::size_t gt = line.find('>', lt + 1);
        FUZZ_CHECK(id == line.substr(lt + 1, gt == std::string_view::npos ? std::string_view::npos : gt - lt - 1),
                   "message-id");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Capacity 1 to 64, below the largest chunk of 97, so reserve must often make more room than
    // the buffer holds.
    const std::size_t capacity = 1 + data[0] % 64;
    // The second byte seeds a linear congruential generator; each step takes a chunk of 1 to 97
    // bytes from its high bits, and bit 8 picks reserve and commit or append.
    std::uint32_t rng = data[1] * 2654435761u + 1;
    const std::string_view stream = fuzz::asText(data + 2, size - 2);

    LineBuffer rx(capacity);
    std::vector<std::string> got;
    std::string_view line;
    for (std::size_t at = 0; at < stream.size();) {
        rng = rng * 1103515245u + 12345u;
        const std::size_t want = std::min<std::size_t>(1 + (rng >> 16) % 97, stream.size() - at);
        if (rng & 0x100) {
            std::size_t avail = 0;
            char* p = rx.reserve(want, avail);
            FUZZ_CHECK(avail >= want, "reserve gave less room than asked");
            std::memcpy(p, stream.data() + at, want);
            rx.commit(want);
        } else {
            rx.append(stream.data() + at, want);
        }
        at += want;
        // Views stay valid until the next reserve: copy them out now.
        while (rx.nextLine(line)) got.emplace_back(line);
    }
    std::size_t rest = 0;
    const std::vector<std::string> expect = referenceLines(stream, rest);
    FUZZ_CHECK(got == expect, "lines differ: " + std::to_string(got.size()) + " vs " + std::to_string(expect.size()));
    // Bytes after the last CR LF must stay pending in the buffer.
    FUZZ_CHECK(rx.pending() == rest, "pending " + std::to_string(rx.pending()) + " vs " + std::to_string(rest));

    // The first line is read as the status line, the rest as data lines up to ".".
    if (got.empty()) return 0;
    checkStatusLine(got[0]);
    for (std::size_t i = 1; i < got.size(); ++i) {
        const std::string& l = got[i];
        // isTerminatorLine must hold exactly for a lone dot.
        FUZZ_CHECK(isTerminatorLine(l) == (l == "."), "terminator");
        if (l == ".") break;
        const std::string_view u = dotUnstuff(l);
        FUZZ_CHECK(u == (l.rfind("..", 0) == 0 ? std::string_view(l).substr(1) : std::string_view(l)), "unstuffed '" + l + "'");
    }
    return 0;
}
