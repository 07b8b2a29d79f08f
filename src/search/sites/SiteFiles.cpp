/*
 * File helpers for site downloads: picking a free file name by appending x's, saving data under
 * that name through an atomic writer, taking an NFO file name from a post subject, and loading and
 * saving a group list with one group per line.
 */
#include "search/sites/SiteFiles.h"

#include <fstream>

#include "base/BinaryFile.h"
#include "base/Strings.h"
#include "queue/QueueText.h"

namespace fs = std::filesystem;

namespace vexlo {

fs::path freeXName(const fs::path& dir, std::string_view name, std::string_view ext) {
    std::string n(name);
    std::error_code ec;
    // A bound keeps a folder full of x-names from running on.
    for (int i = 0; i < 1000 && fs::exists(dir / (n + std::string(ext)), ec); ++i) n += 'x';
    return dir / (n + std::string(ext));
}

fs::path saveUnderFreeName(const fs::path& dir, std::string_view name, std::string_view ext, std::string_view data) {
    std::error_code ec;
    // Errors from creating the folder are ignored; a folder that cannot be made shows up as a
    // failed open.
    fs::create_directories(dir, ec);
    const fs::path target = freeXName(dir, name, ext);
    AtomicFileWriter w;
    // An empty path tells the caller that nothing was saved.
    if (!w.open(target)) return {};
    w.text(data);
    if (!w.commit()) return {};
    return target;
}

std::string nfoNameFromSubject(std::string_view subject) {
    const std::string lower = toLower(subject);
    std::string_view name = subject;
    if (const std::size_t at = lower.find(".nfo"); at != std::string::npos) {
        // A name quoted before ".nfo" starts after the previous quote, otherwise after the
        // previous space; e.g. `[1/5] "show.nfo" yEnc` gives "show".
        const bool quoted = at + 4 < lower.size() && lower[at + 4] == '"';
        const std::size_t open = subject.rfind(quoted ? '"' : ' ', at == 0 ? 0 : at - 1);
        const std::size_t start = (open == std::string_view::npos || open >= at) ? 0 : open + 1;
        name = subject.substr(start, at - start);
    } else if (const std::size_t y = lower.find("\" yenc"); y != std::string::npos) {
        const std::size_t open = y == 0 ? std::string_view::npos : subject.rfind('"', y - 1);
        const std::size_t start = open == std::string_view::npos ? 0 : open + 1;
        name = subject.substr(start, y - start);
    }
    std::string clean = CleanFileName(name);
    // A name that cleans to nothing becomes "nfo".
    return clean.empty() ? std::string("nfo") : clean;
}

std::vector<std::string> loadGroupList(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // Each line is trimmed, and blank lines are skipped.
    while (std::getline(in, line)) {
        const std::string_view t = trim(line);
        if (!t.empty()) out.emplace_back(t);
    }
    return out;
}

bool saveGroupList(const fs::path& file, const std::vector<std::string>& groups) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    AtomicFileWriter w;
    if (!w.open(file)) return false;
    // Each group is written with CRLF line ends.
    for (const auto& g : groups) w.text(g + "\r\n");
    return w.commit();
}

}  // namespace vexlo
