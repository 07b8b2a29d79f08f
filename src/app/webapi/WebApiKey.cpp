/*
 * Makes, stores, compares and prints the API key. makeWebApiKey draws 32 lowercase hex digits,
 * ensureWebApiKey fills an empty key in the options, and printWebApiKey loads config.vex, saves it
 * only when a key had to be made, and prints the key.
 */
#include "app/webapi/WebApiKey.h"

#include <QRandomGenerator>
#include <cstdio>

#include "config/Options.h"
#include "config/SettingsFile.h"

namespace vexlo {

std::string makeWebApiKey() {
    static const char kHex[] = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 4; ++i) {
        // QRandomGenerator::system() reads the operating system's secure source.
        quint64 v = QRandomGenerator::system()->generate64();
        // Each draw gives 8 digits from its lowest 32 bits, least significant nibble first; four
        // draws make 32.
        for (int d = 0; d < 8; ++d, v >>= 4) key += kHex[v & 15];
    }
    return key;
}

bool ensureWebApiKey(TOptions& options) {
    if (!options.WebApi.ApiKey.empty()) return false;
    options.WebApi.ApiKey = makeWebApiKey();
    return true;
}

bool sameWebApiKey(const std::string& given, const std::string& key) {
    // Unequal lengths or an empty stored key fail at once; equal lengths are compared in full by
    // OR-ing the XOR of every byte.
    if (key.empty() || given.size() != key.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ key[i]);
    return diff == 0;
}

int printWebApiKey(const std::filesystem::path& misc, const std::filesystem::path& dataRoot) {
    TOptions options;
    CFG_load(misc / "config.vex", options, dataRoot);
    if (ensureWebApiKey(options)) {
        std::error_code ec;
        std::filesystem::create_directories(misc, ec);
        // A new key that cannot be saved is not printed, and the exit status is 1.
        if (!CFG_save(misc, "config.vex", options)) {
            std::fprintf(stderr, "vexlo: the new API key cannot be saved in %s\n", misc.c_str());
            return 1;
        }
    }
    std::printf("%s\n", options.WebApi.ApiKey.c_str());
    return 0;
}

}  // namespace vexlo
