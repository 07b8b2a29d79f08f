#pragma once
// The parameters of one API request: the query items, a urlencoded form body
// and the fields and files of a multipart/form-data upload.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <vector>

namespace vexlo {

struct WebApiUpload {
    QString fileName;  // as the client named it (never used as a path)
    QByteArray data;
};

struct WebApiForm {
    QMap<QString, QString> values;  // the first value of each name
    std::vector<WebApiUpload> files;
    QString value(const QString& name) const { return values.value(name); }
};

// Adds "a=1&b=2" items (percent and "+" decoded); names already present keep their value.
void addUrlEncoded(WebApiForm& form, const QByteArray& text);
// Adds the parts of a multipart body; false when the boundary is missing or a part is malformed.
bool addMultipart(WebApiForm& form, const QByteArray& contentType, const QByteArray& body);

}  // namespace vexlo
