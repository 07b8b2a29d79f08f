/*
 * Producers on any thread call logMsg, which stamps the text with the local time and tag and
 * pushes a node onto the LogQueue singleton under its mutex. The main thread calls Updatelog to
 * move queued nodes into the view, or into early_ while no view is set, and into buffer_.
 * Savelogbuffer then appends buffer_ to the daily file, moving to a new file and deleting old ones
 * when the day changes. setView replays the lines held in early_.
 */
#include "base/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vexlo {

std::string LogTag::worker(int slot) { return " [T" + std::to_string(slot) + "] "; }

std::string formatLogLine(std::string_view tag, std::string_view text, TDateTime when) {
    // The node still gets queued, but Updatelog shows nothing for an empty line.
    if (text.empty()) return {};
    std::string line;
    line.reserve(24 + tag.size() + text.size());
    line += '[';
    line += formatDateTimeLocale(when);
    line += ']';
    line += tag;
    line += text;
    return line;
}

LogQueue& LogQueue::instance() {
    // A function-local static is built on first use, and C++ makes that first initialisation
    // thread-safe.
    static LogQueue q;
    return q;
}

void LogQueue::push(TLognode node) {
    std::lock_guard<std::mutex> g(mutex_);
    nodes_.push_back(std::move(node));
}

void LogQueue::log(std::string_view tag, bool detail, std::string_view text, std::uint8_t level) {
    TLognode n;
    n.detail = detail;
    n.level = level;
    n.text = formatLogLine(tag, text, nowLocal());
    push(std::move(n));
}

std::deque<TLognode> LogQueue::takeAll() {
    std::lock_guard<std::mutex> g(mutex_);
    std::deque<TLognode> out;
    // Swapping under the lock empties the queue and hands back the nodes without copying them.
    out.swap(nodes_);
    return out;
}

void LogFacility::setView(LogView* view) {
    view_ = view;
    if (!view_ || early_.empty()) return;
    view_->beginUpdate();
    for (const TLognode& n : early_) {
        while (settings_.maxLines > 0 && view_->lineCount() > settings_.maxLines - 1) view_->removeOldest();
        view_->appendLine(n.text, n.level);
    }
    early_.clear();
    view_->endUpdate();
}

void LogFacility::Updatelog() {
    LogQueue& q = LogQueue::instance();
    // The lock is held for the whole drain, so producers wait until it finishes.
    std::lock_guard<std::mutex> g(q.lock());
    auto& nodes = q.nodes();
    if (!settings_.logEnabled) {
        nodes.clear();
        return;
    }
    if (view_) view_->beginUpdate();
    while (!nodes.empty()) {
        TLognode& n = nodes.front();
        // With maxLines at zero or below, nodes are discarded: nothing is shown, kept in early_ or
        // written to the file.
        if (settings_.maxLines > 0) {
            if (view_)
                while (view_->lineCount() > settings_.maxLines - 1) view_->removeOldest();
            if (!n.detail || settings_.detailedLog) {
                if (!n.text.empty() && view_) view_->appendLine(n.text, n.level);
                if (!n.text.empty() && !view_) {
                    early_.push_back(n);
                    while (early_.size() > static_cast<std::size_t>(settings_.maxLines)) early_.pop_front();
                }
                if (settings_.logToFile) buffer_.push_back(n.text);
            }
        }
        nodes.pop_front();
    }
    if (view_) view_->endUpdate();
}

std::string LogFacility::dailyFileName(std::int64_t day) {
    const CivilDate c = decodeDateTime(static_cast<double>(day));
    char buf[32];
    // For example, 2024-01-05 gives "20240105.log".
    std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d.log", c.year, c.month, c.day);
    return buf;
}

void LogFacility::ChangeDayLogCleanup(int keepDays, std::int64_t day) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(folder_, ec)) {
        // Uses increment(ec), so an error while listing stops the loop instead of throwing.
        for (auto it = fs::directory_iterator(folder_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".log") != 0) continue;
            const std::string stem = name.substr(0, name.size() - 4);
            if (stem.size() != 8) continue;
            bool digits = true;
            for (char ch : stem) digits = digits && ch >= '0' && ch <= '9';
            if (!digits) continue;
            const int y = std::stoi(stem.substr(0, 4)), m = std::stoi(stem.substr(4, 2)), d = std::stoi(stem.substr(6, 2));
            if (!isValidDate(y, m, d)) continue;
            const auto fileDay = static_cast<std::int64_t>(encodeDateTime(y, m, d));
            // With keepDays 7 on day D, a file from D-8 is deleted and one from D-7 is kept;
            // removal errors are ignored.
            if (day - fileDay > keepDays) {
                std::error_code rec;
                fs::remove(it->path(), rec);
            }
        }
    }
    currentDay_ = day;
    currentFile_ = folder_ / dailyFileName(day);
}

bool LogFacility::Savelogbuffer() {
    namespace fs = std::filesystem;
    const std::int64_t today = todayOverride_ >= 0 ? todayOverride_ : dateOnly(nowLocal());
    // currentDay_ starts at -1, so the first save always picks the file name and runs the cleanup.
    if (today > currentDay_) ChangeDayLogCleanup(settings_.keepLastDays, today);
    bool ok = true;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // O_APPEND makes each save add to the end of the day's file.
    int fd = ::open(currentFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        ok = false;
    } else {
        std::string data;
        for (const auto& l : buffer_) {
            data += l;
            data += "\r\n";
        }
        const char* p = data.data();
        std::size_t left = data.size();
        // The loop handles partial writes by going on from where the last write stopped.
        while (left > 0) {
            ssize_t w = ::write(fd, p, left);
            if (w <= 0) {
                ok = false;
                break;
            }
            p += w;
            left -= static_cast<std::size_t>(w);
        }
        ::close(fd);
    }
    buffer_.clear();
    // The error goes onto the shared queue, since buffer_ has already been cleared.
    if (!ok) logMsg(LogTag::Main, "Error while writing log file", LogError);
    return ok;
}

}  // namespace vexlo
