#include "search/nlss/NlssDate.h"

#include <QDateTime>
#include <QTimeZone>

namespace vexlo {

TDateTime nlssServiceDateToLocal(std::int64_t serviceSeconds) {
    static const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    if (!berlin.isValid()) return unixToDateTime(static_cast<double>(serviceSeconds));
    const QDateTime wall = QDateTime::fromSecsSinceEpoch(serviceSeconds, Qt::UTC);
    // A wall time in the spring gap moves forward; one in the autumn's repeated hour
    // is taken in summer time.
    const QDateTime there(wall.date(), wall.time(), berlin);
    return unixToLocalDateTime(there.toSecsSinceEpoch());
}

}  // namespace vexlo
