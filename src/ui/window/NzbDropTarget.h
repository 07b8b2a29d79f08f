#pragma once
// Lets a window take NZB files dropped from the file manager: .nzb, .zip,
// .gz and .rar files are imported, paused when Shift is held at the drop.
#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vexlo {

class NzbDropTarget : public QObject {
public:
    using Import = std::function<void(const std::vector<std::string>& paths, bool paused)>;
    // Accepts drops on window (its children that take no drops included).
    NzbDropTarget(QWidget* window, Import import);

    // The dropped local files worth importing.
    static std::vector<std::string> importablePaths(const QList<QUrl>& urls);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Import import_;
};

}  // namespace vexlo
