#pragma once
// The window front-end as the program entry sees it: whether a window can be
// shown, how to make the application object and how to make the main window
// for a controller. src/main.cpp supplies it from ui/; nothing here needs a
// widget header.
#include <functional>
#include <memory>
#include <string>

class QCoreApplication;
class QObject;

namespace vexlo {

class AppController;

struct FrontEnd {
    // Empty when a window can be shown, else the reason in a few words.
    std::function<std::string()> unavailableReason;
    // The application object; argc must outlive it.
    std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)> createApplication;
    // The main window over a started controller (shown by the call).
    std::function<std::unique_ptr<QObject>(AppController& controller)> createWindow;
};

}  // namespace vexlo
