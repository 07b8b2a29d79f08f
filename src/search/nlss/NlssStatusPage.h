#pragma once
// The NL SS status page: fetched over HTTP, its "Indexing turn-around" table
// reduced to plain lines for an information box.
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <string>
#include <string_view>

namespace vexlo {

// The text from "Indexing turn-around" to the next "</table>", cleaned: the
// separator rows and "&nbsp;" removed, CR LF and tabs removed, "</tr>" as line
// breaks, double blanks removed twice, every tag removed. Empty when absent.
std::string nlssStatusPageText(std::string_view html);

class NlssStatusPage : public QObject {
    Q_OBJECT
public:
    explicit NlssStatusPage(QObject* parent = nullptr) : QObject(parent) {}
    // Starts fetching; a call while a fetch runs is ignored (false).
    bool fetch(const QString& url);
    bool busy() const { return busy_; }

signals:
    void done(const QString& text, bool ok);

private:
    QNetworkAccessManager http_;
    bool busy_ = false;
};

}  // namespace vexlo
