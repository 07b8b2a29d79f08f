#pragma once
// The QApplication the window tests share (offscreen platform, set by CTest).
#include <QApplication>

namespace vexlo::test {

// Creates the application object once for the test executable.
QApplication& uiApp();

}  // namespace vexlo::test
