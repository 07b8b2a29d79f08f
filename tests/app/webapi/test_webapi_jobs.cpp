// The API's jobs from the decoder's and the PAR2 thread's reports to the history:
// how each outcome reads, the stages of post-processing, the history file (cap,
// reload, a damaged file kept aside) and deleting; and the XML shape of answers.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "app/webapi/WebApiHistoryFile.h"
#include "app/webapi/WebApiJobs.h"
#include "app/webapi/WebApiServer.h"
#include "app/webapi/WebApiXml.h"
#include "postproc/Par2CollectionEvent.h"
#include "queue/QueueEntry.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vexlo;
using namespace vexlo::test;

namespace {

// dir and now are declared before jobs, so both are set when jobs is built. The clock lambda reads
// now through this, so tests move time by changing now. The category function maps any folder
// containing "/TV/" to "tv" and everything else to "*".
struct Rig {
    TempDir dir;
    std::int64_t now = 1800000000;
    WebApiJobs jobs{dir / "apihistory.json", [](const std::string& folder) { return folder.find("/TV/") != std::string::npos ? "tv" : "*"; },
                    [this] { return now; }};
    QueueEntry collection, file;

    Rig() {
        collection.Id = "0123456789abcdef0123456789abcdef";
        collection.Name = "Show.S01E01";
        collection.DownloadFolder = "/dl/TV/Show.S01E01/";
        // Level 1 with Parent set makes file a child of collection. The decoded file's 5000 bytes
        // are what the job later reports.
        file.Level = 1;
        file.Parent = &collection;
        file.FileBytes = 5000;
    }
    // One decoded file, then the download complete 30 s after it was seen.
    void download(bool incomplete, bool par2Follows) {
        file.Incomplete = incomplete;
        jobs.fileDecoded(file);
        now += 30;
        jobs.downloadComplete(collection.Name, par2Follows);
    }
    // The event is tied to the job by the collection's Id as its key and carries the collection's
    // name.
    Par2CollectionEvent event(Par2CollectionEvent::Stage stage) const {
        Par2CollectionEvent e;
        e.stage = stage;
        e.key = collection.Id;
        e.collectionName = collection.Name;
        return e;
    }
    // front() is the newest job, as the history-file test shows with the most recently finished
    // job first.
    const WebApiJob& first() const { return *jobs.history().front(); }
};

}  // namespace

TEST(WebApiJobs, EachOutcomeReadsAsSabnzbdReportsIt) {
    struct Case {
        const char* what;
        bool incomplete, par2Follows, hadSet;
        const char* failure;  // from the PAR2 thread
        const char* folder;
        WebApiJob::State state;
        const char* failMessage;
        const char* storage;
    };
    // Without a following PAR2 check the job ends at downloadComplete and its message says no PAR2
    // check. With a check but no set, the message says no PAR2 set. Storage drops the download
    // folder's trailing slash, and an Ended event's own folder replaces it, as the
    // extracted-elsewhere case shows.
    const Case cases[] = {
        {"whole, no PAR2 check", false, false, false, "", "", WebApiJob::Completed, "", "/dl/TV/Show.S01E01"},
        {"articles missing, no PAR2 check", true, false, false, "", "", WebApiJob::Failed,
         "Articles missing, and no PAR2 check to repair them", "/dl/TV/Show.S01E01"},
        {"articles missing, no set", true, true, false, "", "/dl/TV/Show.S01E01/", WebApiJob::Failed,
         "Articles missing, and no PAR2 set to repair them", "/dl/TV/Show.S01E01"},
        {"articles missing, repaired", true, true, true, "", "/dl/TV/Show.S01E01/", WebApiJob::Completed, "", "/dl/TV/Show.S01E01"},
        {"repair failed", true, true, true, "Par2 repair failed", "/dl/TV/Show.S01E01/", WebApiJob::Failed, "Par2 repair failed",
         "/dl/TV/Show.S01E01"},
        {"wrong password", false, true, true, "Unrar failed: wrong password", "/dl/TV/Show.S01E01/", WebApiJob::Failed,
         "Unrar failed: wrong password", "/dl/TV/Show.S01E01"},
        {"extracted elsewhere", false, true, true, "", "/unpacked/TV/Show.S01E01", WebApiJob::Completed, "", "/unpacked/TV/Show.S01E01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.download(c.incomplete, c.par2Follows);
        if (c.par2Follows) {
            ASSERT_EQ(r.first().state, WebApiJob::PostProcessing);
            // The extra 5 s puts the end event later than the download, so completed equal to now
            // shows it was stamped at the end.
            r.now += 5;
            Par2CollectionEvent e = r.event(Par2CollectionEvent::Ended);
            e.hadSet = c.hadSet;
            e.failure = c.failure;
            e.folder = c.folder;
            r.jobs.par2Event(e);
        }
        ASSERT_EQ(r.jobs.history().size(), 1u);
        const WebApiJob& j = r.first();
        EXPECT_EQ(j.state, c.state);
        EXPECT_EQ(j.failMessage, c.failMessage);
        EXPECT_EQ(j.storage, c.storage);
        // The job's id is derived from the collection's name, so the API and the history agree on
        // it.
        EXPECT_EQ(j.id, WebApiServer::jobId(r.collection.Name).toStdString());
        EXPECT_EQ(j.category, "tv");
        EXPECT_EQ(j.bytes, 5000);
        EXPECT_EQ(j.downloaded - j.added, 30);
        EXPECT_EQ(j.completed, r.now);
        // Once finished, pastQueue reports the collection as past the queue, so it is listed in
        // the history only.
        EXPECT_TRUE(r.jobs.pastQueue(r.collection.Id)) << "a finished collection left in the queue shows only in the history";
    }
}

TEST(WebApiJobs, PostProcessingShowsItsStageUntilItEnds) {
    Rig r;
    r.jobs.fileDecoded(r.file);
    EXPECT_FALSE(r.jobs.pastQueue(r.collection.Id));
    EXPECT_TRUE(r.jobs.history().empty()) << "a job still downloading is in the queue only";
    r.jobs.downloadComplete(r.collection.Name, true);
    EXPECT_TRUE(r.jobs.pastQueue(r.collection.Id));
    // Right after the download completes with PAR2 to follow, the job reads Verifying until a
    // later stage event arrives.
    EXPECT_STREQ(r.first().statusText(), "Verifying");
    r.jobs.par2Event(r.event(Par2CollectionEvent::Repairing));
    EXPECT_STREQ(r.first().statusText(), "Repairing");
    r.jobs.par2Event(r.event(Par2CollectionEvent::Extracting));
    EXPECT_STREQ(r.first().statusText(), "Extracting");
    EXPECT_FALSE(r.first().finished());
    EXPECT_FALSE(fs::exists(r.dir / "apihistory.json")) << "only finished jobs are written";
    r.jobs.par2Event(r.event(Par2CollectionEvent::Ended));
    EXPECT_STREQ(r.first().statusText(), "Completed");
    EXPECT_EQ(r.jobs.history().size(), 1u);
    EXPECT_TRUE(fs::exists(r.dir / "apihistory.json"));
}

// No decoded file or completion was reported first: the Ended event alone creates the finished
// job, taking its category from the event's folder.
TEST(WebApiJobs, AnEndReportedAfterARestartStillReachesTheHistory) {
    Rig r;
    Par2CollectionEvent e = r.event(Par2CollectionEvent::Ended);
    e.hadSet = true;
    e.folder = "/dl/TV/Show.S01E01/";
    r.jobs.par2Event(e);
    ASSERT_EQ(r.jobs.history().size(), 1u);
    EXPECT_EQ(r.first().state, WebApiJob::Completed);
    EXPECT_EQ(r.first().name, "Show.S01E01");
    EXPECT_EQ(r.first().category, "tv");
}

TEST(WebApiJobs, TheHistoryFileKeepsTheNewestThousandAndSurvivesARestart) {
    TempDir dir;
    const fs::path file = dir / "apihistory.json";
    // A file longer than the cap, newest first, as another build may have left it.
    std::string text = "[\n";
    // 1003 entries, written from Job.1003 down to Job.1, with odd numbers Failed. Loading keeps
    // the cap (the test name says a thousand), so Job.1003 through Job.4 stay.
    for (int i = 1003; i > 0; --i)
        text += std::string(i == 1003 ? "" : ",\n") + "  {\"nzo_id\": \"SABnzbd_nzo_" + std::to_string(i) + "\", \"name\": \"Job." +
                std::to_string(i) + "\", \"status\": \"" + (i % 2 ? "Failed" : "Completed") +
                "\", \"fail_message\": \"Par2 repair failed\", \"category\": \"tv\", \"completed\": " + std::to_string(1800000000 + i) + "}";
    writeFile(file, text + "\n]\n");
    {
        std::int64_t now = 1900000000;
        WebApiJobs jobs(file, {}, [&] { return now; });
        ASSERT_EQ(jobs.history().size(), kWebApiHistoryCap);
        QueueEntry c, f;
        f.Level = 1;
        f.Parent = &c;
        c.Id = "fresh";
        c.Name = "Job.New";
        // An incomplete file with no PAR2 to follow makes the new job fail with the no-PAR2-check
        // message. Adding it pushes out the oldest entry, Job.4, which is why the back is Job.5
        // below.
        f.Incomplete = true;
        jobs.fileDecoded(f);
        jobs.downloadComplete(c.Name, false);
        EXPECT_EQ(jobs.history().size(), kWebApiHistoryCap);
    }
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    WebApiJobs again(file, {});
    const auto h = again.history();
    ASSERT_EQ(h.size(), kWebApiHistoryCap);
    EXPECT_EQ(h.front()->name, "Job.New");
    EXPECT_EQ(h.front()->state, WebApiJob::Failed);
    EXPECT_EQ(h.front()->failMessage, "Articles missing, and no PAR2 check to repair them");
    EXPECT_EQ(h[1]->name, "Job.1003");
    EXPECT_EQ(h[1]->category, "tv");
    EXPECT_EQ(h[1]->completed, 1800001003);
    EXPECT_EQ(h[2]->state, WebApiJob::Completed);
    EXPECT_EQ(h.back()->name, "Job.5");

    // Deleting: by id, the failed ones, then all.
    EXPECT_EQ(again.remove({h.front()->id}), 1);
    // After Job.New goes by id, the failed ones are the odd numbers 5 through 1003: (1003 - 5) / 2
    // + 1 = 500. The even numbers 6 through 1002 remain, which makes 499.
    EXPECT_EQ(again.remove({"failed"}), 500);
    EXPECT_EQ(WebApiJobs(file, {}).history().size(), 499u) << "deleting writes the file";
    // An unknown id removes nothing and returns 0 rather than an error.
    EXPECT_EQ(again.remove({"SABnzbd_nzo_none"}), 0);
    EXPECT_EQ(again.remove({"all"}), 499);
    EXPECT_TRUE(again.history().empty());
}

TEST(WebApiJobs, ADamagedHistoryFileIsKeptAsideNotOverwritten) {
    TempDir dir;
    writeFile(dir / "apihistory.json", "[{\"nzo_id\": \"x\", \"name\": \"cut off");
    WebApiJobs jobs(dir / "apihistory.json", {});
    EXPECT_TRUE(jobs.history().empty());
    // The unreadable file is moved aside byte for byte under a .bad suffix, and the history starts
    // empty instead of overwriting it.
    EXPECT_EQ(readFile(dir / "apihistory.json.bad"), "[{\"nzo_id\": \"x\", \"name\": \"cut off");
}

TEST(WebApiXml, AnswersTakeSabnzbdsShape) {
    struct Case {
        QJsonObject answer;
        const char* xml;  // after the declaration line
    };
    // Booleans become True and False, and text is escaped. Keys come out sorted, as QJsonObject
    // keeps them. Arrays name each element by a singular: nzo_ids gives nzo_id, categories gives
    // category, slots gives slot. Plain status and error answers are wrapped in result, while a
    // sole key holding an object or array becomes the root element itself.
    const Case cases[] = {
        {{{"version", "4.3.3"}}, "<version>4.3.3</version>\n"},
        {{{"status", true}}, "<result><status>True</status>\n</result>\n"},
        {{{"status", false}, {"error", "a<b & \"c\""}}, "<result><error>a&lt;b &amp; &quot;c&quot;</error>\n<status>False</status>\n</result>\n"},
        {{{"status", true}, {"nzo_ids", QJsonArray{"SABnzbd_nzo_1", "SABnzbd_nzo_2"}}},
         "<result><nzo_ids><nzo_id>SABnzbd_nzo_1</nzo_id>\n<nzo_id>SABnzbd_nzo_2</nzo_id>\n</nzo_ids>\n<status>True</status>\n</result>\n"},
        {{{"categories", QJsonArray{"*", "tv"}}}, "<categories><category>*</category>\n<category>tv</category>\n</categories>\n"},
        {QJsonObject{{"history", QJsonObject{{"noofslots", 1}, {"slots", QJsonArray{QJsonObject{{"bytes", 3099084}, {"name", "A"}}}}}}},
         "<history><noofslots>1</noofslots>\n<slots><slot><bytes>3099084</bytes>\n<name>A</name>\n</slot>\n</slots>\n</history>\n"},
        {QJsonObject{{"status", QJsonObject{{"paused", true}}}}, "<status><paused>True</paused>\n</status>\n"},
        {QJsonObject{{"queue", QJsonObject{{"slots", QJsonArray{}}, {"paused", false}}}}, "<queue><paused>False</paused>\n<slots></slots>\n</queue>\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webApiXml(c.answer).toStdString(), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n") + c.xml);
}
