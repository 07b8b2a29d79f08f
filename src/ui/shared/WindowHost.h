#pragma once
// What a dialog may ask of the main window without depending on it: its tabs,
// a tab page by its control prefix, and applying a language file.
#include <QString>

class QTabWidget;
class QWidget;

namespace vexlo {

class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual QWidget* hostWidget() = 0;
    virtual QTabWidget* tabs() const = 0;
    virtual QWidget* tabPage(const QString& prefix) const = 0;
    virtual bool applyLanguageFile(const QString& path) = 0;
};

}  // namespace vexlo
