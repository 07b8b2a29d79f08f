#pragma once
// What a dialog may ask of the main window without depending on it: its tabs,
// a tab page by its control prefix, applying a language file and the view settings.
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
    // The tab icons and heights of Showimages and Smallimages.
    virtual void applyTabImages() = 0;
    // Autofocus: the lists take the focus when the mouse enters them.
    virtual void applyHoverFocus() = 0;
};

}  // namespace vexlo
