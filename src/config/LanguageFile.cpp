/*
 * Finds, lists and applies language files in a lang folder. applyLanguageSetting resolves
 * opts.Language through findLanguageFile and hands the path to applyLanguageFile. That function
 * loads the INI, passes it to LanguageTexts::apply, and then copies a few sizes and the tab
 * captions straight into TOptions. Both folder scans use error codes, so an unreadable folder
 * yields no names or no file instead of an exception.
 */
#include "config/LanguageFile.h"

#include <algorithm>
#include <system_error>

#include "base/IniFile.h"
#include "base/Strings.h"

namespace vexlo {

namespace {

// Sets target only when the key is present and its trimmed value parses as an integer; otherwise
// the option keeps whatever value it had before.
void readNumber(const IniFile& ini, std::string_view section, std::string_view key, int& target) {
    int n = 0;
    if (auto v = ini.value(section, key); v && parseInt(trim(*v), n)) target = n;
}

}  // namespace

std::vector<std::string> listLanguageFiles(const std::filesystem::path& langFolder) {
    std::vector<std::string> names;
    std::error_code ec;
    // If the folder cannot be opened or iteration reports an error, the loop ends and returns the
    // names collected so far.
    for (std::filesystem::directory_iterator it(langFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // The size test skips a file named just ".vex", which would give an empty name. Names that
        // differ only by case become the same lower-case name and are both kept.
        if (file.size() <= 4 || !endsWithNoCase(file, ".vex") || !it->is_regular_file(ec)) continue;
        names.push_back(toLower(std::string_view(file).substr(0, file.size() - 4)));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::filesystem::path> findLanguageFile(const std::filesystem::path& langFolder, const std::string& name) {
    // Only a bare file name is accepted, so the lookup never leaves langFolder through a separator
    // or a dot entry.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
        name == "..")
        return std::nullopt;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(langFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // The length check plus the case-free prefix test match name "english" to "English.VEX" (7
        // + 4 = 11 characters); the first match in directory order is returned.
        if (file.size() == name.size() + 4 && endsWithNoCase(file, ".vex") &&
            equalsNoCase(std::string_view(file).substr(0, name.size()), name) && it->is_regular_file(ec))
            return it->path();
    }
    return std::nullopt;
}

bool applyLanguageFile(const std::filesystem::path& path, LanguageTexts& texts, TOptions& opts) {
    IniFile ini;
    if (!ini.load(path)) return false;
    // Texts are applied first; the option values below are read from the same loaded file.
    texts.apply(ini);

    readNumber(ini, LangSection::MainToolbar, "MainToolbarButtonWidth", opts.MainToolbarButtonWidth);
    readNumber(ini, LangSection::MainToolbar, "MainToolbarButtonHeight", opts.MainToolbarButtonHeight);
    for (int p : {0, 1, 3, 4, 5, 6})
        readNumber(ini, "StatusbarWidth", std::to_string(p), opts.Panelwidth[static_cast<std::size_t>(p)]);
    for (int t = 0; t < kMainTabCount; ++t) {
        const std::string key = std::string(mainTabPrefix(static_cast<MainTab>(t))) + "TabCaption";
        // The caption is taken exactly as written, untrimmed, and an empty value in the file also
        // replaces it.
        if (auto v = ini.value("Tabs", key)) opts.Tabs[static_cast<std::size_t>(t)].Caption = std::string(*v);
    }
    return true;
}

bool applyLanguageSetting(const std::filesystem::path& langFolder, LanguageTexts& texts, TOptions& opts) {
    if (opts.Language.empty()) return false;
    auto file = findLanguageFile(langFolder, opts.Language);
    if (file && applyLanguageFile(*file, texts, opts)) return true;
    // The name is cleared when the file is missing or unreadable, so later calls return false at
    // once without searching the folder again.
    opts.Language.clear();
    return false;
}

}  // namespace vexlo
