/*
 * Turns free-form shortcut text into one canonical spelling. normalizeShortcut strips leading
 * Ctrl+, Alt+ and Shift+ prefixes in any order and case, then asks canonicalKey to name the
 * remaining key. It rebuilds the text with modifiers always in the order Ctrl, Alt, Shift, so
 * "shift+ctrl+del" becomes "Ctrl+Shift+Del" and "ctrl+ctrl+x" becomes "Ctrl+X".
 */
#include "config/ShortcutText.h"

#include "base/Strings.h"

namespace vexlo {

namespace {

struct KeyAlias {
    const char* name;
    const char* canonical;
};

// Lowercase spellings mapped to one canonical key name; several spellings may share a name, as
// bksp and backspace do.
constexpr KeyAlias kNamedKeys[] = {
    {"bksp", "Backspace"}, {"backspace", "Backspace"}, {"tab", "Tab"},       {"esc", "Esc"},
    {"escape", "Esc"},     {"enter", "Return"},        {"return", "Return"}, {"space", "Space"},
    {"pgup", "PgUp"},      {"pageup", "PgUp"},         {"pgdn", "PgDown"},   {"pgdown", "PgDown"},
    {"pagedown", "PgDown"}, {"end", "End"},            {"home", "Home"},     {"left", "Left"},
    {"up", "Up"},          {"right", "Right"},         {"down", "Down"},     {"ins", "Ins"},
    {"insert", "Ins"},     {"del", "Del"},             {"delete", "Del"},
};

std::string canonicalKey(std::string_view key) {
    if (key.size() == 1) {
        auto c = static_cast<unsigned char>(key[0]);
        // A single printable non-space ASCII character is upper-cased, so "d" gives "D". A space,
        // a control character or a byte above 126 gives "".
        if (c > 32 && c < 127) return std::string(1, asciiUpper(static_cast<char>(c)));
        return {};
    }
    const std::string lower = toLower(key);
    for (const auto& k : kNamedKeys)
        if (lower == k.name) return k.canonical;
    if (lower.size() >= 2 && lower[0] == 'f') {
        int n = 0;
        // Accepts F1 through F24 only. A '+' or '0' after the f is refused, so "f+5" and "f05"
        // give "" while "f12" gives "F12".
        if (parseInt(std::string_view(lower).substr(1), n) && n >= 1 && n <= 24 && lower[1] != '+' && lower[1] != '0')
            return "F" + std::to_string(n);
    }
    return {};
}

}  // namespace

std::string normalizeShortcut(std::string_view text) {
    std::string_view rest = trim(text);
    bool ctrl = false, alt = false, shift = false;
    for (;;) {
        // The size checks keep a bare modifier from being stripped. "Ctrl++" leaves "+" as the
        // key, while "ctrl+" alone stays whole and is rejected by canonicalKey.
        if (startsWithNoCase(rest, "ctrl+") && rest.size() > 5) {
            ctrl = true;
            rest.remove_prefix(5);
        } else if (startsWithNoCase(rest, "alt+") && rest.size() > 4) {
            alt = true;
            rest.remove_prefix(4);
        } else if (startsWithNoCase(rest, "shift+") && rest.size() > 6) {
            shift = true;
            rest.remove_prefix(6);
        } else {
            break;
        }
    }
    std::string key = canonicalKey(rest);
    if (key.empty()) return {};
    std::string out;
    if (ctrl) out += "Ctrl+";
    if (alt) out += "Alt+";
    if (shift) out += "Shift+";
    return out + key;
}

}  // namespace vexlo
