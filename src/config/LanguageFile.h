#pragma once
// Language files: INI files named <language>.vex in the program's lang folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/LanguageTexts.h"
#include "config/Options.h"

namespace vexlo {

// Lower-case names (extension cut) of the "*.vex" files in the folder, sorted.
std::vector<std::string> listLanguageFiles(const std::filesystem::path& langFolder);

// The file of a language name (compared without regard to case), or nothing
// when it does not exist or the name is not a plain file name.
std::optional<std::filesystem::path> findLanguageFile(const std::filesystem::path& langFolder, const std::string& name);

// Reads the file and applies it: the texts it holds replace the current ones;
// MainToolbarButtonWidth/Height, the [StatusbarWidth] panel widths and the
// [Tabs] captions go into opts. Keys it lacks change nothing. False when the
// file cannot be read (nothing changes).
bool applyLanguageFile(const std::filesystem::path& path, LanguageTexts& texts, TOptions& opts);

// Applies the language named by opts.Language from the lang folder. An empty
// name applies nothing; a name without a readable file is cleared. True when a
// file was applied.
bool applyLanguageSetting(const std::filesystem::path& langFolder, LanguageTexts& texts, TOptions& opts);

}  // namespace vexlo
