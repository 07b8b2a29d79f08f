#pragma once
// The values of one yEnc article's keyword lines, as texts.
#include <string>

namespace vexlo {

struct Yencres {
    std::string line;     // "line=" on =ybegin
    std::string size;     // "size=" on =ybegin
    std::string endsize;  // "size=" on =yend
    std::string name;     // "name=" on =ybegin, trimmed
    std::string begin;    // "begin=" on =ypart
    std::string end;      // "end=" on =ypart, trimmed
    std::string part;     // "part=" on =ybegin
    std::string total;    // "total=" on =ybegin
    std::string crc32;    // " crc32=" on =yend, normalised
    std::string pcrc32;   // "pcrc32=" on =yend, normalised
    std::string calccrc;  // CRC-32 of the decoded bytes, 8 upper-case hex digits
    bool multipart = false;

    void clear() { *this = Yencres{}; }
};

}  // namespace vexlo
