/*
 * Gives the fuzz targets one scratch folder per process, created on first use and removed when the
 * process exits. It also has whole-file read and write helpers, a way to empty that folder between
 * inputs, a log-queue drain, and a failure report that aborts the process.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/Log.h"

namespace vexlo::fuzz {

namespace fs = std::filesystem;

namespace {

fs::path makeScratch() {
    // Memory-backed when possible: the savers under test fsync every file.
    const char* env = std::getenv("TMPDIR");
    std::error_code ec;
    // Order of choice: a non-empty TMPDIR first, then /dev/shm if it is a directory, else /tmp.
    const fs::path base = env && *env ? fs::path(env) : fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::path("/tmp");
    // The process id in the name keeps parallel fuzzing processes out of each other's folders.
    fs::path dir = base / ("vexlo-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

struct Scratch {
    fs::path dir = makeScratch();
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

const fs::path& scratchDir() {
    // The function-local static creates the folder on the first call. Its destructor removes the
    // folder at normal exit, ignoring errors.
    static Scratch s;
    return s.dir;
}

void writeFile(const fs::path& p, std::string_view data) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    // A short or failed write throws rather than leaving a silently truncated file behind.
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    // Reads to end of file. A file that could not be opened yields an empty string rather than an
    // error.
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void clearScratch() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(scratchDir(), ec)) fs::remove_all(e.path(), ec);
}

void drainLog() { LogQueue::instance().takeAll(); }

void checkFailed(const char* expr, const char* file, int line, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", file, line, expr, detail.c_str());
    // Aborts rather than throwing, so a check failure ends the run at once after the message goes
    // to stderr.
    std::abort();
}

}  // namespace vexlo::fuzz
