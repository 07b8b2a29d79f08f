/*
 * Drives an INN2 test server through an external tool in the shared folder, one shell command per
 * verb. command builds "tool verb dir" with both paths quoted. start records the directory and
 * reads the port from the tool's output. The post methods return Message-IDs, or the NZB for
 * postYenc, taken from standard output. stop clears the directory, which makes a second stop,
 * including the one in the destructor, do nothing.
 */
#include "support/InnSandbox.h"

#include <cstdlib>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace vexlo::test {

fs::path InnSandbox::tool() {
    const fs::path shared = sharedDir();
    return shared.empty() ? fs::path() : shared / "tools" / "inn-sandbox";
}

std::string InnSandbox::command(const std::string& verb) const {
    return shellQuote(tool().string()) + " " + verb + " " + shellQuote(dir_.string());
}

::testing::AssertionResult InnSandbox::start(const fs::path& dir, const std::vector<std::string>& options) {
    // Stopping first also resets port_ to 0, so a port from an earlier instance cannot make this
    // start look successful.
    stop();
    dir_ = dir;
    std::string cmd = command("start");
    for (const auto& o : options) cmd += " " + shellQuote(o);
    std::string out;
    // Standard error is merged, so a failure message carries everything the tool printed.
    const int rc = runCommand(cmd + " 2>&1", &out);
    const auto at = out.find("PORT=");
    // atoi stops at the first non-digit, so "PORT=1190\n" gives 1190. A nonzero exit leaves port_
    // at 0 even when a port was printed.
    if (rc == 0 && at != std::string::npos) port_ = std::atoi(out.c_str() + at + 5);
    if (port_ > 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << out;
}

std::string InnSandbox::post(const fs::path& article) {
    std::string out;
    // The exit status is ignored; a failed post returns whatever was printed, often an empty
    // string.
    runCommand(command("post") + " " + shellQuote(article.string()), &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::vector<std::string> InnSandbox::postAll(const std::vector<fs::path>& articles) {
    std::string cmd = command("post");
    for (const auto& a : articles) cmd += " " + shellQuote(a.string());
    std::string out;
    runCommand(cmd, &out);
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines are skipped, so the count of IDs can be lower than the count of files when
        // the tool prints nothing for a failed post.
        if (!line.empty()) ids.push_back(line);
        start = end + 1;
    }
    return ids;
}

std::string InnSandbox::postYenc(const fs::path& file, int partSize) {
    std::string out;
    if (runCommand(command("post-yenc") + " alt.binaries.test " + shellQuote(file.string()) + " " +
                       std::to_string(partSize),
                   &out) != 0)
        return {};
    return out;
}

void InnSandbox::stop() {
    if (dir_.empty()) return;
    // Output is discarded and the result ignored; the object forgets the instance either way.
    runCommand(command("stop") + " >/dev/null 2>&1");
    dir_.clear();
    port_ = 0;
}

}  // namespace vexlo::test
