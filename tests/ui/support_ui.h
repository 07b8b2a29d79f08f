#pragma once
// The QApplication the window tests share (offscreen platform, set by CTest), and
// waiting on its event loop.
#include <QApplication>
#include <chrono>
#include <functional>

namespace vexlo::test {

// Creates the application object once for the test executable.
QApplication& uiApp();

// Runs the event loop until done() or the time-out; returns done().
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace vexlo::test
