/*
 * Generates repeatable test data: seeded random byte strings, folders of random files built from
 * them, and an MD5 computed by OpenSSL as an independent check.
 */
#include "support/TestData.h"

#include <openssl/evp.h>

#include <cstring>
#include <random>

#include "support/TestSupport.h"

namespace vexlo::test {

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string s(n, '\0');
    std::size_t i = 0;
    // Each draw fills eight bytes in host byte order; n = 10 takes one draw for bytes 0-7 and one
    // draw each for bytes 8 and 9.
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(&s[i], &v, 8);
    }
    for (; i < n; ++i) s[i] = static_cast<char>(rng());
    return s;
}

void writeRandomFiles(const std::filesystem::path& dir, const std::string& stem, int count, std::size_t size,
                      std::size_t step, unsigned seed) {
    std::filesystem::create_directories(dir);
    for (int i = 0; i < count; ++i)
        writeFile(dir / (stem + std::to_string(i) + ".bin"),
                  randomBytes(size + static_cast<std::size_t>(i) * step, seed + static_cast<unsigned>(i)));
}

std::array<std::uint8_t, 16> md5Of(std::string_view data) {
    std::array<std::uint8_t, 16> d{};
    unsigned len = 0;
    // A one-shot digest; the written length goes unused, since MD5 always gives 16 bytes.
    EVP_Digest(data.data(), data.size(), d.data(), &len, EVP_md5(), nullptr);
    return d;
}

}  // namespace vexlo::test
