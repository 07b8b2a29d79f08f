#pragma once
// Test data: deterministic random bytes, folders of random files, a reference MD5.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vexlo::test {

// Pseudo-random bytes; the same size and seed always give the same bytes.
std::string randomBytes(std::size_t n, unsigned seed);

// Files stem + "0.bin" .. stem + (count - 1) + ".bin" in `dir` (created when missing);
// file i holds randomBytes(size + i * step, seed + i).
void writeRandomFiles(const std::filesystem::path& dir, const std::string& stem, int count, std::size_t size,
                      std::size_t step, unsigned seed);

// MD5 (RFC 1321) by OpenSSL, independent of the code under test.
std::array<std::uint8_t, 16> md5Of(std::string_view data);

}  // namespace vexlo::test
