#include "search/nlss/NlssStatusPage.h"

#include <QNetworkReply>

#include "base/Strings.h"

namespace vexlo {

std::string nlssStatusPageText(std::string_view html) {
    const std::size_t start = html.find("Indexing turn-around");
    if (start == std::string_view::npos) return {};
    const std::size_t end = html.find("</table>", start);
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
    for (char c : t) {
        if (c == '<') inTag = true;
        else if (c == '>' && inTag) inTag = false;
        else if (!inTag) out += c;
    }
    return out;
}

bool NlssStatusPage::fetch(const QString& url) {
    if (busy_) return false;
    busy_ = true;
    QNetworkReply* reply = http_.get(QNetworkRequest(QUrl(url)));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        busy_ = false;
        // A status page is a few kilobytes; a megabyte is plenty.
        const QByteArray body = reply->read(1 << 20);
        const bool ok = reply->error() == QNetworkReply::NoError;
        emit done(ok ? QString::fromStdString(nlssStatusPageText(body.toStdString())) : reply->errorString(), ok);
    });
    return true;
}

}  // namespace vexlo
