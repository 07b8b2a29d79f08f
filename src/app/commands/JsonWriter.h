#pragma once
// JSON for the command line's printers: string literals, one object's fields
// in order, and the rows of a search as an array with one object a line.
#include <cstdint>
#include <string>
#include <vector>

namespace vexlo {

// A JSON string literal for arbitrary bytes (invalid UTF-8 bytes become U+FFFD).
std::string jsonString(const std::string& s);

class JsonObject {
public:
    JsonObject& field(const char* name, const std::string& value);
    JsonObject& field(const char* name, const char* value) { return field(name, std::string(value)); }
    JsonObject& field(const char* name, std::int64_t value);
    JsonObject& field(const char* name, int value) { return field(name, static_cast<std::int64_t>(value)); }
    JsonObject& flag(const char* name, bool value);
    // A value already in JSON (a number with its own format, an array, an object).
    JsonObject& raw(const char* name, const std::string& json);
    std::string text() const { return body_ + "}"; }

private:
    JsonObject& key(const char* name);
    std::string body_ = "{";
};

// "[\n {...},\n {...}\n]\n", or "[]\n" for no rows.
std::string jsonRows(const std::vector<std::string>& objects);

}  // namespace vexlo
