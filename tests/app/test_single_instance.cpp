/*
 * Tests SingleInstance, a local socket through which the first running instance receives another
 * instance's command line and control payloads. A live listener keeps its socket when a second one
 * tries to listen, and a leftover file with nobody behind it is taken over. send returns a reply
 * code: 1 for a delivered command line, 1337 or -1 from the control handler here, and -2 when no
 * socket exists. Sends block, so they run on other threads while the test thread processes Qt
 * events.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <future>

#include "app/ControlCommand.h"
#include "app/SingleInstance.h"
#include "support/TestSupport.h"

using namespace vexlo;

namespace {
// Runs the client call on another thread while this one serves the event loop.
int sendWhileServing(const QString& path, char kind, const std::string& payload) {
    // The lambda copies path and payload, and the call allows 3000 ms for an answer.
    auto fut = std::async(std::launch::async, [=] { return SingleInstance::send(path, kind, payload, 3000); });
    while (fut.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return fut.get();
}
}  // namespace

TEST(SingleInstance, HandsOverCommandLineAndControl) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0};
    QCoreApplication app(argc, argv);
    test::TempDir dir;
    const QString path = QString::fromStdString((dir / "inst.sock").string());

    SingleInstance first;
    std::string received;
    first.onCommandLine = [&](const std::string& s) { received = s; };
    first.onControl = [](const std::string& p) { return parseControlPayload(p) ? kControlAccepted : kControlRejected; };
    ASSERT_TRUE(first.listen(path));

    // A second instance (another thread here, another process in real life) finds the first alive.
    auto second = std::async(std::launch::async, [&] {
        SingleInstance s;
        return s.listen(path);
    });
    // Events are pumped while the second listen runs, so the first instance can serve it.
    while (second.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(second.get()) << "a live instance must keep its socket";

    EXPECT_EQ(sendWhileServing(path, SingleInstance::kCommandLine, "/usr/bin/vexlo|/p:/tmp/x.nzb"), 1);
    EXPECT_EQ(received, "/usr/bin/vexlo|/p:/tmp/x.nzb");
    // The control reply carries the handler's verdict: 1337 for the payload it accepts, -1 for the
    // one it rejects.
    EXPECT_EQ(sendWhileServing(path, SingleInstance::kControl, controlPayload("pAuS")), 1337);
    EXPECT_EQ(sendWhileServing(path, SingleInstance::kControl, controlPayload("PAUSE")), -1);

    // The flag selects between two distinct socket paths.
    EXPECT_NE(SingleInstance::socketPath(false), SingleInstance::socketPath(true));
}

TEST(SingleInstance, StaleSocketIsReplaced) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0};
    QCoreApplication app(argc, argv);
    test::TempDir dir;
    const std::string p = (dir / "stale.sock").string();
    test::writeFile(p, "");  // nobody listens behind this file
    SingleInstance inst;
    EXPECT_TRUE(inst.listen(QString::fromStdString(p)));
    // A 200 ms timeout, and -2 when nothing exists at that path.
    EXPECT_EQ(SingleInstance::send(QString::fromStdString((dir / "none.sock").string()), 'C', "x", 200), -2);
}
