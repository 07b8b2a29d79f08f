// INI reader: any text parses; the text written from what was read parses to
// the same sections, keys and values, and writes the same text again.
#include <string>

#include "FuzzSupport.h"
#include "base/IniFile.h"

using namespace vexlo;

namespace {

bool sameContent(const IniFile& a, const IniFile& b) {
    if (a.sections().size() != b.sections().size()) return false;
    for (std::size_t s = 0; s < a.sections().size(); ++s) {
        const auto& x = a.sections()[s];
        const auto& y = b.sections()[s];
        if (x.name != y.name || x.entries.size() != y.entries.size()) return false;
        for (std::size_t e = 0; e < x.entries.size(); ++e)
            if (x.entries[e].key != y.entries[e].key || x.entries[e].value != y.entries[e].value) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IniFile ini;
    ini.parse(fuzz::asText(data, size));
    for (const auto& s : ini.sections())
        for (const auto& e : s.entries) {
            FUZZ_CHECK(ini.hasKey(s.name, e.key), "key '" + e.key + "' of [" + s.name + "] not found");
            ini.readInt(s.name, e.key, 0);
            ini.readBool(s.name, e.key, false);
        }
    const std::string text = ini.text();
    IniFile back;
    back.parse(text);
    FUZZ_CHECK(sameContent(ini, back), "parse(text()) changed the content:\n" + text);
    FUZZ_CHECK(back.text() == text, "text() is not stable");
    return 0;
}
