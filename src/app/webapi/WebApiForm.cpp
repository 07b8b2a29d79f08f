/*
 * Fills a WebApiForm from raw request bytes. addUrlEncoded splits "a=1&b=2" text into names and
 * values. addMultipart walks a multipart body part by part and uses headerParameter to read the
 * boundary and the Content-Disposition name and filename. Both keep the first value of a repeated
 * name, so whatever is added first wins.
 */
#include "app/webapi/WebApiForm.h"

#include <QUrl>

namespace vexlo {

namespace {

// Splits on every ';', even inside quotes, compares the parameter name case-insensitively with the
// given name, which must be lower case, and strips one pair of surrounding quotes. For example,
// name in "form-data; name=\"file\"" gives file. The result is empty when the parameter is absent.
QByteArray headerParameter(const QByteArray& header, const QByteArray& name) {
    for (QByteArray part : header.split(';')) {
        part = part.trimmed();
        const int eq = part.indexOf('=');
        if (eq < 0 || part.left(eq).trimmed().toLower() != name) continue;
        QByteArray v = part.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
        return v;
    }
    return {};
}

}  // namespace

void addUrlEncoded(WebApiForm& form, const QByteArray& text) {
    for (const QByteArray& item : text.split('&')) {
        if (item.isEmpty()) continue;
        const int eq = item.indexOf('=');
        // An item without '=' is a name with an empty value.
        QByteArray name = eq < 0 ? item : item.left(eq), value = eq < 0 ? QByteArray() : item.mid(eq + 1);
        // '+' is turned into a space before percent decoding, so an encoded %2B still decodes to a
        // plus.
        name.replace('+', ' ');
        value.replace('+', ' ');
        const QString n = QString::fromUtf8(QByteArray::fromPercentEncoding(name));
        if (!form.values.contains(n)) form.values.insert(n, QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
}

bool addMultipart(WebApiForm& form, const QByteArray& contentType, const QByteArray& body) {
    const QByteArray boundary = headerParameter(contentType, "boundary");
    // A missing boundary or one longer than 200 bytes rejects the body.
    if (boundary.isEmpty() || boundary.size() > 200) return false;
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = body.indexOf(delimiter);
    if (at < 0) return false;
    while (true) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--") return true;  // the closing delimiter
        if (body.mid(at, 2) != "\r\n") return false;
        at += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        if (headersEnd < 0) return false;
        // A part's data ends at the CRLF before the next delimiter, and a body that lacks one is
        // malformed.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
        if (next < 0) return false;
        QByteArray disposition;
        for (const QByteArray& line : body.mid(at, headersEnd - at).split('\n')) {
            const QByteArray l = line.trimmed();
            // mid(20) drops the 20 characters of "content-disposition:".
            if (l.toLower().startsWith("content-disposition:")) disposition = l.mid(20);
        }
        const QString name = QString::fromUtf8(headerParameter(disposition, "name"));
        const QByteArray data = body.mid(headersEnd + 4, next - headersEnd - 4);
        // A part that has filename= is kept as a file even if the filename is empty; a plain field
        // is kept only when it has a name.
        if (disposition.toLower().contains("filename=")) {
            form.files.push_back({QString::fromUtf8(headerParameter(disposition, "filename")), data});
        } else if (!name.isEmpty() && !form.values.contains(name)) {
            form.values.insert(name, QString::fromUtf8(data));
        }
        // The next pass starts at the delimiter itself, just past its leading CRLF, and skips it
        // with delimiter.size().
        at = next + 2;
    }
}

}  // namespace vexlo
