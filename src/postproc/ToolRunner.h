#pragma once
// Runs a console program as a child process with its standard output on a pipe,
// splitting the output into lines the way a console shows them: a CR ends a line
// that the next one overwrites (progress), an LF keeps it.
#include <atomic>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vexlo {

class ToolRunner {
public:
    static constexpr std::size_t kReadBlock = 65281;
    static constexpr std::size_t kMaxLine = 65280;

    using LineCallback = std::function<void(const std::string&)>;

    struct Result {
        bool started = false;
        int exitCode = -1;   // -1 when the program did not end normally
        std::string error;   // why it could not start
    };

    // Runs program with the arguments (passed as they are, no shell); blocks until its
    // output ends. Each ended line goes to lines and to the callback. The program is
    // killed when the thread that runs it dies (a killed program takes it along).
    Result RunConsole(const std::string& program, const std::vector<std::string>& args,
                      std::vector<std::string>& lines, const LineCallback& onLine = {});

    // Ends the running program (from any thread); false when none runs.
    bool stop();
    // A flag that, once set, ends a program started after stop() was called (a stop that
    // came between the caller's last look at the flag and the start).
    void setCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    bool running() const { return pid_.load() > 0; }

    // Where a program name leads along the PATH; empty when it is not found.
    static std::string findProgram(const std::string& program);

    // Splits console output into lines by the rule above, fed in blocks.
    class LineSplitter {
    public:
        LineSplitter(std::vector<std::string>& lines, LineCallback onLine) : lines_(lines), onLine_(std::move(onLine)) {}
        void feed(const char* data, std::size_t n);
        // Ends the last line when the output closes.
        void flush();

    private:
        void end(bool append);
        std::vector<std::string>& lines_;
        LineCallback onLine_;
        std::string cur_;
        bool lfSinceCr_ = true;
        bool prevCr_ = false;
    };

private:
    std::atomic<pid_t> pid_{0};
    const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace vexlo
