#pragma once
// The Qt event loop in the NL SS tests.
#include <chrono>
#include <functional>

namespace vexlo::test {

// A QCoreApplication for the test process (made once).
void ensureQtApp();
// Runs the event loop until done() or the time-out; returns done().
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace vexlo::test
