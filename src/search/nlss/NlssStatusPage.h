#pragma once
// The NL SS status page: fetched over HTTP, its "Indexing turn-around" table
// reduced to plain lines for an information box.
#include <QObject>
#include <QString>
#include <string>
#include <string_view>

#include "search/sites/HttpFetcher.h"

namespace vexlo {

// The text from "Indexing turn-around" to the next "</table>", cleaned: the
// separator rows and "&nbsp;" removed, CR LF and tabs removed, "</tr>" as line
// breaks, double blanks removed twice, every tag removed. Empty when absent.
std::string nlssStatusPageText(std::string_view html);

class NlssStatusPage : public QObject {
    Q_OBJECT
public:
    explicit NlssStatusPage(QObject* parent = nullptr);
    // Starts fetching; the fetch ends after deadlineMs in all. A call while a
    // fetch runs is ignored (false).
    bool fetch(const QString& url, int deadlineMs = HttpFetcher::kDefaultDeadlineMs);
    bool busy() const { return http_.busy(); }

signals:
    void done(const QString& text, bool ok);

private:
    HttpFetcher http_;
};

}  // namespace vexlo
