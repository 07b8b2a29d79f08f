#pragma once
// The settings file "config.vex": an INI file holding TOptions.
#include <filesystem>
#include <string>

#include "config/Options.h"

namespace vexlo {

// Resets opts to the defaults and reads every key from the file at `path` (a
// missing file leaves the defaults). Then checks the folders: DownloadDir,
// NZBDir and TempDir (normalised first) fall back to "download", "nzb" and
// "temp" in `dataFolder` (created) or the data folder itself, with a trailing
// "/". Returns false when the file was missing or unreadable; an unreadable
// file is renamed aside (".bad") with a log line.
bool CFG_load(const std::filesystem::path& path, TOptions& opts, const std::filesystem::path& dataFolder);

// Writes every key (read-only keys excepted) in section and key order to
// `name` in `folder` through name + ".tmp" (mode 0600: it holds passwords).
// On failure the previous file stays as it was.
bool CFG_save(const std::filesystem::path& folder, const std::string& name, const TOptions& opts);

// The INI text CFG_save writes.
std::string settingsText(const TOptions& opts);

// Folder fallback of loading: `stored` when it is an existing folder, else
// dataFolder/sub (created) + "/", else dataFolder + "/".
std::string checkedFolder(const std::string& stored, const std::filesystem::path& dataFolder, const char* sub);

}  // namespace vexlo
