/*
 * Gives tests scratch folders, locations read from environment variables with fallbacks,
 * whole-file reads and writes, shell commands with captured output, polling with a deadline, and a
 * loopback port that was free a moment ago. Tests build command lines with shellQuote and pass
 * them to runCommand, and haveProgram is a shell lookup made through runCommand. A TempDir owns
 * its folder for its whole lifetime, while the path functions read the environment again on each
 * call.
 */
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace vexlo::test {

// Draws random names until create_directory reports a new folder. An existing name returns false
// without an error, so a clash just tries another name; after 100 failed tries the constructor
// throws.
TempDir::TempDir() {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        auto p = fs::temp_directory_path() / ("vexlo-test-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temp folder");
}

// Errors go to ec, so the destructor never throws, and a folder that is already gone is not an
// error.
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// A variable that is unset and one set to an empty string both give the fallback.
static fs::path envPath(const char* name, const fs::path& fallback) {
    const char* v = std::getenv(name);
    if (v && *v) return fs::path(v);
    return fallback;
}

// Returns a canonical path only when the variable names a path that exists. Otherwise, or when
// canonical fails, it returns an empty path, which callers treat as absence.
fs::path sharedDir() {
    fs::path p = envPath("VEXLO_SHARED_DIR", fs::path());
    std::error_code ec;
    if (!p.empty() && fs::exists(p, ec)) return fs::canonical(p, ec);
    return {};
}

fs::path sourceDir() { return envPath("VEXLO_SOURCE_DIR", fs::current_path()); }
fs::path binaryDir() { return envPath("VEXLO_BINARY_DIR", fs::current_path()); }

// binaryDir()/rel is checked first, so a build folder given in the environment wins. The fallback
// path is returned without checking that it exists.
fs::path builtProgram(const fs::path& rel) {
    std::error_code ec;
    if (fs::exists(binaryDir() / rel, ec)) return binaryDir() / rel;
    // Run by hand: the test executable sits in <build>/tests.
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / rel;
}

// Reads in binary mode, so bytes come back unchanged. A file that cannot be opened gives an empty
// string rather than an error.
std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Truncates any existing file and writes the bytes as given, embedded zero bytes included.
void writeFile(const fs::path& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Collects standard output in chunks of up to 4096 bytes until end of file and drops it when out
// is null; standard error is not captured. Returns -1 when the pipe cannot be opened or when the
// shell did not exit normally, for example when a signal killed it.
int runCommand(const std::string& cmd, std::string* out) {
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        if (out) out->append(buf, n);
    int st = pclose(pipe);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Each embedded quote becomes '\'' (close the quote, escaped quote, reopen the quote), so it's
// becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// done is checked before the clock, so a condition that is already true returns at once, and a
// zero timeout still calls done once.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Binding to port 0 lets the kernel choose an unused port, which getsockname reads back. The
// socket is then closed, so another process can take the port before the caller binds it.
int freeLoopbackPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Output and errors are discarded, so only the exit status of command -v decides the result.
bool haveProgram(const std::string& name) {
    return runCommand("command -v '" + name + "' >/dev/null 2>&1") == 0;
}

}  // namespace vexlo::test
