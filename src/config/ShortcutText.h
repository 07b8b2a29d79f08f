#pragma once
// Keyboard shortcuts in their textual form ("Ctrl+D", "Shift+Del", "F5").
#include <string>
#include <string_view>

namespace vexlo {

// Parses a shortcut text (modifiers Ctrl, Alt, Shift in any order and case,
// then one key) and returns it in the canonical form "Ctrl+Alt+Shift+Key" with
// the key names Qt reads (Del, Ins, Backspace, Esc, Return, PgUp, PgDown ...).
// Returns "" when the text is not a shortcut.
std::string normalizeShortcut(std::string_view text);

}  // namespace vexlo
