// RAR header parser and decryption layer (RAR4 and RAR5), over one volume or
// two. Without a password nothing is decrypted, so the plain stream must be
// the volumes' own bytes: a prefix of the first volume followed by a prefix of
// the second. With a password the headers and data are decrypted; the stream
// must still end cleanly or with an error code and message.
#include <string>

#include "FuzzSupport.h"
#include "codec/rar/RarPlainStream.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// out == a[0, k) + a prefix of b, for some k.
bool prefixOfVolumes(std::string_view out, std::string_view a, std::string_view b) {
    std::size_t common = 0;
    while (common < out.size() && common < a.size() && out[common] == a[common]) ++common;
    for (std::size_t k = common + 1; k-- > 0;)
        if (startsWith(b, out.substr(k))) return true;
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
