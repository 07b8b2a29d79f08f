// Settings file reader: any config.vex loads into the options; the text saved
// from them loads back to options that save to the same text.
#include <string>

#include "FuzzSupport.h"
#include "config/SettingsFile.h"

using namespace vexlo;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = fuzz::scratchDir();
    fuzz::writeFile(dir / "config.vex", fuzz::asText(data, size));
    TOptions opts;
    CFG_load(dir / "config.vex", opts, dir);
    const std::string text = settingsText(opts);

    fuzz::writeFile(dir / "config.vex", text);
    TOptions again;
    FUZZ_CHECK(CFG_load(dir / "config.vex", again, dir), "saved settings do not load");
    FUZZ_CHECK(settingsText(again) == text, "load, save is not stable:\n" + text);
    fuzz::drainLog();
    return 0;
}
