#include "app/HeadlessMain.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/AppController.h"
#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/FrontEnd.h"
#include "app/InstanceLock.h"
#include "app/QtMainThread.h"
#include "app/commands/QueueJson.h"
#include "app/commands/SearchCommand.h"
#include "app/webapi/WebApiKey.h"
#include "app/SingleInstance.h"
#include "app/StderrLogView.h"
#include "app/VersionCheck.h"
#include "base/Log.h"
#include "base/Strings.h"
#include "queue/QueueFile.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {
int g_signalPipe[2] = {-1, -1};
// How long a second start waits for a running instance that does not answer yet.
constexpr int kHandOverSeconds = 120;
// How often --exit-when-done looks whether anything is left.
constexpr int kDoneCheckMs = 50;

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

fs::path programFile(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::absolute(argv0) : self;
}

// The instance socket: one per user, or one per data folder chosen on the command line.
QString instancePath(const ProgramOptions& o, const DataFolder& data) {
    if (o.ownInstance) return SingleInstance::socketPath(true);
    QString p = SingleInstance::socketPath(false);
    if (!o.dataDir.empty()) {
        const auto h = std::hash<std::string>{}(data.root.string());
        p.replace(QStringLiteral(".sock"), QStringLiteral("-%1.sock").arg(static_cast<qulonglong>(h), 0, 16));
    }
    return p;
}

int dumpQueue(const DataFolder& data) {
    Queue q;
    const fs::path file = data.misc() / "queue.vex";
    std::error_code ec;
    if (fs::exists(file, ec)) {
        // Read a copy so that a damaged file is never moved aside by a read-only command.
        const fs::path copy = fs::temp_directory_path() / ("vexlo-dump-" + std::to_string(::getpid()) + ".vex");
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
        const QueueFileLoad r = downloadtreeLoad(q, copy);
        fs::remove(copy, ec);
        fs::remove(fs::path(copy.string() + ".bad"), ec);
        if (!r.ok) {
            std::fprintf(stderr, "vexlo: %s cannot be read\n", file.c_str());
            return 1;
        }
    }
    std::fputs(queueToJson(q).c_str(), stdout);
    return 0;
}
}  // namespace

int runProgram(int argc, char** argv, const FrontEnd* frontEnd) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ProgramOptions o = parseProgramOptions(args);
    if (!o.error.empty()) {
        std::fprintf(stderr, "vexlo: %s\n\n%s", o.error.c_str(), programUsage().c_str());
        return 2;
    }
    if (o.showHelp) {
        std::fputs(programUsage().c_str(), stdout);
        return 0;
    }
    if (o.showVersion) {
        std::printf("vexlo %s\n", versionText(kProgramVersion).c_str());
        return 0;
    }
    const fs::path program = programFile(argv[0]);
    const DataFolder data = DataFolder::choose(program.parent_path(), o.dataDir);
    if (o.dumpQueue) return dumpQueue(data);
    if (o.printApiKey) return printWebApiKey(data.misc(), data.root);
    if (!o.searchKind.empty()) return runSearchCommand(o.searchKind, o.searchArgs, data, argc, argv);

    const bool wantWindow = frontEnd && !o.headless && o.controlCommand.empty();
    const std::string noWindow = wantWindow ? frontEnd->unavailableReason() : std::string();
    const bool windowed = wantWindow && noWindow.empty();
    std::unique_ptr<QCoreApplication> appObject =
        windowed ? frontEnd->createApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *appObject;
    const QString path = instancePath(o, data);

    if (!o.controlCommand.empty()) {
        const int answer = SingleInstance::send(path, SingleInstance::kControl, o.controlCommand + std::string(1, '\0'));
        if (answer == -2) {
            std::fprintf(stderr, "vexlo: no running instance\n");
            return 1;
        }
        std::printf("%d\n", answer);
        return answer == 1337 ? 0 : 1;
    }

    // A running instance takes over our command line. Paths go over absolute: the
    // running instance works in another folder.
    std::string joined = program.string();
    std::error_code cwdError;
    const std::string cwd = fs::current_path(cwdError).string();
    for (const auto& a : absoluteImportArguments(o.rest, cwd)) joined += "|" + a;
    InstanceLock lock(data.root / "vexlo.lock");
    if (!o.ownInstance && !lock.tryAcquire()) {
        // The lock holder runs (or is still starting): keep offering it the command line
        // until it answers or ends.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kHandOverSeconds);
        for (;;) {
            if (SingleInstance::send(path, SingleInstance::kCommandLine, joined, 2000) == 1) return 0;
            if (lock.tryAcquire()) break;
            if (std::chrono::steady_clock::now() > giveUp) {
                std::fprintf(stderr, "vexlo: the running instance of %s does not answer\n", data.root.c_str());
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    // Holding the lock, a socket file left at our path is a dead instance's.
    if (lock.held()) QLocalServer::removeServer(path);
    if (!noWindow.empty()) {
        std::fprintf(stderr, "vexlo: cannot open a window (%s); use --headless to run without one\n", noWindow.c_str());
        return 1;
    }

    SingleInstance instance;
    if (!instance.listen(path)) {
        std::fprintf(stderr, "vexlo: cannot listen on %s\n", path.toLocal8Bit().constData());
        return 1;
    }

    QtMainThread mainThread;
    MainThread::install(&mainThread);

    // SIGTERM and SIGINT close the program as closing the window does; one that arrives
    // while the controller starts is handled once the event loop runs.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        struct sigaction sa{};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }

    AppController controller(program, o);
    StderrLogView view;
    if (!windowed) controller.logFacility().setView(&view);
    controller.setInstance(&instance);
    if (!controller.start()) return 1;
    // The window takes the log view and follows the controller's signals.
    std::unique_ptr<QObject> window = windowed ? frontEnd->createWindow(controller) : nullptr;

    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        controller.teardown();
        app.quit();
    });
    QObject::connect(&controller, &AppController::closeRequested, &app, [&] {
        controller.teardown();
        app.quit();
    });

    // Without a window the shutdown prompt is a log line and 15 seconds to stop the program.
    QTimer shutdownTimer;
    shutdownTimer.setSingleShot(true);
    int shutdownMethod = 2;
    QObject::connect(&controller, &AppController::shutdownPrompt, &app, [&](int method) {
        shutdownMethod = method;
        logMsg(LogTag::Main, method == 2 ? "Closing in 15 seconds (automatic shutdown)"
                                         : "Shutting the computer down in 15 seconds (automatic shutdown)",
               LogHighlight);
        shutdownTimer.start(15000);
    });
    QObject::connect(&shutdownTimer, &QTimer::timeout, &app, [&] {
        if (shutdownMethod != 2) controller.teardown();
        controller.executeShutdown(shutdownMethod);
        if (shutdownMethod != 2) app.quit();
    });

    QTimer doneTimer;
    int quietTicks = 0;  // counted by doneTimer while the event loop runs
    if (o.exitWhenDone) {
        QObject::connect(&doneTimer, &QTimer::timeout, &app, [&] {
            // Two quiet checks in a row, so a result still on its way is not missed.
            quietTicks = controller.nothingLeftToDo() ? quietTicks + 1 : 0;
            if (quietTicks >= 2) {
                doneTimer.stop();
                controller.teardown();
                app.quit();
            }
        });
    }

    QTimer::singleShot(100, &controller, [&] {
        controller.deferredStart();
        // The command line's imports are queued now, so a quiet check means done.
        if (o.exitWhenDone) doneTimer.start(kDoneCheckMs);
    });

    const int rc = app.exec();
    controller.teardown();
    window.reset();
    MainThread::install(nullptr);
    return rc;
}

}  // namespace vexlo
