#pragma once
// Brings an XML document to UTF-8: strips a UTF-8 byte-order mark, converts
// UTF-16 (by its mark) and documents whose declaration names another encoding.
#include <string>
#include <string_view>

namespace vexlo {

// The encoding named by the document's <?xml ... encoding="..."?> declaration, or "".
std::string xmlDeclaredEncoding(std::string_view doc);

// Converts doc in place to UTF-8. Returns false with *error set when the
// encoding is unknown (the document is then left as it was).
bool xmlToUtf8(std::string& doc, std::string* error = nullptr);

// Converts text from the named character set to UTF-8; bytes that do not
// convert become '?'. False when the character set is unknown.
bool convertToUtf8(std::string_view text, std::string_view charset, std::string& out);

}  // namespace vexlo
