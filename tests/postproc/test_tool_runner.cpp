// The console tool runner: line splitting on CR and LF, errors, exit codes, stopping.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>

#include "postproc/ToolRunner.h"

using namespace vexlo;

namespace {

std::vector<std::string> split(const std::string& output, std::vector<std::string>* seen = nullptr) {
    std::vector<std::string> lines;
    ToolRunner::LineCallback cb = [&](const std::string& l) {
        if (seen) seen->push_back(l);
    };
    ToolRunner::LineSplitter s(lines, cb);
    // Byte by byte and in one block must agree.
    std::vector<std::string> whole;
    ToolRunner::LineSplitter w(whole, {});
    w.feed(output.data(), output.size());
    w.flush();
    for (char c : output) s.feed(&c, 1);
    s.flush();
    EXPECT_EQ(lines, whole);
    return lines;
}

}  // namespace

TEST(ToolRunnerLines, CrOverwritesLfKeeps) {
    using V = std::vector<std::string>;
    const struct {
        std::string in;
        V out;
    } cases[] = {
        {"A\r\nB\r\n", V{"A", "B"}},
        {"A\nB\n", V{"A", "B"}},
        {"P1\rP2\rDone\r\n", V{"Done"}},
        {"Head\nP1\rP2\rTail\n", V{"Head", "Tail"}},
        {"Head\r\nRepairing: 5.0%\rRepairing: 50.0%\r\nRepair complete.\r\n", V{"Head", "Repairing: 50.0%", "Repair complete."}},
        {"A\n\nB", V{"A", "", "B"}},
        {"no end", V{"no end"}},
        {"", V{}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.in), c.out) << c.in;

    std::vector<std::string> seen;
    split("P1\rP2\rDone\n", &seen);
    EXPECT_EQ(seen, (V{"P1", "P2", "Done"}));  // every ended line reaches the callback

    auto lines = split(std::string(70000, 'x') + "\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), ToolRunner::kMaxLine);
    EXPECT_EQ(lines[1].size(), 70000 - ToolRunner::kMaxLine);
}

TEST(ToolRunner, RunsWithoutShellAndReportsExitCode) {
    ToolRunner r;
    std::vector<std::string> lines;
    // The argument reaches the program as one word: no shell expands it.
    auto res = r.RunConsole("printf", {"%s\\r\\nsecond\\n", "$(touch /tmp/vexlo-should-not-exist) 'q\"uote"}, lines);
    ASSERT_TRUE(res.started) << res.error;
    EXPECT_EQ(res.exitCode, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"$(touch /tmp/vexlo-should-not-exist) 'q\"uote", "second"}));

    lines.clear();
    res = r.RunConsole("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, lines);
    EXPECT_EQ(res.exitCode, 3);
    EXPECT_EQ(lines, std::vector<std::string>{"out"});  // standard error is not captured

    lines.clear();
    res = r.RunConsole("no-such-program-vexlo", {}, lines);
    EXPECT_FALSE(res.started);
    EXPECT_EQ(res.error, "Could not find file no-such-program-vexlo");
    res = r.RunConsole("/etc/passwd", {}, lines);
    EXPECT_FALSE(res.started);
}

TEST(ToolRunner, StopEndsTheRunningProgram) {
    ToolRunner r;
    EXPECT_FALSE(r.stop());
    std::vector<std::string> lines;
    std::thread stopper;
    auto start = std::chrono::steady_clock::now();
    auto res = r.RunConsole("/bin/sh", {"-c", "echo started; exec sleep 30"}, lines, [&](const std::string& l) {
        if (l == "started") stopper = std::thread([&] { EXPECT_TRUE(r.stop()); });
    });
    if (stopper.joinable()) stopper.join();
    EXPECT_TRUE(res.started);
    EXPECT_EQ(res.exitCode, -1);  // ended by a signal
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(r.running());
}

// A stop that came before the program started (the caller's cancel flag is already
// set) ends the program at once instead of letting it run.
TEST(ToolRunner, CancelFlagSetBeforeTheStartEndsTheProgram) {
    ToolRunner r;
    std::atomic<bool> cancel{true};
    r.setCancelFlag(&cancel);
    std::vector<std::string> lines;
    const auto start = std::chrono::steady_clock::now();
    auto res = r.RunConsole("/bin/sh", {"-c", "exec sleep 30"}, lines);
    EXPECT_TRUE(res.started);
    EXPECT_EQ(res.exitCode, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    cancel = false;
    res = r.RunConsole("/bin/sh", {"-c", "exit 4"}, lines);
    EXPECT_EQ(res.exitCode, 4);
}

// A program killed while its tool runs takes the tool with it: a repair left running
// would write the files the next start works on.
TEST(ToolRunner, ToolDiesWithTheProgramThatRunsIt) {
    char dir[] = "/tmp/vexlo-tool-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string pidFile = std::string(dir) + "/pid";
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ToolRunner runner;
        std::vector<std::string> lines;
        runner.RunConsole("sh", {"-c", "echo $$ > " + pidFile + ".new && mv " + pidFile + ".new " + pidFile +
                                           " && exec sleep 30"},
                          lines);
        ::_exit(0);
    }
    pid_t tool = 0;
    for (int i = 0; i < 200 && tool == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        FILE* f = std::fopen(pidFile.c_str(), "r");
        if (!f) continue;
        int p = 0;
        if (std::fscanf(f, "%d", &p) == 1) tool = p;
        std::fclose(f);
    }
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ASSERT_GT(tool, 0) << "the tool did not start";
    // Gone, or a zombie waiting for its new parent to reap it.
    auto alive = [&] {
        FILE* f = std::fopen(("/proc/" + std::to_string(tool) + "/stat").c_str(), "r");
        if (!f) return false;
        int p = 0;
        char name[64] = {}, state = 0;
        const bool read = std::fscanf(f, "%d %63s %c", &p, name, &state) == 3;
        std::fclose(f);
        return read && state != 'Z';
    };
    bool ended = false;
    for (int i = 0; i < 200 && !(ended = !alive()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended) ::kill(tool, SIGKILL);
    EXPECT_TRUE(ended) << "the tool outlived the program that ran it";
    std::remove(pidFile.c_str());
    ::rmdir(dir);
}
