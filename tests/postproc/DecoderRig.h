#pragma once
// What the decoder thread tests share: a main thread the test pumps, a host that
// records the thread's reports, and yEnc articles as posters write them.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/MainThread.h"
#include "base/Strings.h"
#include "codec/Crc32.h"
#include "postproc/DecoderHost.h"
#include "support/ArticleEncoders.h"

namespace vexlo::test {

// A main thread the test pumps: runSync from the decoder blocks until the test runs it.
class PumpedMainThread : public MainThread {
public:
    void runSync(const std::function<void()>& fn) override {
        if (isMainThread()) return fn();
        bool done = false;
        std::unique_lock lock(m_);
        q_.push_back([&] {
            fn();
            std::lock_guard g(m_);
            done = true;
            cv_.notify_all();
        });
        cv_.wait(lock, [&] { return done; });
    }
    void post(std::function<void()> fn) override {
        std::lock_guard g(m_);
        q_.push_back(std::move(fn));
    }
    bool isMainThread() const override { return std::this_thread::get_id() == main_; }

    // Runs queued calls until pred holds; false after the timeout.
    bool pumpUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (;;) {
                std::function<void()> fn;
                {
                    std::lock_guard g(m_);
                    if (q_.empty()) break;
                    fn = std::move(q_.front());
                    q_.pop_front();
                }
                fn();
            }
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    std::thread::id main_ = std::this_thread::get_id();
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> q_;
};

class RecordingHost : public DecoderHost {
public:
    DecoderOptions options;
    std::filesystem::path secondary;
    std::vector<DecodeReport> reports;
    std::vector<std::pair<std::string, int>> progress;
    std::function<void()> onProgress;

    DecoderOptions decoderOptions() override { return options; }
    std::filesystem::path secondaryOutputFolder() override { return secondary; }
    void decoderProgress(const std::string& id, int percent) override {
        progress.emplace_back(id, percent);
        if (onProgress) onProgress();
    }
    void decoderFinished(const DecodeReport& r) override { reports.push_back(r); }
};

// One yEnc article: part number, 1-based begin, the whole file's size and name.
inline std::string yencPart(std::string_view data, int part, std::int64_t begin, std::int64_t total, const std::string& name,
                     bool badCrc = false) {
    std::string crc = hex8(Crc32Update(0, data.data(), data.size()));
    if (badCrc) crc = "00000000";
    return "=ybegin part=" + std::to_string(part) + " line=128 size=" + std::to_string(total) + " name=" + name +
           "\r\n=ypart begin=" + std::to_string(begin) + " end=" + std::to_string(begin + std::int64_t(data.size()) - 1) +
           "\r\n" + yencLines(data) + "=yend size=" + std::to_string(data.size()) + " part=" + std::to_string(part) +
           " pcrc32=" + crc + "\r\n";
}


}  // namespace vexlo::test
