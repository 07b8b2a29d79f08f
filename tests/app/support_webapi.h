#pragma once
// The download-client API tests: a free loopback port, the settings that turn
// the API on, and the npm client `sabnzbd-api` installed into a folder of the
// test's own with the machine's npm.
#include <filesystem>
#include <string>

#include "support_headless.h"

namespace vexlo::test {

inline constexpr const char* kWebApiKey = "0123456789abcdef0123456789abcdef";

// serverSettings() plus [WebApi] on the port with the key and the categories.
Settings webApiSettings(int nntpPort, int apiPort, const std::string& categories);
// Installs sabnzbd-api under dir/node_modules; empty on success, else why not.
std::string installSabnzbdApi(const std::filesystem::path& dir);
// Runs `node script` in dir; its exit code, standard output and error in *out.
int runNode(const std::filesystem::path& dir, const std::string& script, std::string* out, int timeoutSeconds);

}  // namespace vexlo::test
