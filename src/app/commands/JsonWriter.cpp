/*
 * Builds JSON text by string concatenation. jsonString turns arbitrary bytes into a quoted
 * literal. JsonObject appends "name":value pairs to a buffer that starts as "{" and gets its
 * closing brace only in text(), so text() can be called at any point. jsonRows joins finished
 * object texts into an array. Key names are written as given, without escaping.
 */
#include "app/commands/JsonWriter.h"

#include <cstdio>

namespace vexlo {

namespace {
// Length of a valid UTF-8 sequence starting at s[i], or 0.
std::size_t utf8Length(const std::string& s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Classifies the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx
    // gives 4. A continuation byte or 0xF8 and above gives 0. For example, 0xC3 >> 5 == 6, so it
    // gives 2.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the string counts as invalid.
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return 0;
    return n;
}
}  // namespace

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
        } else {
            const std::size_t n = utf8Length(s, i);
            if (n == 0) {
                // These three bytes are U+FFFD in UTF-8. Only one input byte is consumed, so the
                // bytes after it are checked again. For example, "\xC3A" becomes U+FFFD followed
                // by A.
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s, i, n);
                i += n;
            }
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::key(const char* name) {
    // A body of just "{" means no field has been written yet; any longer body needs a comma before
    // the next key.
    if (body_.size() > 1) body_ += ',';
    body_ += '"';
    body_ += name;
    body_ += "\":";
    return *this;
}

JsonObject& JsonObject::field(const char* name, const std::string& value) {
    key(name).body_ += jsonString(value);
    return *this;
}

JsonObject& JsonObject::field(const char* name, std::int64_t value) {
    key(name).body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::flag(const char* name, bool value) {
    key(name).body_ += value ? "true" : "false";
    return *this;
}

// The text is inserted unchecked; the caller must pass valid JSON.
JsonObject& JsonObject::raw(const char* name, const std::string& json) {
    key(name).body_ += json;
    return *this;
}

std::string jsonRows(const std::vector<std::string>& objects) {
    if (objects.empty()) return "[]\n";
    std::string out = "[";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Every object goes on its own line after one space. Two rows give "[\n {a},\n {b}\n]\n".
        out += i ? ",\n " : "\n ";
        out += objects[i];
    }
    return out + "\n]\n";
}

}  // namespace vexlo
