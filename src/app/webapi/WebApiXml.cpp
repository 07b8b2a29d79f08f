/*
 * Turns a JSON answer into the XML text the API returns. webApiXml picks the outer element, and
 * write then recurses through objects and arrays, naming each array item after its list's name
 * through singular. Element names and string values both pass through escaped, so markup
 * characters in either are escaped. Null and undefined values leave an empty element.
 */
#include "app/webapi/WebApiXml.h"

#include <QJsonArray>

#include "queue/NzbExport.h"

namespace vexlo {

namespace {

QByteArray escaped(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return QByteArray::fromStdString(XmlEscape(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
}

// The element name of one item of a list named `list`.
QString singular(const QString& list) {
    // "categories" gives "category" and "slots" gives "slot"; a list name ending in neither suffix
    // names its items "item".
    if (list.endsWith(QLatin1String("ies"))) return list.left(list.size() - 3) + QLatin1Char('y');
    if (list.endsWith(QLatin1Char('s'))) return list.left(list.size() - 1);
    return QStringLiteral("item");
}

void write(QByteArray& out, const QString& name, const QJsonValue& v) {
    const QByteArray tag = escaped(name);
    out += '<' + tag + '>';
    switch (v.type()) {
        case QJsonValue::Object: {
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) write(out, it.key(), it.value());
            break;
        }
        case QJsonValue::Array:
            for (const QJsonValue& item : v.toArray()) write(out, singular(name), item);
            break;
        case QJsonValue::Bool: out += v.toBool() ? "True" : "False"; break;
        case QJsonValue::Double: {
            const double d = v.toDouble();
            // A double with no fractional part, such as 3.0, prints as "3" through the integer
            // form rather than as a double.
            out += d == static_cast<double>(static_cast<qint64>(d)) ? QByteArray::number(static_cast<qint64>(d)) : QByteArray::number(d);
            break;
        }
        case QJsonValue::String: out += escaped(v.toString()); break;
        default: break;
    }
    out += "</" + tag + ">\n";
}

}  // namespace

QByteArray webApiXml(const QJsonObject& answer) {
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    // {"status": true} is a status answer; {"status": {...}} (fullstatus) is data like {"queue": {...}}.
    const bool data = answer.size() == 1 && (answer.begin().key() != QLatin1String("status") || answer.begin().value().isObject());
    if (data) write(out, answer.begin().key(), answer.begin().value());
    else write(out, QStringLiteral("result"), answer);
    return out;
}

}  // namespace vexlo
