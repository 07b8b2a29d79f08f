// RAR header parser and decryption layer (RAR4 and RAR5), over one volume or
// two. Without a password nothing is decrypted, so the plain stream must be
// the volumes' own bytes: a prefix of the first volume followed by a prefix of
// the second, except that RAR4 headers may have their solid and password flags
// cleared (and their CRC made anew) for the unpacker below. With a password the headers and data are decrypted; the stream
// must still end cleanly or with an error code and message.
#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "codec/rar/RarPlainStream.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// The header flag bits the stream may clear: main solid 0x08, file solid 0x10, password 0x80.
constexpr unsigned char kClearable = 0x98;

bool flagCleared(std::string_view out, std::string_view in, std::size_t i) {
    const auto o = static_cast<unsigned char>(out[i]), v = static_cast<unsigned char>(in[i]);
    // Some of the clearable bits cleared, nothing else changed.
    return o != v && (o | kClearable) == (v | kClearable) && (o & ~v) == 0;
}

// Length of the common prefix of out and in, where a byte may differ by cleared flag
// bits, or be one of the CRC bytes in front of such a flag byte.
std::size_t tolerantCommon(std::string_view out, std::string_view in) {
    const std::size_t n = std::min(out.size(), in.size());
    std::size_t i = 0;
    for (; i < n; ++i) {
        if (out[i] == in[i] || flagCleared(out, in, i)) continue;
        bool crcOfFlags = false;
        for (std::size_t j = i + 1; j < n && j <= i + 4 && !crcOfFlags; ++j) crcOfFlags = flagCleared(out, in, j);
        if (!crcOfFlags) break;
    }
    return i;
}

// out == a[0, k) + a prefix of b, for some k (each up to rewritten header flags).
bool prefixOfVolumes(std::string_view out, std::string_view a, std::string_view b) {
    const std::size_t common = tolerantCommon(out, a);
    for (std::size_t k = common + 1; k-- > 0;) {
        const std::string_view rest = out.substr(k);
        if (rest.size() <= b.size() && tolerantCommon(rest, b) == rest.size()) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz::clearScratch();
    const std::uint8_t flags = data[0];
    const std::string_view input = fuzz::asText(data + 2, size - 2);
    static const char* kPasswords[] = {"", "", "password", "12345678"};
    const std::string password = kPasswords[flags & 3];
    const bool decryptData = flags & 4;
    const bool twoVolumes = flags & 8;
    const std::size_t cut = twoVolumes && !input.empty() ? (data[1] * 16u) % (input.size() + 1) : input.size();
    const std::string_view first = input.substr(0, cut), second = input.substr(cut);

    const fs::path dir = fuzz::scratchDir();
    fuzz::writeFile(dir / "a.part1.rar", first);
    if (twoVolumes) fuzz::writeFile(dir / "a.part2.rar", second);

    int requests = 0;
    auto request = [&](const fs::path& next) {
        ++requests;
        return twoVolumes && next == dir / "a.part2.rar" && requests == 1;
    };
    int code = 0;
    std::string message;
    auto stream = RarPlainStream::open(dir / "a.part1.rar", password, decryptData, request, code, message);
    if (!stream) {
        FUZZ_CHECK(code != 0 && !message.empty(), "open failed without an error");
        return 0;
    }
    std::string out;
    for (std::string_view piece = stream->next(); !piece.empty(); piece = stream->next()) out.append(piece);
    FUZZ_CHECK(stream->next().empty(), "the stream went on after its end");
    FUZZ_CHECK((stream->error() == 0) == stream->errorMessage().empty(),
               "error " + std::to_string(stream->error()) + " '" + stream->errorMessage() + "'");
    RarEntryInfo entry;
    while (stream->popEntry(entry)) FUZZ_CHECK((entry.error == 0) == entry.errorText.empty(), entry.errorText);
    if (password.empty())
        FUZZ_CHECK(prefixOfVolumes(out, first, twoVolumes ? second : std::string_view()),
                   "the plain stream is not the archive's own bytes");
    return 0;
}
