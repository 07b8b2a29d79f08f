#pragma once
// The key of the download-client API: 32 hexadecimal digits from the system's
// secure random source, made once and kept protected in config.vex.
#include <filesystem>
#include <string>

namespace vexlo {

struct TOptions;

std::string makeWebApiKey();
// Gives the options a key when they have none; true when one was made.
bool ensureWebApiKey(TOptions& options);
// Compares without leaking the position of the first difference through timing.
bool sameWebApiKey(const std::string& given, const std::string& key);

// `vexlo --data-dir DIR --api-key`: prints the key (made and saved when there is none); the exit status.
int printWebApiKey(const std::filesystem::path& misc, const std::filesystem::path& dataRoot);

}  // namespace vexlo
