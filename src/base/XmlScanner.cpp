/*
 * Scans XML in memory, one part per next() call. A '<' sends next() to scanMarkup, which takes
 * comments, CDATA, declarations and processing instructions itself and hands tags to scanTag;
 * anything else is gathered as text. scanTag keeps a stack of open element names with a per-name
 * count, so popTo can ignore end tags with no open match, and text parts take their element name
 * from the top of that stack. Attribute values and text are decoded on request through xmlDecode
 * into buffers the scanner owns.
 */
#include "base/XmlScanner.h"

#include <cstring>

#include "base/Utf8.h"

namespace vexlo {

namespace {

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes 0x80 and above count as name starts, so UTF-8 names pass; digits do not, so "<1" is
    // text.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}
// '=' ends a name, so in a=b the attribute name is "a".
inline bool endsName(char c) { return isSpace(c) || c == '>' || c == '/' || c == '='; }


// Decodes the reference between '&' and ';'; false when it is not one we know.
bool decodeReference(std::string_view ref, std::string& out) {
    // The comma expression appends the character and then returns true.
    if (ref == "lt") return out += '<', true;
    if (ref == "gt") return out += '>', true;
    if (ref == "amp") return out += '&', true;
    if (ref == "quot") return out += '"', true;
    if (ref == "apos") return out += '\'', true;
    if (ref.size() < 2 || ref[0] != '#') return false;
    unsigned long cp = 0;
    const bool hex = ref[1] == 'x' || ref[1] == 'X';
    const std::size_t start = hex ? 2 : 1;
    // At most eight digits keeps cp far inside unsigned long; "#x" with no digits is refused.
    if (start >= ref.size() || ref.size() - start > 8) return false;
    for (std::size_t i = start; i < ref.size(); ++i) {
        const char c = ref[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        cp = cp * (hex ? 16 : 10) + d;
    }
    // Zero, values above U+10FFFF and UTF-16 surrogates are refused, so xmlDecode keeps such a
    // reference as literal text.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    appendUtf8(out, static_cast<std::uint32_t>(cp));
    return true;
}

}  // namespace

void xmlDecode(std::string_view raw, std::string& out) {
    std::size_t i = 0;
    while (i < raw.size()) {
        // memchr jumps over runs with no reference, which are appended whole.
        const void* amp = std::memchr(raw.data() + i, '&', raw.size() - i);
        if (!amp) {
            out.append(raw.substr(i));
            return;
        }
        const std::size_t a = static_cast<std::size_t>(static_cast<const char*>(amp) - raw.data());
        out.append(raw.substr(i, a - i));
        // References are short; look for ';' only a few bytes ahead.
        const std::size_t limit = std::min(raw.size(), a + 12);
        std::size_t semi = a + 1;
        while (semi < limit && raw[semi] != ';' && raw[semi] != '&') ++semi;
        if (semi < limit && raw[semi] == ';' && decodeReference(raw.substr(a + 1, semi - a - 1), out)) {
            i = semi + 1;
        } else {
            // An unknown reference keeps its '&' and scanning resumes just after it, so "&nbsp;"
            // stays as written.
            out += '&';
            i = a + 1;
        }
    }
}

// Views into doc are kept, so doc must outlive every use of the scanner and its results.
void XmlScanner::reset(std::string_view doc) {
    doc_ = doc;
    pos_ = 0;
    part_ = Part::End;
    name_ = raw_ = {};
    attrs_.clear();
    open_.clear();
    openCount_.clear();
}

XmlScanner::Part XmlScanner::next() {
    // attrs_ is cleared, so each attribute's decoded flag starts afresh for every part; attrBuf_
    // keeps its strings for reuse.
    attrs_.clear();
    raw_ = {};
    // Once at the end, every further call returns End again.
    if (pos_ >= doc_.size()) return part_ = Part::End;
    if (doc_[pos_] == '<') {
        const Part p = scanMarkup();
        // Content from scanMarkup means this '<' starts no markup, e.g. "< 3", so it is read as
        // text below.
        if (p != Part::Content) return part_ = p;
    }
    // Text up to the next '<' that starts markup.
    const std::size_t start = pos_;
    // Starting one past pos_ keeps the '<' that failed as markup inside this text.
    std::size_t i = pos_ + 1;
    for (;;) {
        const void* lt = i < doc_.size() ? std::memchr(doc_.data() + i, '<', doc_.size() - i) : nullptr;
        if (!lt) {
            i = doc_.size();
            break;
        }
        i = static_cast<std::size_t>(static_cast<const char*>(lt) - doc_.data());
        if (i + 1 < doc_.size()) {
            const char c = doc_[i + 1];
            // Only '<' followed by '/', '!', '?' or a name start ends the text, so "a < b" stays
            // one part.
            if (c == '/' || c == '!' || c == '?' || isNameStart(c)) break;
        }
        ++i;
    }
    raw_ = doc_.substr(start, i - start);
    pos_ = i;
    name_ = open_.empty() ? std::string_view() : open_.back();
    return part_ = Part::Content;
}

XmlScanner::Part XmlScanner::scanMarkup() {
    const std::string_view rest = doc_.substr(pos_);
    // Takes the text between the opener and end as raw_; with no end the rest of the document is
    // taken and pos_ moves to its end.
    auto until = [&](std::size_t from, std::string_view end, Part p) {
        const std::size_t e = rest.find(end, from);
        const std::size_t stop = e == std::string_view::npos ? rest.size() : e;
        raw_ = rest.substr(from, stop - from);
        pos_ += e == std::string_view::npos ? rest.size() : e + end.size();
        name_ = open_.empty() ? std::string_view() : open_.back();
        return p;
    };
    // A '<' that is the last byte of the document is text.
    if (rest.size() < 2) return Part::Content;
    const char c = rest[1];
    if (c == '!') {
        if (rest.compare(0, 4, "<!--") == 0) return until(4, "-->", Part::Comment);
        if (rest.compare(0, 9, "<![CDATA[") == 0) return until(9, "]]>", Part::CData);
        // Declarations (DOCTYPE with its internal subset): skipped as a whole, never interpreted.
        std::size_t i = 2;
        int depth = 0;
        char quote = 0;
        for (; i < rest.size(); ++i) {
            const char ch = rest[i];
            if (quote) {
                if (ch == quote) quote = 0;
            } else if (ch == '"' || ch == '\'') {
                quote = ch;
            } else if (ch == '[') {
                ++depth;
            } else if (ch == ']') {
                if (depth > 0) --depth;
            } else if (ch == '>' && depth == 0) {
                break;
            }
        }
        // raw_ excludes "<!" and the closing '>'.
        raw_ = rest.substr(2, std::min(i, rest.size()) - 2);
        // i + 1 steps over the '>'; an unterminated declaration runs to the end of the document.
        pos_ += std::min(i + 1, rest.size());
        name_ = {};
        return Part::Dtd;
    }
    if (c == '?') return until(2, "?>", Part::Pi);
    if (c == '/' || isNameStart(c)) return scanTag();
    return Part::Content;
}

XmlScanner::Part XmlScanner::scanTag() {
    const std::size_t n = doc_.size();
    // pos_ + 1 is in range because scanMarkup only calls this with at least two bytes left.
    const bool end = doc_[pos_ + 1] == '/';
    std::size_t i = pos_ + (end ? 2 : 1);
    const std::size_t nameStart = i;
    while (i < n && !endsName(doc_[i])) ++i;
    name_ = doc_.substr(nameStart, i - nameStart);
    if (end) {
        // Whatever lies between the end-tag name and '>' is skipped unread.
        const void* gt = i < n ? std::memchr(doc_.data() + i, '>', n - i) : nullptr;
        pos_ = gt ? static_cast<std::size_t>(static_cast<const char*>(gt) - doc_.data()) + 1 : n;
        popTo(name_);
        return Part::EndTag;
    }
    bool empty = false;
    for (;;) {
        while (i < n && isSpace(doc_[i])) ++i;
        if (i >= n) break;
        const char ch = doc_[i];
        if (ch == '>') {
            ++i;
            break;
        }
        if (ch == '/') {
            // A '/' not followed by '>' is stepped over and scanning goes on.
            ++i;
            if (i < n && doc_[i] == '>') {
                empty = true;
                ++i;
                break;
            }
            continue;
        }
        const std::size_t an = i;
        while (i < n && !endsName(doc_[i])) ++i;
        Attr a;
        a.name = doc_.substr(an, i - an);
        while (i < n && isSpace(doc_[i])) ++i;
        // With '=' the value is quoted or runs to a blank or '>'; without it the attribute keeps
        // an empty raw value, e.g. a bare "checked".
        if (i < n && doc_[i] == '=') {
            ++i;
            while (i < n && isSpace(doc_[i])) ++i;
            if (i < n && (doc_[i] == '"' || doc_[i] == '\'')) {
                const char q = doc_[i++];
                // An unclosed quote takes the rest of the document as the value.
                const void* close = std::memchr(doc_.data() + i, q, n - i);
                const std::size_t e = close ? static_cast<std::size_t>(static_cast<const char*>(close) - doc_.data()) : n;
                a.raw = doc_.substr(i, e - i);
                i = close ? e + 1 : n;
            } else {
                const std::size_t vs = i;
                while (i < n && !isSpace(doc_[i]) && doc_[i] != '>') ++i;
                a.raw = doc_.substr(vs, i - vs);
            }
        } else if (a.name.empty()) {
            // A name of zero length means i did not move, so without this step the loop would
            // never end.
            ++i;  // a stray '=' or similar: step over it
            continue;
        }
        attrs_.push_back(a);
    }
    pos_ = i;
    // Only StartTag is pushed; an EmptyTag opens nothing and gets no EndTag.
    if (!empty) {
        open_.push_back(name_);
        // Keys are views into the document, so they stay valid as long as open_ entries do.
        ++openCount_[name_];
    }
    return empty ? Part::EmptyTag : Part::StartTag;
}

void XmlScanner::popTo(std::string_view name) {
    // An end tag with no open element of its name changes nothing, at no cost; otherwise
    // every element popped was pushed once, so a document costs linear time in all.
    const auto it = openCount_.find(name);
    // A count of zero means no element of this name is open, so the stack is left untouched.
    if (it == openCount_.end() || it->second == 0) return;
    while (!open_.empty()) {
        const std::string_view top = open_.back();
        open_.pop_back();
        // Elements popped on the way are closed implicitly: in <a><b></a> the end tag pops both b
        // and a.
        --openCount_[top];
        if (top == name) return;
    }
}

std::string_view XmlScanner::attributeValue(std::size_t i) {
    Attr& a = attrs_[i];
    // Without '&' the raw view is already the value and nothing is copied.
    if (a.raw.find('&') == std::string_view::npos) return a.raw;
    // attrBuf_ is indexed like attrs_; it grows to fit but never shrinks.
    if (attrBuf_.size() <= i) attrBuf_.resize(i + 1);
    // The decoded flag lets repeated calls within one part reuse the decoded string.
    if (!a.decoded) {
        attrBuf_[i].clear();
        xmlDecode(a.raw, attrBuf_[i]);
        a.decoded = true;
    }
    return attrBuf_[i];
}

std::string_view XmlScanner::attribute(std::string_view name) {
    for (std::size_t i = 0; i < attrs_.size(); ++i)
        if (attrs_[i].name == name) return attributeValue(i);
    return {};
}

bool XmlScanner::hasAttribute(std::string_view name) const {
    for (const Attr& a : attrs_)
        if (a.name == name) return true;
    return false;
}

std::string_view XmlScanner::content() {
    // Only Content is decoded; other parts and text with no '&' return the raw view.
    if (part_ != Part::Content || raw_.find('&') == std::string_view::npos) return raw_;
    contentBuf_.clear();
    xmlDecode(raw_, contentBuf_);
    return contentBuf_;
}

}  // namespace vexlo
