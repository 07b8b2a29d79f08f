/*
 * Builds an NZB document in memory from the article store and writes it to disk atomically. Files
 * and articles are walked together. One cursor moves through the article list, and each file takes
 * the consecutive run of articles whose file index matches its own. Each segment's byte count is
 * the size of the encoded yEnc body, so every article's data is read and encoded here. The text
 * goes to a temporary file that is then renamed over the target.
 */
#include "NzbWriter.h"

#include <cstdio>
#include <filesystem>

#include "YencEncoder.h"

namespace vexlo::nserv {

// Replaces the five XML special characters with their entities; all other bytes, non-ASCII
// included, pass unchanged. For example, a&b becomes a&amp;b.
std::string NzbWriter::xmlEscape(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '"': r += "&quot;"; break;
            case '&': r += "&amp;"; break;
            case '\'': r += "&apos;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            default: r += c;
        }
    }
    return r;
}

bool NzbWriter::write(const std::string& path, const ArticleStore& store, const NservOptions& opt, std::string& error) {
    std::string doc;
    doc += "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n";
    doc += "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.0//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.0.dtd\">\r\n";
    doc += "<!-- created by vexlo-nserv -->\r\n";
    doc += "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\r\n\r\n";
    std::string raw, body;
    std::size_t next = 0;
    const auto& articles = store.articles();
    for (std::size_t fi = 0; fi < store.files().size(); ++fi) {
        const ServedFile& f = store.files()[fi];
        // The subject takes the common yEnc form with the part count, e.g. "a.bin" yEnc (1/3) for
        // a file split into three articles.
        const std::string subject = "\"" + f.name + "\" yEnc (1/" + std::to_string(f.parts) + ")";
        doc += "\t<file poster=\"" + xmlEscape(opt.poster) + "\" date=\"" + std::to_string(f.mtime) + "\" subject=\"" +
               xmlEscape(subject) + "\">\r\n";
        doc += "\t\t<groups>\r\n\t\t\t<group>" + xmlEscape(opt.group) + "</group>\r\n\t\t</groups>\r\n";
        doc += "\t\t<segments>\r\n";
        // next carries over from one file to the next, so this loop takes only the articles whose
        // file index equals fi and stops at the first article of the following file.
        for (; next < articles.size() && articles[next].file == static_cast<int>(fi); ++next) {
            const Article& a = articles[next];
            if (!store.readData(a, raw)) {
                error = "cannot read " + f.path;
                return false;
            }
            body.clear();
            // Encoding with opt.lineLength makes the listed size that of the encoded body, not of
            // the raw data.
            YencEncoder::appendBody(f, a, raw, opt.lineLength, body);
            doc += "\t\t\t<segment bytes=\"" + std::to_string(body.size()) + "\" number=\"" + std::to_string(a.part) + "\">" +
                   xmlEscape(a.messageId) + "</segment>\r\n";
        }
        doc += "\t\t</segments>\r\n\t</file>\r\n\r\n";
    }
    doc += "</nzb>\r\n";

    // A failed write removes the temp file and leaves any existing target untouched; the rename
    // makes the new file appear whole.
    const std::string tmp = path + ".tmp";
    FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
        error = "cannot create " + tmp;
        return false;
    }
    const bool ok = std::fwrite(doc.data(), 1, doc.size(), out) == doc.size();
    if (std::fclose(out) != 0 || !ok) {
        error = "cannot write " + tmp;
        std::remove(tmp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        error = "cannot rename " + tmp + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace vexlo::nserv
