// The language file: sections of captions, hints, shortcuts and widths.
#include <cstdint>

#include "FuzzSupport.h"
#include "config/LanguageFile.h"
#include "config/Options.h"

using namespace vexlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::scratchDir() / "lang.vex";
    fuzz::writeFile(file, fuzz::asText(data, size));
    LanguageTexts texts;
    TOptions options;
    applyLanguageFile(file, texts, options);
    fuzz::drainLog();
    return 0;
}
