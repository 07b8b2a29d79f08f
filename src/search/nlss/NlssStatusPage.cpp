/*
 * Extracts the "Indexing turn-around" table of the NL SS status page as plain text lines, and
 * fetches that page over HTTP to emit the text with a success flag.
 */
#include "search/nlss/NlssStatusPage.h"


#include "base/Strings.h"

namespace vexlo {

std::string nlssStatusPageText(std::string_view html) {
    const std::size_t start = html.find("Indexing turn-around");
    if (start == std::string_view::npos) return {};
    const std::size_t end = html.find("</table>", start);
    // With no closing table the text runs to the end of the page. For example,
    // "<tr><td>A</td></tr>" becomes "A" plus a line break.
    std::string t(html.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    t = replaceAll(t, "<tr><td colspan=2><hr></td></tr>", "");
    t = replaceAll(t, "&nbsp;", "");
    t = replaceAll(t, "\r\n", "");
    t = replaceAll(t, "\t", "");
    t = replaceAll(t, "</tr>", "\n");
    t = replaceAll(t, "  ", " ");
    t = replaceAll(t, "  ", " ");
    std::string out;
    bool inTag = false;
    // A '>' outside any tag is kept as text; only text between '<' and the next '>' is dropped.
    for (char c : t) {
        if (c == '<') inTag = true;
        else if (c == '>' && inTag) inTag = false;
        else if (!inTag) out += c;
    }
    return out;
}

NlssStatusPage::NlssStatusPage(QObject* parent) : QObject(parent) {
    // A status page is a few kilobytes; a megabyte is plenty.
    http_.setMaxBody(1 << 20);
    connect(&http_, &HttpFetcher::finished, this, [this](const HttpResult& r) {
        if (r.ok()) emit done(QString::fromStdString(nlssStatusPageText(r.body.toStdString())), true);
        else emit done(r.error.isEmpty() ? QStringLiteral("HTTP status %1").arg(r.status) : r.error, false);
    });
}

bool NlssStatusPage::fetch(const QString& url, int deadlineMs) {
    if (busy()) return false;
    http_.setDeadline(deadlineMs);
    return http_.start(HttpRequest{.url = QUrl(url)});
}

}  // namespace vexlo
