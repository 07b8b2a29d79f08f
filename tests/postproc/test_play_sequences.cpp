// Play while downloading driven through every sequence of events up to four long
// on two collections, each a video in three RAR volumes: the Play toggle of
// either, a volume of either decoded (as the decoder hands it on: a new thread
// for the first one, a wake-up after), one cleaned from the queue, the marked
// one deleted, and close. After each event the mark, the flag, the thread, its
// extraction, the player starts and the wake-ups equal a model written out
// independently, including every event that must change nothing.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "codec/test_rar4_writer.h"
#include "config/Options.h"
#include "postproc/PlayWhileDownloading.h"
#include "queue/Queue.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vexlo;
using vexlo::test::Rar4Writer;

namespace {

constexpr std::size_t kVolumeData = 16 * 1024;
constexpr int kVolumes = 3;

// X and Y are alike but for the events: cleanup of X covers both the marked and the
// unmarked collection leaving (X marked, or Y marked).
enum class Event { ToggleX, ToggleY, DecodeX, DecodeY, CleanupX, DeleteMarked, Close };
constexpr std::array kEvents{Event::ToggleX,  Event::ToggleY,      Event::DecodeX, Event::DecodeY,
                             Event::CleanupX, Event::DeleteMarked, Event::Close};
const char* const kEventNames[] = {"ToggleX", "ToggleY", "DecodeX", "DecodeY", "CleanupX", "DeleteMarked", "Close"};

// What must happen, from the rules of the Play command, the decoder's hand-over,
// the queue's deletes and cleanup, and the thread's extraction.
struct Model {
    struct Slot {
        int generation = 0;  // a collection that leaves the queue is followed by a new one
        int decoded = 0;     // volumes decoded into its folder
        bool marked = false, playStarted = false;
    };
    struct Thread {
        std::string folder;
        int startVolume = 1;
        int through = 0;  // volumes extracted
        bool error = false;
    };
    Slot slots[2];
    bool active = false;
    std::optional<Thread> thread;
    std::vector<std::string> launches;  // media paths the player was started on
    int wakeups = 0;
    std::map<std::string, int> decodedIn;  // folder -> volumes there

    std::string folder(int s) const { return std::string(s ? "Y" : "X") + std::to_string(slots[s].generation); }
    bool toggle(int s) {
        if (slots[1 - s].marked) return false;
        slots[s].marked = !slots[s].marked;
        thread.reset();
        active = slots[s].marked;
        return true;
    }
    void replace(int s) { slots[s] = Slot{slots[s].generation + 1}; }
    // The thread goes through every volume present from where it is.
    void extract() {
        if (!thread || thread->error) return;
        thread->through = std::max(thread->through, decodedIn[thread->folder]);
    }
    void decode(int s) {
        Slot& slot = slots[s];
        const std::string f = folder(s);
        const int volume = ++slot.decoded;
        decodedIn[f] = volume;
        const bool last = volume == kVolumes;
        if (slot.marked) {
            if (slot.playStarted) {
                if (thread) {
                    ++wakeups;
                    extract();
                }
            } else {
                slot.playStarted = true;
                thread = Thread{f, volume, 0, volume != 1};  // an archive cannot be read from a later volume
                extract();
                if (!thread->error) launches.push_back(f);  // the video is known from the first volume on
            }
        }
        if (last) {
            // The collection left the queue with its last file: the flag clears, the thread goes on.
            if (slot.marked) active = false;
            replace(s);
        }
    }
    void cleanup(int s) {
        if (slots[s].marked) {
            thread.reset();
            active = false;
        }
        replace(s);
    }
    void deleteMarked() {
        for (int s = 0; s < 2; ++s)
            if (slots[s].marked) {
                replace(s);
                thread.reset();
                active = false;
            }
    }
    void close() { thread.reset(); }
};

struct PlaySequences : ::testing::Test {
    test::TempDir dir;
    std::string video = test::randomBytes(kVolumes * kVolumeData, 5);
    std::vector<fs::path> pool;  // volumes, written once, copied into each collection's folder

    void SetUp() override {
        fs::create_directories(dir / "pool");
        pool = Rar4Writer::multiVolume(dir / "pool", "movie", "movie.mkv", video, kVolumeData);
        ASSERT_EQ(pool.size(), static_cast<std::size_t>(kVolumes));
    }
};

// One run of events against the real objects.
struct PlayRun {
    fs::path root;
    const std::vector<fs::path>& pool;
    Queue q;
    TOptions options;
    std::mutex launchedLock;
    std::vector<std::string> launched;
    PlayWhileDownloading play{q, options, [this](const std::string&, const std::string& media) {
                                  std::lock_guard<std::mutex> g(launchedLock);
                                  launched.push_back(fs::path(media).parent_path().filename().string());
                              }};
    QueueEntry* slots[2] = {nullptr, nullptr};
    int generation[2] = {0, 0};
    int decoded[2] = {0, 0};

    PlayRun(fs::path r, const std::vector<fs::path>& p) : root(std::move(r)), pool(p) {
        for (int s = 0; s < 2; ++s) add(s);
    }
    std::string folder(int s) const { return std::string(s ? "Y" : "X") + std::to_string(generation[s]); }
    void add(int s) {
        auto c = std::make_unique<QueueEntry>();
        c->Name = folder(s);
        slots[s] = q.insertCollection(std::move(c));
        decoded[s] = 0;
    }
    void replace(int s) {
        q.deleteCollection(slots[s]);
        ++generation[s];
        add(s);
    }
    // The decoder's hand-over of a decoded RAR volume of the collection.
    void decode(int s) {
        QueueEntry* c = slots[s];
        const fs::path to = root / folder(s) / pool[static_cast<std::size_t>(decoded[s])].filename();
        fs::create_directories(to.parent_path());
        fs::create_hard_link(pool[static_cast<std::size_t>(decoded[s])], to.string() + ".tmp");
        fs::rename(to.string() + ".tmp", to);  // as the decoder renames a finished file into place
        const bool last = ++decoded[s] == kVolumes;
        const bool playWhile = c->PlayWhileDownloading;
        const bool started = c->PlayStarted;
        if (playWhile) c->PlayStarted = true;
        if (last) {
            q.deleteCollection(c);  // the collection goes with its last file
            ++generation[s];
            add(s);
        }
        if (playWhile) play.decodedVolume(to.string(), started);
        if (playWhile && last) play.collectionFinished();
    }
    void cleanup(int s) {
        play.collectionLeaving(*slots[s]);
        replace(s);
    }
    void deleteMarked() {
        for (int s = 0; s < 2; ++s)
            if (slots[s]->PlayWhileDownloading) {
                replace(s);
                play.markedCollectionLeft();
            }
    }
    std::vector<std::string> launches() {
        std::lock_guard<std::mutex> g(launchedLock);
        return launched;
    }
    std::uint64_t mediaSize(const std::string& f) {
        std::error_code ec;
        const auto n = fs::file_size(root / f / "movie.mkv", ec);
        return ec ? 0 : n;
    }
    std::string describe() {
        TNZBPlaythread* t = play.thread();
        if (!t) return "no thread";
        std::string s = std::string(t->Waiting() ? "waiting" : "busy") + (t->Error() ? ", error" : "") +
                        (t->PlayerStarted() ? ", player started on " + t->MediaFile() : "") + ", launches " +
                        std::to_string(launches().size());
        for (int f = 0; f < 2; ++f) s += ", " + folder(f) + " media " + std::to_string(mediaSize(folder(f)));
        return s;
    }
    // Waits until the thread sleeps with the model's extraction on disk.
    bool settle(const Model& m) {
        if (!m.thread || !play.thread()) return true;
        const std::uint64_t want = m.thread->error ? 0 : std::uint64_t(m.thread->through) * kVolumeData;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            TNZBPlaythread* t = play.thread();
            if (t->Waiting() && (m.thread->error ? t->Error() : mediaSize(m.thread->folder) == want) &&
                launches().size() == m.launches.size())
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return false;
    }
};

TEST_F(PlaySequences, EverySequenceOfTogglesVolumesLeavingAndClose) {
    int sequences = 0;
    for (int length = 0; length <= 4; ++length) {
        int total = 1;
        for (int i = 0; i < length; ++i) total *= static_cast<int>(kEvents.size());
        for (int code = 0; code < total; ++code) {
            const fs::path root = dir / "run";
            if (fs::exists(root)) fs::remove_all(root);
            std::optional<PlayRun> run;
            run.emplace(root, pool);
            Model m;
            std::string trace;
            int c = code;
            for (int i = 0; i < length; ++i) {
                const Event e = kEvents[static_cast<std::size_t>(c) % kEvents.size()];
                c /= static_cast<int>(kEvents.size());
                trace += std::string(kEventNames[static_cast<int>(e)]) + " ";
                SCOPED_TRACE("events " + trace);
                switch (e) {
                case Event::ToggleX: ASSERT_EQ(run->play.toggle(run->slots[0]), m.toggle(0)); break;
                case Event::ToggleY: ASSERT_EQ(run->play.toggle(run->slots[1]), m.toggle(1)); break;
                case Event::DecodeX: run->decode(0); m.decode(0); break;
                case Event::DecodeY: run->decode(1); m.decode(1); break;
                case Event::CleanupX: run->cleanup(0); m.cleanup(0); break;
                case Event::DeleteMarked: run->deleteMarked(); m.deleteMarked(); break;
                case Event::Close: run->play.stop(); m.close(); break;
                }
                ASSERT_TRUE(run->settle(m)) << "the play thread did not reach its state: " << run->describe();
                ASSERT_EQ(run->play.active(), m.active);
                ASSERT_EQ(run->play.running(), m.thread.has_value());
                for (int s = 0; s < 2; ++s) {
                    ASSERT_EQ(run->folder(s), m.folder(s));
                    ASSERT_EQ(run->slots[s]->PlayWhileDownloading, m.slots[s].marked) << "collection " << s;
                    ASSERT_EQ(run->slots[s]->PlayStarted, m.slots[s].playStarted) << "collection " << s;
                }
                ASSERT_EQ(run->play.wakeups(), m.wakeups);
                ASSERT_EQ(run->launches(), m.launches);
                if (m.thread) {
                    TNZBPlaythread* t = run->play.thread();
                    ASSERT_EQ(t->Error(), m.thread->error);
                    if (!m.thread->error) {
                        ASSERT_EQ(t->PlayerStarted(), true);
                        ASSERT_EQ(t->MediaFile(), (root / m.thread->folder / "movie.mkv").string());
                        const std::string got = test::readFile(root / m.thread->folder / "movie.mkv");
                        ASSERT_EQ(got, video.substr(0, static_cast<std::size_t>(m.thread->through) * kVolumeData));
                    }
                }
            }
            // Whatever ran is stopped and joined at close.
            run->play.stop();
            ASSERT_FALSE(run->play.running()) << "events " << trace;
            run.reset();
            ++sequences;
        }
    }
    EXPECT_EQ(sequences, 1 + 7 + 49 + 343 + 2401);
}

}  // namespace
