/*
 * Registers or unregisters this program as the handler for .nzb files in the user's XDG data and
 * config folders. It writes a desktop entry, a MIME package, the icon and a line in mimeapps.list.
 * isComplete compares the first three files byte for byte with the text this code would write, and
 * only looks for the default line in mimeapps.list. apply uses that result to decide whether write
 * or remove runs. Paths come from the two base folders given at construction.
 */
#include "app/NzbRegistration.h"

#include <cstdlib>

#include "app/ProgramIcon.h"
#include "base/BinaryFile.h"
#include "base/Strings.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {
constexpr const char* kDesktopName = "vexlo.desktop";
constexpr const char* kMimeType = "application/x-nzb";

// Because isComplete compares this text exactly, changing it makes existing registrations count as
// incomplete, and they are rewritten on the next apply.
const char* kMimePackage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-nzb\">\n"
    "    <comment>NZB file</comment>\n"
    "    <glob pattern=\"*.nzb\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

// An unset or empty variable falls back, e.g. XDG_DATA_HOME="" gives $HOME/.local/share.
fs::path envOr(const char* name, const fs::path& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? fs::path(v) : fallback;
}

// Quotes a path for the Exec key of a desktop entry.
std::string quoteExec(const std::string& s) {
    // Escapes quote, backtick, dollar and backslash, e.g. /opt/a"b becomes "/opt/a\"b".
    std::string r = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') r += '\\';
        r += c;
    }
    return r + "\"";
}
}  // namespace

NzbRegistration::NzbRegistration(fs::path dataHome, fs::path configHome, std::string programPath)
    : dataHome_(std::move(dataHome)), configHome_(std::move(configHome)), program_(std::move(programPath)) {}

// Without HOME, the XDG defaults are built under /tmp.
NzbRegistration NzbRegistration::forCurrentUser(const std::string& programPath) {
    const fs::path home = envOr("HOME", "/tmp");
    return NzbRegistration(envOr("XDG_DATA_HOME", home / ".local/share"), envOr("XDG_CONFIG_HOME", home / ".config"),
                           programPath);
}

fs::path NzbRegistration::desktopFile() const { return dataHome_ / "applications" / kDesktopName; }
fs::path NzbRegistration::mimeFile() const { return dataHome_ / "mime/packages/vexlo-nzb.xml"; }
fs::path NzbRegistration::mimeAppsFile() const { return configHome_ / "mimeapps.list"; }
fs::path NzbRegistration::iconFile() const { return dataHome_ / "icons/hicolor/scalable/apps/vexlo.svg"; }

// For a program at /usr/bin/vexlo with paused set, the Exec line is Exec="/usr/bin/vexlo" /p:%f.
std::string NzbRegistration::desktopEntry(bool paused) const {
    std::string s = "[Desktop Entry]\nType=Application\nName=Vexlo\nComment=Usenet binary downloader\n";
    s += "Icon=vexlo\n";
    s += "Exec=" + quoteExec(program_) + (paused ? " /p:%f" : " %f") + "\n";
    s += std::string("MimeType=") + kMimeType + ";\nTerminal=false\nCategories=Network;FileTransfer;\n";
    return s;
}

// The mimeapps.list check is a plain substring search for "application/x-nzb=vexlo.desktop" in any
// section.
bool NzbRegistration::isComplete(bool paused) const {
    std::string text;
    if (!loadFile(desktopFile(), text) || text != desktopEntry(paused)) return false;
    if (!loadFile(mimeFile(), text) || text != kMimePackage) return false;
    if (!loadFile(iconFile(), text) || text != kProgramIconSvg) return false;
    if (!loadFile(mimeAppsFile(), text)) return false;
    return text.find(std::string(kMimeType) + "=" + kDesktopName) != std::string::npos;
}

// Registering again with a different paused value finds the desktop entry different, so every file
// is rewritten.
void NzbRegistration::apply(bool registerIt, bool paused) const {
    if (registerIt && !isComplete(paused)) write(paused);
    else if (!registerIt && isComplete(paused)) remove();
}

// Directory creation errors and save results are not checked.
void NzbRegistration::write(bool paused) const {
    std::error_code ec;
    fs::create_directories(desktopFile().parent_path(), ec);
    fs::create_directories(mimeFile().parent_path(), ec);
    fs::create_directories(mimeAppsFile().parent_path(), ec);
    fs::create_directories(iconFile().parent_path(), ec);
    saveFileAtomic(iconFile(), kProgramIconSvg);
    saveFileAtomic(desktopFile(), desktopEntry(paused));
    saveFileAtomic(mimeFile(), kMimePackage);

    // Put our default into [Default Applications], keeping every other line.
    std::string list;
    loadFile(mimeAppsFile(), list);
    const std::string entry = std::string(kMimeType) + "=" + kDesktopName;
    std::vector<std::string> lines = split(list, '\n');
    // split leaves an empty last element after the final newline. It is dropped so the join does
    // not add a blank line.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::vector<std::string> out;
    bool inDefaults = false, placed = false;
    // Inside [Default Applications], any existing application/x-nzb line is dropped, and the new
    // entry is placed just before the next section header. For example, "[Default Applications]",
    // "application/x-nzb=other.desktop", "[Added Associations]" becomes "[Default Applications]",
    // "application/x-nzb=vexlo.desktop", "[Added Associations]".
    for (const auto& l : lines) {
        if (!l.empty() && l[0] == '[') {
            if (inDefaults && !placed) {
                out.push_back(entry);
                placed = true;
            }
            inDefaults = l == "[Default Applications]";
        } else if (inDefaults && startsWith(l, std::string(kMimeType) + "=")) {
            continue;
        }
        out.push_back(l);
    }
    // The file ended inside the defaults section, so the entry goes last.
    if (inDefaults && !placed) {
        out.push_back(entry);
        placed = true;
    }
    // With no defaults section at all, one is appended; an empty or missing file becomes just
    // these two lines.
    if (!placed) {
        out.push_back("[Default Applications]");
        out.push_back(entry);
    }
    saveFileAtomic(mimeAppsFile(), join(out, "\n") + "\n");
}

// Only lines exactly equal to the entry are removed from mimeapps.list. A missing mimeapps.list is
// left missing.
void NzbRegistration::remove() const {
    std::error_code ec;
    fs::remove(desktopFile(), ec);
    fs::remove(mimeFile(), ec);
    fs::remove(iconFile(), ec);
    std::string list;
    if (loadFile(mimeAppsFile(), list)) {
        const std::string entry = std::string(kMimeType) + "=" + kDesktopName;
        std::vector<std::string> out;
        std::vector<std::string> lines = split(list, '\n');
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        for (const auto& l : lines)
            if (l != entry) out.push_back(l);
        saveFileAtomic(mimeAppsFile(), join(out, "\n") + "\n");
    }
}

}  // namespace vexlo
