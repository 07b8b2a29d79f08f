/*
 * Brings XML text to UTF-8. xmlToUtf8 checks the byte-order mark first, then the encoding named in
 * the declaration, and only for other encodings passes the document through convertToUtf8, which
 * wraps iconv. A UTF-8 mark is only stripped; UTF-16 is converted by its mark without reading the
 * declaration.
 */
#include "base/XmlEncoding.h"

#include <iconv.h>

#include <cerrno>

#include "base/Strings.h"

namespace vexlo {

std::string xmlDeclaredEncoding(std::string_view doc) {
    // Text without an XML declaration names no encoding.
    if (doc.compare(0, 5, "<?xml") != 0) return {};
    const std::size_t end = doc.find("?>");
    // With no "?>" the search for "encoding" covers at most the first 200 bytes.
    const std::string_view decl = doc.substr(0, end == std::string_view::npos ? std::min<std::size_t>(doc.size(), 200) : end);
    const std::size_t e = decl.find("encoding");
    if (e == std::string_view::npos) return {};
    // Eight is the length of "encoding".
    std::size_t i = e + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=' || decl[i] == '\t')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
    const char q = decl[i++];
    const std::size_t close = decl.find(q, i);
    if (close == std::string_view::npos) return {};
    return std::string(decl.substr(i, close - i));
}

bool convertToUtf8(std::string_view text, std::string_view charset, std::string& out) {
    // Only plain character-set names reach iconv (no "//" options).
    if (charset.empty() || charset.size() > 40) return false;
    for (char c : charset) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                        c == '.' || c == ':';
        if (!ok) return false;
    }
    iconv_t cd = iconv_open("UTF-8", std::string(charset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    // Starts with twice the input plus 16 bytes; the loop grows the buffer as needed.
    out.resize(text.size() * 2 + 16);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* o = out.data() + used;
        std::size_t outLeft = out.size() - used;
        // iconv moves in, inLeft, o and outLeft past what it handled, so used is read back from
        // outLeft after every call.
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        used = out.size() - outLeft;
        if (r != static_cast<std::size_t>(-1)) break;
        // The output ran out: the buffer doubles and the next turn continues at in and used.
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // Invalid or incomplete sequence: mark it and step over one byte.
            if (out.size() - used < 1) out.resize(out.size() + 16);
            out[used++] = '?';
            ++in;
            --inLeft;
        }
    }
    // The result is shrunk to the bytes actually written.
    iconv_close(cd);
    out.resize(used);
    return true;
}

bool xmlToUtf8(std::string& doc, std::string* error) {
    auto starts = [&](const char* bom, std::size_t n) { return doc.size() >= n && doc.compare(0, n, bom, n) == 0; };
    std::string out;
    // A UTF-8 mark wins over any declared encoding.
    if (starts("\xEF\xBB\xBF", 3)) {
        doc.erase(0, 3);
        return true;
    }
    if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
        // FF FE marks little-endian UTF-16, FE FF big-endian; the mark itself is not converted.
        const char* cs = doc[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
        convertToUtf8(std::string_view(doc).substr(2), cs, out);
        doc.swap(out);
        return true;
    }
    const std::string enc = toLower(xmlDeclaredEncoding(doc));
    // These names need no conversion, and neither does a document that names no encoding.
    if (enc.empty() || enc == "utf-8" || enc == "utf8" || enc == "us-ascii" || enc == "ascii") return true;
    if (!convertToUtf8(doc, enc, out)) {
        if (error) *error = "Unknown encoding \"" + enc + "\"";
        return false;
    }
    doc.swap(out);
    return true;
}

}  // namespace vexlo
