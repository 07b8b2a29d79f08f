/*
 * Helpers the headless tests share: they write the program's settings file, start the program as a
 * child or run it to completion, and compare downloaded files with their originals. writeSettings
 * writes settings in full and patchSettings changes them key by key, both in misc/config.vex under
 * a data folder. runVexlo and startVexlo then hand that folder to the built program with
 * --data-dir.
 */
#include "support_headless.h"

#include <algorithm>
#include <sstream>

#include "base/IniFile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace vexlo::test {

fs::path vexloProgram() { return builtProgram("vexlo"); }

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
    s["Startup"]["Connect"] = "1";
    return s;
}

void writeSettings(const fs::path& dataDir, const Settings& s) {
    // The whole file is written anew, so keys not in s are dropped.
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
    // Only the given keys change, and the file is saved readable by its owner only.
    ini.save(file, 0600);
}

bool startVexlo(ChildProcess& child, const fs::path& dataDir, const std::vector<std::string>& args, bool exitWhenDone,
                const fs::path& log) {
    // The program always runs --headless here, with --exit-when-done added before the caller's
    // arguments.
    std::vector<std::string> all{vexloProgram().string(), "--headless", "--data-dir", dataDir.string()};
    if (exitWhenDone) all.push_back("--exit-when-done");
    all.insert(all.end(), args.begin(), args.end());
    return child.start(all, log);
}

int runVexlo(const fs::path& dataDir, const std::vector<std::string>& args, std::string* out) {
    std::string cmd = shellQuote(vexloProgram().string()) + " --data-dir " + shellQuote(dataDir.string());
    for (const auto& a : args) cmd += " " + shellQuote(a);
    if (out) out->clear();  // the output of this run only
    // Standard error is discarded, so out holds standard output alone; the return value is
    // runCommand's status.
    return runCommand(cmd + " 2>/dev/null", out);
}

// ---- data

std::vector<std::string> listFiles(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // An error opening or walking the tree ends the listing quietly with what was found.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) out.push_back(fs::relative(it->path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string compareDownloads(const fs::path& originals, const fs::path& downloads) {
    std::map<std::string, std::vector<fs::path>> byName;
    // Downloads are matched by file name alone, whatever folder they landed in.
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
        // A name found more than once is reported, and only the first copy is compared.
        if (it->second.size() != 1) diff << name << ": " << it->second.size() << " copies\n";
        const std::string want = readFile(orig), got = readFile(it->second.front());
        if (want != got) {
            std::size_t at = 0;
            while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
            diff << name << ": " << got.size() << " bytes instead of " << want.size() << ", first difference at "
                 << at << "\n";
        }
    }
    // Empty when each original has exactly one download with the same bytes; extra downloads are
    // not reported.
    return diff.str();
}

}  // namespace vexlo::test
