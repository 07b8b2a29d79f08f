#pragma once
// Shared pieces of the fuzz targets: a scratch folder per process, whole-file
// helpers, a check that aborts (so libFuzzer records the input), and the log
// queue drained after every input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vexlo::fuzz {

// A folder of this process, emptied at exit.
const std::filesystem::path& scratchDir();

void writeFile(const std::filesystem::path& p, std::string_view data);
std::string readFile(const std::filesystem::path& p);

// Removes everything in the scratch folder.
void clearScratch();

// Drops the log lines the code under test produced.
void drainLog();

[[noreturn]] void checkFailed(const char* expr, const char* file, int line, const std::string& detail);

// The input as text.
inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vexlo::fuzz

#define FUZZ_CHECK(cond, detail)                                                          \
    do {                                                                                  \
        if (!(cond)) ::vexlo::fuzz::checkFailed(#cond, __FILE__, __LINE__, (detail));     \
    } while (0)
