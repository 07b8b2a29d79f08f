#pragma once
// A tolerant, non-validating XML scanner over a document held in memory.
// It yields start tags with their attributes, end tags and text content with
// the name of the enclosing element, and decodes the five predefined entities
// and numeric character references. It never reads a DTD, never defines or
// expands other entities and never touches the network or the file system.
// Views it returns point into the document or into its own buffers and stay
// valid until the next call of next().
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vexlo {

class XmlScanner {
public:
    enum class Part { StartTag, EmptyTag, EndTag, Content, CData, Comment, Pi, Dtd, End };

    XmlScanner() = default;
    explicit XmlScanner(std::string_view doc) { reset(doc); }
    void reset(std::string_view doc);

    // Moves to the next part; Part::End at the end of the document.
    Part next();
    Part part() const { return part_; }
    // Tag name; for Content and CData the name of the enclosing element ("" at top level).
    std::string_view name() const { return name_; }

    std::size_t attributeCount() const { return attrs_.size(); }
    std::string_view attributeName(std::size_t i) const { return attrs_[i].name; }
    // Decoded value of attribute i.
    std::string_view attributeValue(std::size_t i);
    // Decoded value of the first attribute of that name (exact case); empty when absent.
    std::string_view attribute(std::string_view name);
    bool hasAttribute(std::string_view name) const;

    // Decoded text of Content; the raw text of CData, Comment, Pi and Dtd.
    std::string_view content();
    std::string_view rawContent() const { return raw_; }
    std::size_t position() const { return pos_; }

private:
    struct Attr {
        std::string_view name;
        std::string_view raw;
        bool decoded = false;
    };
    Part scanMarkup();
    Part scanTag();
    void popTo(std::string_view name);

    std::string_view doc_;
    std::size_t pos_ = 0;
    Part part_ = Part::End;
    std::string_view name_, raw_;
    std::vector<Attr> attrs_;
    std::vector<std::string> attrBuf_;
    std::string contentBuf_;
    std::vector<std::string_view> open_;
    std::unordered_map<std::string_view, std::size_t> openCount_;  // open elements per name
};

// Appends raw with the five entities and numeric references decoded to out
// (as UTF-8); any other reference is kept as it stands.
void xmlDecode(std::string_view raw, std::string& out);

}  // namespace vexlo
