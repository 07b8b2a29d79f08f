/*
 * Scans a part file line by line and names its encoding from the first line that decides it. A
 * line starting "=ybegin" means yEnc, and also supplies the size and name when they are given. A
 * 76-character line with no blank means Base64. A 61-character line starting with 'M' or 'h' means
 * UUencode or XXencode. Empty lines and lines starting with "begin" are passed over, so the data
 * line after a header decides. End of file with no deciding line still returns true, with encoding
 * left Unknown.
 */
#include "codec/EncodingDetector.h"

#include <exception>

#include "base/Strings.h"
#include "codec/BufferedStreamReader.h"

namespace vexlo {

namespace {

constexpr std::size_t kDetectBuffer = 61440;

bool hasAnyOf(const std::string& s, std::string_view chars) { return s.find_first_of(chars) != std::string::npos; }

}  // namespace

bool DetectEncoding(const std::filesystem::path& partFile, std::string& encoding, std::string& fileName,
                    std::int64_t& fileSize) {
    // Outputs are reset before any read, so an early false keeps these defaults. The one exception
    // is a bad yEnc size, which returns with encoding already Yenc and fileSize still 0.
    encoding = Encoding::Unknown;
    fileName.clear();
    fileSize = 0;
    try {
        auto reader = TBufferedStreamReader::openFile(partFile, kDetectBuffer);
        if (!reader) return false;
        std::string line;
        while (reader->ReadLine(line, true) >= 0) {
            if (line.empty()) continue;
            if (startsWith(line, "=ybegin")) {
                encoding = Encoding::Yenc;
                const std::string lower = toLower(line);
                std::size_t p = lower.find("size=");
                if (p != std::string::npos) {
                    // "size=" is five characters, so the number starts at p + 5 and ends at the
                    // next blank. For example, "=ybegin line=128 size=1000 name=a.bin" gives
                    // "1000".
                    const std::string_view rest = std::string_view(line).substr(p + 5);
                    std::int64_t v = 0;
                    // A size that is no number, or a negative one, is no size.
                    if (!parseInt64(rest.substr(0, rest.find(' ')), v) || v < 0) return false;
                    fileSize = v;
                }
                p = lower.find("name=");
                // The name is cut from line rather than lower, so it keeps its case, and it runs
                // to the line end, blanks included.
                if (p != std::string::npos) fileName = line.substr(p + 5);
                return true;
            }
            // This test runs before the "begin" skip, so a 76-character "begin" line with no blank
            // also counts as Base64.
            if (line.size() == 76 && line.find(' ') == std::string::npos) {
                encoding = Encoding::Base64;
                return true;
            }
            if (startsWith(line, "begin")) continue;
            // 'M' is a UUencode count of 45 (77 - 32), so 15 groups of four plus the count
            // character make 61.
            if (line.size() == 61 && line[0] == 'M') {
                // UUencode data holds no lower-case letters, so a vowel marks the line as text.
                if (hasAnyOf(line, "aeiou")) continue;
                encoding = Encoding::Uuencode;
                return true;
            }
            // 'h' is an XXencode count of 45 (see xxCount).
            if (line.size() == 61 && line[0] == 'h') {
                // None of these four characters is in the XXencode alphabet of kXxMap.
                if (hasAnyOf(line, " /\\.")) continue;
                encoding = Encoding::Xxencode;
                return true;
            }
        }
        return true;
    } catch (const std::exception&) {
        // Read errors thrown by the reader become a plain false.
        return false;
    }
}

}  // namespace vexlo
