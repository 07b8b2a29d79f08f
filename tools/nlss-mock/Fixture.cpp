/*
 * Reads a fixture text file into result lines and an id map, and builds the reply for a decoded
 * request from them. load decodes escapes on each line before sorting it by prefix: msg= and
 * unprefixed lines go to searchLines in file order, and ids= lines append to the map entry named
 * by their first field. answer joins searchLines with CR for req=search, and for req=getids it
 * looks up each listed entry in that map.
 */
#include "Fixture.h"

#include <fstream>
#include <sstream>

namespace nlssmock {

namespace {

// Decodes only \t and \xNN, and copies any other backslash as is. A \x is decoded only when two
// hex digits follow it, so "a\x41b" gives three characters with i stepped past the digits. Non-hex
// digits make std::stoi throw.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 't') {
            out += '\t';
            ++i;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Always returns at least one field. An empty input gives one empty string, and "a\t\tb" gives
// "a", "", "b", so adjacent separators keep an empty field between them.
std::vector<std::string> splitOn(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

}  // namespace

bool Fixture::load(const std::string& path, Fixture& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::string text = unescape(line);
        if (text.rfind("msg=", 0) == 0) {
            out.searchLines.push_back(text.substr(4));
        } else if (text.rfind("ids=", 0) == 0) {
            std::vector<std::string> f = splitOn(text.substr(4), '\t');
            // f[0] always exists because splitOn never returns an empty vector. operator[] creates
            // the entry, so an ids= line with no ids still makes the result known, and repeated
            // lines for one id append to it.
            std::vector<std::string>& list = out.ids[f[0]];
            // "-" is stored as an empty string, which answer pads into an all-zero record.
            for (std::size_t i = 1; i < f.size(); ++i) list.push_back(f[i] == "-" ? std::string() : f[i]);
        } else {
            out.searchLines.push_back(text);
        }
    }
    return true;
}

std::string Fixture::answer(const std::string& request) const {
    // A trailing CR leaves an empty last field, which nothing below reads.
    const std::vector<std::string> lines = splitOn(request, '\r');
    if (lines.empty()) return {};
    std::string reply;
    if (lines[0] == "req=search") {
        for (const auto& l : searchLines) reply += l + "\r";
        return reply;
    }
    // A getids request needs its second line to start with crcs=; its entries are '|'-separated
    // and only the part before each ',' is used as the key.
    if (lines[0] != "req=getids" || lines.size() < 2 || lines[1].rfind("crcs=", 0) != 0) return {};
    for (const std::string& entry : splitOn(lines[1].substr(5), '|')) {
        const std::vector<std::string> f = splitOn(entry, ',');
        auto it = ids.find(f[0]);
        if (it == ids.end()) continue;
        // Entries whose key is not in ids are skipped without any output.
        reply += "res2=" + f[0] + "\t";
        for (const std::string& id : it->second) {
            // Each id becomes a fixed 100-byte record: longer ids are cut, and shorter or empty
            // ones are padded with zero bytes.
            std::string record = id.substr(0, 100);
            record.resize(100, '\0');
            reply += record;
        }
        reply += "\r";
    }
    return reply;
}

}  // namespace nlssmock
