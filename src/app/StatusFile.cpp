/*
 * Writes the status XML into the data folder and reads a connect command back from the same file.
 * build produces the whole document, write replaces the file atomically with it, and readCommand
 * loads the file and passes it to parseConnect.
 */
#include "app/StatusFile.h"

#include "base/BinaryFile.h"

namespace vexlo {

// Lines end in CRLF. Panel texts are inserted as they are, except FreeSpace, where "Free: 12.5GB"
// becomes "12.5GB".
std::string StatusFile::build(const StatusPanels& p, bool connected) {
    std::string s;
    s += "<?xml version = \"1.0\" encoding = \"utf-8\"?>\r\n";
    s += "<vexlo>\r\n";
    s += "  <title>vexlo status</title>\r\n";
    s += "  <description>Stats from vexlo</description>\r\n";
    s += "  <limit>" + p.limit + "</limit>\r\n";
    s += "  <CurrentSpeed>" + p.speed + "</CurrentSpeed>\r\n";
    s += "  <QueueSize>" + p.queueSize + "</QueueSize>\r\n";
    s += "  <ETA>" + p.eta + "</ETA>\r\n";
    s += "  <FreeSpace>" + stripFreePrefix(p.freeSpace) + "</FreeSpace>\r\n";
    s += connected ? "  <connect>true</connect>\r\n" : "  <connect>false</connect>\r\n";
    s += "</vexlo>\r\n";
    return s;
}

// Without a closing tag, the value runs to the end of the text. No blanks are trimmed, so
// "<connect> true</connect>" gives nothing.
std::optional<bool> StatusFile::parseConnect(const std::string& text) {
    static const std::string open = "<connect>", close = "</connect>";
    const auto a = text.find(open);
    if (a == std::string::npos) return std::nullopt;
    const auto start = a + open.size();
    const auto b = text.find(close, start);
    const std::string value = text.substr(start, b == std::string::npos ? std::string::npos : b - start);
    if (value == "true") return true;
    if (value == "false") return false;
    return std::nullopt;
}

std::optional<bool> StatusFile::readCommand() const {
    std::string text;
    if (!loadFile(path_, text) || text.empty()) return std::nullopt;
    return parseConnect(text);
}

bool StatusFile::write(const StatusPanels& panels, bool connected) const {
    return saveFileAtomic(path_, build(panels, connected));
}

void StatusFile::remove() const {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace vexlo
