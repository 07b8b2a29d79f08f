#include "support_headless.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/IniFile.h"
#include "support/TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vexlo::test {

namespace {
fs::path builtProgram(const fs::path& rel) {
    std::error_code ec;
    if (fs::exists(binaryDir() / rel, ec)) return binaryDir() / rel;
    // Run by hand: the test executable sits in <build>/tests.
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / rel;
}

bool canConnect(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

fs::path vexloProgram() { return builtProgram("vexlo"); }
fs::path nservProgram() { return builtProgram(fs::path("tools") / "nserv" / "vexlo-nserv"); }

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// ---- ChildProcess

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::start(const std::vector<std::string>& args, const fs::path& log) {
    kill();
    log_ = log;
    exit_ = -1000;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    pid_ = rc == 0 ? pid : -1;
    return pid_ > 0;
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == 0) return true;
    if (r == pid_) exit_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? -WTERMSIG(st) : -999;
    pid_ = -1;
    return false;
}

bool ChildProcess::wait(std::chrono::milliseconds timeout) {
    return waitUntil([&] { return !running(); }, timeout);
}

void ChildProcess::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

void ChildProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int st = 0;
    if (::waitpid(pid_, &st, 0) == pid_) exit_ = WIFSIGNALED(st) ? -WTERMSIG(st) : WEXITSTATUS(st);
    pid_ = -1;
}

std::string ChildProcess::output() const { return log_.empty() ? std::string() : readFile(log_); }

// ---- servers

bool VexloNserv::start(const fs::path& work, const fs::path& dir, const fs::path& nzb,
                       const std::vector<std::string>& extra) {
    static int serial = 0;
    const std::string tag = std::to_string(++serial);
    const fs::path portFile = work / ("nserv-" + tag + ".port");
    std::vector<std::string> args{nservProgram().string(), "--dir", dir.string(), "--port", "0", "--port-file",
                                  portFile.string()};
    if (!nzb.empty()) args.insert(args.end(), {"--nzb", nzb.string()});
    args.insert(args.end(), extra.begin(), extra.end());
    if (!child_.start(args, work / ("nserv-" + tag + ".log"))) return false;
    return waitUntil(
        [&] {
            std::ifstream in(portFile);
            return (in >> port_ && port_ > 0) || !child_.running();
        },
        10s) &&
           port_ > 0;
}

bool NzbgetNserv::start(const fs::path& work, const fs::path& dir, int articleSize) {
    // First the NZB files (one per subfolder), then the server with an in-memory cache.
    const std::string gen = "cd " + quote(work.string()) + " && nzbget --nserv -d " + quote(dir.string()) + " -z " +
                            std::to_string(articleSize) + " -q -v 0 >/dev/null 2>&1";
    if (runCommand(gen) != 0) return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        if (!child_.start({"nzbget", "--nserv", "-d", dir.string(), "-b", "127.0.0.1", "-p", std::to_string(port_), "-m",
                           "-v", "0"},
                          work / "nzbget-nserv.log"))
            return false;
        if (waitUntil([&] { return canConnect(port_) || !child_.running(); }, 10s) && child_.running()) return true;
        child_.kill();
    }
    return false;
}

fs::path InnSandbox::tool() {
    const fs::path shared = sharedDir();
    return shared.empty() ? fs::path() : shared / "tools" / "inn-sandbox";
}

bool InnSandbox::start(const fs::path& dir, std::string* error) {
    dir_ = dir;
    std::string out;
    const int rc = runCommand(quote(tool().string()) + " start " + quote(dir.string()) + " 2>&1", &out);
    const auto at = out.find("PORT=");
    if (rc != 0 || at == std::string::npos) {
        if (error) *error = out;
        return false;
    }
    port_ = std::atoi(out.c_str() + at + 5);
    return port_ > 0;
}

std::string InnSandbox::postYenc(const fs::path& file, int partSize) {
    std::string out;
    if (runCommand(quote(tool().string()) + " post-yenc " + quote(dir_.string()) + " alt.binaries.test " +
                       quote(file.string()) + " " + std::to_string(partSize) + " 2>/dev/null",
                   &out) != 0)
        return {};
    return out;
}

void InnSandbox::stop() {
    if (dir_.empty()) return;
    runCommand(quote(tool().string()) + " stop " + quote(dir_.string()) + " >/dev/null 2>&1");
    dir_.clear();
    port_ = 0;
}

// ---- settings

Settings serverSettings(int port, int connections) {
    Settings s;
    s["Server"]["ServerAddress"] = "127.0.0.1";
    s["Server"]["ServerPort"] = std::to_string(port);
    s["Server"]["NumberOfConnections"] = std::to_string(connections);
    s["Connection"]["ConnectionTimeout"] = "5";
    s["Connection"]["ConnectionRetryDelay"] = "1";
    s["Basic"]["CheckForNewVersion"] = "0";
    s["Basic"]["LowFreeSpace"] = "1";
    s["Basic"]["RegisterNZBextension"] = "0";
    return s;
}

void writeSettings(const fs::path& dataDir, const Settings& s) {
    fs::create_directories(dataDir / "misc");
    std::string text;
    for (const auto& [section, keys] : s) {
        text += "[" + section + "]\n";
        for (const auto& [k, v] : keys) text += k + "=" + v + "\n";
    }
    writeFile(dataDir / "misc" / "config.vex", text);
}

void patchSettings(const fs::path& dataDir, const Settings& s) {
    IniFile ini;
    const fs::path file = dataDir / "misc" / "config.vex";
    ini.load(file);
    for (const auto& [section, keys] : s)
        for (const auto& [k, v] : keys) ini.writeString(section, k, v);
    ini.save(file, 0600);
}

bool startVexlo(ChildProcess& child, const fs::path& dataDir, const std::vector<std::string>& args, bool exitWhenDone,
                const fs::path& log) {
    std::vector<std::string> all{vexloProgram().string(), "--headless", "--data-dir", dataDir.string()};
    if (exitWhenDone) all.push_back("--exit-when-done");
    all.insert(all.end(), args.begin(), args.end());
    return child.start(all, log);
}

int runVexlo(const fs::path& dataDir, const std::vector<std::string>& args, std::string* out) {
    std::string cmd = quote(vexloProgram().string()) + " --data-dir " + quote(dataDir.string());
    for (const auto& a : args) cmd += " " + quote(a);
    return runCommand(cmd + " 2>/dev/null", out);
}

// ---- data

std::vector<std::string> listFiles(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) out.push_back(fs::relative(it->path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string compareDownloads(const fs::path& originals, const fs::path& downloads) {
    std::map<std::string, std::vector<fs::path>> byName;
    for (const auto& rel : listFiles(downloads)) byName[fs::path(rel).filename().string()].push_back(downloads / rel);
    std::ostringstream diff;
    for (const auto& rel : listFiles(originals)) {
        const fs::path orig = originals / rel;
        const std::string name = orig.filename().string();
        auto it = byName.find(name);
        if (it == byName.end()) {
            diff << name << ": missing\n";
            continue;
        }
        if (it->second.size() != 1) diff << name << ": " << it->second.size() << " copies\n";
        const std::string want = readFile(orig), got = readFile(it->second.front());
        if (want != got) {
            std::size_t at = 0;
            while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
            diff << name << ": " << got.size() << " bytes instead of " << want.size() << ", first difference at "
                 << at << "\n";
        }
    }
    return diff.str();
}

}  // namespace vexlo::test
