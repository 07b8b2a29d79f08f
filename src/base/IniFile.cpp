/*
 * Keeps sections in a vector in file order, alongside two hash maps. One maps a lower-cased
 * section name to its index, the other maps a lower-cased "section\nkey" id to the entry's index
 * within that section. parse, sectionFor and writeString add to the maps as they append. Erasing
 * shifts positions in the vectors, so reindex rebuilds both maps afterwards. Pointers and
 * references to sections go stale whenever sectionFor appends a new section.
 */
#include "base/IniFile.h"

#include "base/BinaryFile.h"
#include "base/Strings.h"

namespace vexlo {

namespace {

// For example, section "Main" and key "Path" give "main\npath".
std::string keyId(std::string_view section, std::string_view key) {
    std::string id = toLower(section);
    id += '\n';
    id += toLower(key);
    return id;
}

}  // namespace

void IniFile::clear() {
    sections_.clear();
    sectionIndex_.clear();
    keyIndex_.clear();
}

void IniFile::parse(std::string_view text) {
    clear();
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        // When the last line has no LF, eol is text.size(), so pos steps past the end and the loop
        // stops.
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view t = trim(line);
        // A ";" counts as a comment only when it is the first non-blank character.
        if (t.empty() || t.front() == ';') continue;
        if (t.front() == '[') {
            std::size_t close = t.find(']');
            if (close == std::string_view::npos) {
                current = nullptr;  // a broken header: its keys are skipped
                continue;
            }
            // A repeated header gets the existing section back, so its keys continue that section.
            current = &sectionFor(trim(t.substr(1, close - 1)));
            continue;
        }
        // The line is split at its first "=", so a value may itself contain "=".
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || current == nullptr) continue;
        std::string_view key = trim(line.substr(0, eq));
        if (key.empty()) continue;
        std::string id = keyId(current->name, key);
        // A key already seen in this section, in any case, is skipped, so the first value wins.
        if (keyIndex_.count(id)) continue;
        keyIndex_.emplace(std::move(id), current->entries.size());
        current->entries.push_back({std::string(key), std::string(trim(line.substr(eq + 1)))});
    }
}

bool IniFile::load(const std::filesystem::path& path) {
    std::string data;
    if (!loadFile(path, data)) {
        // Clearing here means a failed load never leaves earlier content behind.
        clear();
        return false;
    }
    parse(data);
    return true;
}

std::string IniFile::text() const {
    std::string out;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        // The separator comes only between sections, so the text neither starts nor ends with a
        // blank line; an empty section still writes its header.
        if (i > 0) out += '\n';
        out += '[';
        out += sections_[i].name;
        out += "]\n";
        for (const auto& e : sections_[i].entries) {
            out += e.key;
            out += '=';
            out += e.value;
            out += '\n';
        }
    }
    return out;
}

bool IniFile::save(const std::filesystem::path& path, unsigned mode) const {
    return saveFileAtomic(path, text(), mode);
}

IniFile::Section* IniFile::findSection(std::string_view name) {
    auto it = sectionIndex_.find(toLower(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    auto it = sectionIndex_.find(toLower(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section& IniFile::sectionFor(std::string_view name) {
    if (Section* s = findSection(name)) return *s;
    sectionIndex_.emplace(toLower(name), sections_.size());
    // The new section keeps the caller's spelling; later lookups in any case find it through the
    // lower-cased index.
    sections_.push_back({std::string(name), {}});
    return sections_.back();
}

bool IniFile::hasSection(std::string_view section) const { return findSection(section) != nullptr; }

bool IniFile::hasKey(std::string_view section, std::string_view key) const {
    return keyIndex_.count(keyId(section, key)) != 0;
}

std::optional<std::string_view> IniFile::value(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s) return std::nullopt;
    // The key id holds only an entry index, and that index is meaningful only inside the section
    // found above.
    auto it = keyIndex_.find(keyId(section, key));
    if (it == keyIndex_.end()) return std::nullopt;
    return std::string_view(s->entries[it->second].value);
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = value(section, key);
    return std::string(v ? *v : def);
}

int IniFile::readInt(std::string_view section, std::string_view key, int def) const {
    auto v = value(section, key);
    return v ? toIntDef(*v, def) : def;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    // def is passed as 1 or 0, so text that is not a number gives def back unchanged.
    return readInt(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    std::string v(value);
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    Section& s = sectionFor(section);
    // Builds the id from the stored section name, so it matches the id parse stored whatever case
    // the caller used.
    std::string id = keyId(s.name, key);
    auto it = keyIndex_.find(id);
    if (it != keyIndex_.end()) {
        // An existing key keeps its first spelling; only its value is replaced.
        s.entries[it->second].value = std::move(v);
        return;
    }
    keyIndex_.emplace(std::move(id), s.entries.size());
    s.entries.push_back({std::string(key), std::move(v)});
}

void IniFile::writeInt(std::string_view section, std::string_view key, long long value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseKey(std::string_view section, std::string_view key) {
    Section* s = findSection(section);
    if (!s) return;
    auto it = keyIndex_.find(keyId(section, key));
    if (it == keyIndex_.end()) return;
    s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    // Removing the entry shifts the ones after it down by one, so every index is rebuilt; this
    // costs time in proportion to all the keys.
    reindex();
}

void IniFile::eraseSection(std::string_view section) {
    auto it = sectionIndex_.find(toLower(section));
    if (it == sectionIndex_.end()) return;
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex();
}

// Called after any erase, so that both maps again match the positions in sections_.
void IniFile::reindex() {
    sectionIndex_.clear();
    keyIndex_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        sectionIndex_.emplace(toLower(sections_[i].name), i);
        for (std::size_t k = 0; k < sections_[i].entries.size(); ++k)
            keyIndex_.emplace(keyId(sections_[i].name, sections_[i].entries[k].key), k);
    }
}

}  // namespace vexlo
