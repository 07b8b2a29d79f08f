#pragma once
// In-memory INI file: sections and keys in file order, names compared without
// regard to ASCII case, values as byte strings. Reading is tolerant: blank
// lines, ";" comments, lines without "=" and keys before the first section
// are skipped; blanks around names and values are dropped; a repeated section
// continues the first one and a repeated key keeps its first value.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vexlo {

class IniFile {
public:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    // Replaces the content with the parsed text (LF or CR LF line ends).
    void parse(std::string_view text);
    // Reads a whole file; a missing or unreadable file leaves the content empty and returns false.
    bool load(const std::filesystem::path& path);

    // The text of the file: "[name]" lines, "key=value" lines, a blank line between sections.
    std::string text() const;
    // Writes text() through path + ".tmp" with the given mode; false leaves the old file as it was.
    bool save(const std::filesystem::path& path, unsigned mode = 0644) const;

    void clear();
    bool empty() const { return sections_.empty(); }

    const std::vector<Section>& sections() const { return sections_; }
    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    // The value after "=", or nothing when the key is absent.
    std::optional<std::string_view> value(std::string_view section, std::string_view key) const;

    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal integer (blanks around it allowed); anything else gives def.
    int readInt(std::string_view section, std::string_view key, int def) const;
    // Read as an integer: non-zero is true; anything that is not a number gives def.
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    // Sets a value, appending the section and key when new. CR and LF in the
    // value become blanks so one value stays one line.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInt(std::string_view section, std::string_view key, long long value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    void eraseKey(std::string_view section, std::string_view key);
    void eraseSection(std::string_view section);

private:
    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    Section& sectionFor(std::string_view name);
    void reindex();

    std::vector<Section> sections_;
    // lower-case section name -> index; lower-case "section\nkey" -> entry index
    std::unordered_map<std::string, std::size_t> sectionIndex_;
    std::unordered_map<std::string, std::size_t> keyIndex_;
};

}  // namespace vexlo
