#pragma once
// The replaceable texts of the main window, keyed the way a language file
// names them: section + key (names compare without regard to case). Starts
// with the built-in English texts; a language file replaces only the keys it
// holds. The window binds each widget to its entry by name. Texts the window
// registers later (menu items, tab toolbar controls) still get the values of
// the files applied before, so the order of registering and applying is free.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vexlo {

class IniFile;

// How a value from a language file is taken.
enum class LangKind : unsigned char {
    Text,          // replaces the text
    ButtonCaption, // replaces the text only while it is not empty
    StatusHint,    // "|" stands for a line break
    HelpText,      // "||" stands for a line break
    Number,        // an integer; a value that is not a number is ignored
    Shortcut,      // only an item that has a shortcut; a text that is not a shortcut removes it
};

// Language file sections of the main window.
namespace LangSection {
inline constexpr std::string_view MainToolbar = "MainToolbar";
inline constexpr std::string_view StatusbarHints = "StatusbarHints";
inline constexpr std::string_view StatusbarWords = "StatusbarWords";
inline constexpr std::string_view Misc = "Misc";
}  // namespace LangSection

// The main toolbar buttons in toolbar order (separators not included).
extern const std::vector<std::string_view> kMainToolbarButtons;
// The list views with a column header section, and the pop-up menus.
extern const std::vector<std::string_view> kLanguageLists;
extern const std::vector<std::string_view> kLanguageMenus;
// The search buttons that take the [Misc] Search_string caption and SearchButtonWidth.
extern const std::vector<std::string_view> kSearchButtons;

class LanguageTexts {
public:
    struct Entry {
        std::string section;
        std::string key;
        LangKind kind;
        std::string value;
    };

    LanguageTexts();

    // Registers a text the window owns with its built-in value; an entry that
    // already exists keeps its current value.
    void define(std::string_view section, std::string_view key, std::string_view builtin, LangKind kind = LangKind::Text);
    // A tab toolbar control's built-in caption and hint (keys UPPER(name)_CAPTION, UPPER(name)_HINT).
    void defineControl(std::string_view section, std::string_view control, std::string_view caption, std::string_view hint);
    // A pop-up menu item: caption under the item's name, shortcut under name + "_SHORTCUT" ("" = none).
    void defineMenuItem(std::string_view menu, std::string_view item, std::string_view caption, std::string_view shortcut = {});

    // Replaces every known entry that the file holds; keys the file lacks keep their value.
    // The file's values are remembered for entries registered afterwards.
    void apply(const IniFile& file);

    bool has(std::string_view section, std::string_view key) const;
    // The tab toolbar section that covers a control name, "" for none.
    const std::string& controlSection(std::string_view control) const;
    // The current text; "" for an unknown entry.
    const std::string& text(std::string_view section, std::string_view key) const;
    // A Number entry's value, or `current` when it holds none.
    int number(std::string_view section, std::string_view key, int current) const;

    // Convenience lookups over text().
    const std::string& caption(std::string_view section, std::string_view control) const;
    const std::string& hint(std::string_view section, std::string_view control) const;
    std::vector<std::string> columns(std::string_view list) const;
    const std::string& menuCaption(std::string_view menu, std::string_view item) const;
    const std::string& menuShortcut(std::string_view menu, std::string_view item) const;
    const std::string& statusbarHint(int panel) const;
    const std::string& statusbarWord(std::string_view word) const;  // "Unknown", "Free"
    const std::string& message(std::string_view key) const;          // the message table of [Misc]

    const std::vector<Entry>& entries() const { return entries_; }

private:
    Entry* find(std::string_view section, std::string_view key);
    const Entry* find(std::string_view section, std::string_view key) const;
    static void applyValue(Entry& e, std::string_view value);
    void applyFileValue(Entry& e);

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::string> fileValues_;  // every value of the files applied so far
    std::unordered_map<std::string, std::size_t> index_;  // lower "section\nkey"
    std::unordered_map<std::string, std::string> controls_;  // lower control name -> tab toolbar section
};

}  // namespace vexlo
