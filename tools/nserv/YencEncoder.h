#pragma once
// yEnc encoding of one article body as NNTP data lines (dot-stuffed, CRLF).
#include <cstdint>
#include <string>

#include "ArticleStore.h"

namespace vexlo::nserv {

class YencEncoder {
public:
    // Appends the encoded data lines of raw bytes; a line starting with "." gets a second ".".
    static void encodeLines(const unsigned char* data, std::size_t n, int lineLength, std::string& out);
    // Appends the whole body of an article: =ybegin, =ypart, data lines, =yend.
    static void appendBody(const ServedFile& file, const Article& a, const std::string& raw, int lineLength, std::string& out);
};

}  // namespace vexlo::nserv
