#pragma once
// The log facility: any thread appends nodes to one locked queue; the main
// thread drains them into a view sink and the daily log file buffer.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/DateTime.h"

namespace vexlo {

enum LogLevel : std::uint8_t { LogNormal = 0, LogHighlight = 1, LogError = 2 };

struct TLognode {
    bool detail = false;
    std::uint8_t level = LogNormal;
    std::string text;  // complete line, prefix included; may be empty
};

namespace LogTag {
inline constexpr std::string_view Main = " [Main] ";
inline constexpr std::string_view Dec = " [Dec] ";
inline constexpr std::string_view Par2 = " [PAR2&Unrar] ";
inline constexpr std::string_view Nzb = " [NZB] ";
inline constexpr std::string_view Player = " [NZBPlayer] ";
std::string worker(int slot);  // " [T" + n + "] "
}  // namespace LogTag

// "[" + locale date and time + "]" + tag + text; an empty text gives an empty line.
std::string formatLogLine(std::string_view tag, std::string_view text, TDateTime when);

// Receives drained lines for display (the log tab, or stderr when headless).
class LogView {
public:
    virtual ~LogView() = default;
    virtual int lineCount() const = 0;
    virtual void removeOldest() = 0;
    virtual void appendLine(const std::string& text, std::uint8_t level) = 0;
    virtual void beginUpdate() {}
    virtual void endUpdate() {}
};

struct LogSettings {
    bool logEnabled = true;
    bool logToFile = true;
    bool detailedLog = false;
    int maxLines = 2000;
    int keepLastDays = 7;
};

// The process-wide shared message list with its lock.
class LogQueue {
public:
    static LogQueue& instance();

    void push(TLognode node);
    // Appends a line built from the tag and text (empty text: an empty node).
    void log(std::string_view tag, bool detail, std::string_view text, std::uint8_t level = LogNormal);
    // Takes every queued node (for tests and for the drain).
    std::deque<TLognode> takeAll();
    std::mutex& lock() { return mutex_; }
    std::deque<TLognode>& nodes() { return nodes_; }  // only under lock()

private:
    std::mutex mutex_;
    std::deque<TLognode> nodes_;
};

// Shorthand for the producers.
inline void logMsg(std::string_view tag, std::string_view text, std::uint8_t level = LogNormal, bool detail = false) {
    LogQueue::instance().log(tag, detail, text, level);
}

// Main-thread side: drains the queue into a view and the daily file buffer.
class LogFacility {
public:
    explicit LogFacility(std::filesystem::path logFolder) : folder_(std::move(logFolder)) {}

    // Lines drained while no view was set reach the new view first, with their levels.
    void setView(LogView* view);
    LogSettings& settings() { return settings_; }

    // Drains the shared list under its lock.
    void Updatelog();
    // Appends the buffered lines to the current daily file; the buffer is cleared either way.
    bool Savelogbuffer();
    // Deletes daily files older than keep days and makes `day` the current log day.
    void ChangeDayLogCleanup(int keepDays, std::int64_t day);

    const std::vector<std::string>& fileBuffer() const { return buffer_; }
    std::filesystem::path currentFile() const { return currentFile_; }
    std::int64_t currentDay() const { return currentDay_; }
    // For tests: the day Savelogbuffer takes as today.
    void setTodayOverride(std::int64_t day) { todayOverride_ = day; }

    static std::string dailyFileName(std::int64_t day);

private:
    std::filesystem::path folder_;
    LogView* view_ = nullptr;
    std::deque<TLognode> early_;  // drained before any view was set, at most maxLines
    LogSettings settings_;
    std::vector<std::string> buffer_;
    std::int64_t currentDay_ = -1;
    std::filesystem::path currentFile_;
    std::int64_t todayOverride_ = -1;
};

}  // namespace vexlo
