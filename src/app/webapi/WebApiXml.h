#pragma once
// output=xml of the download-client API, shaped as SABnzbd writes it: an answer
// with one field (queue, history, version, categories ...) is that element; status
// answers and errors are a <result>. Objects become elements, a list's items take
// the list's name in the singular (slots: slot, nzo_ids: nzo_id), booleans are
// True and False.
#include <QByteArray>
#include <QJsonObject>

namespace vexlo {

QByteArray webApiXml(const QJsonObject& answer);

}  // namespace vexlo
