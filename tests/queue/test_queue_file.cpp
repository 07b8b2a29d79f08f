/*
 * Checks the queue file format: downloadtreeSave writes a Queue to disk and downloadtreeLoad reads
 * files of versions 0 through 10 back, rebuilding Queuelist, Decodelist and QueueRemainingBytes as
 * it goes. Byte images are built by hand with Bytes so that each version's layout can be tested
 * field by field, and round trips through saving show what is kept and what is reset. A load that
 * fails must leave the queue empty, move the file aside to a ".bad" name and log exactly one
 * error. LogQueue is emptied in SetUp so that each test counts only its own log lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "base/BinaryFile.h"
#include "base/Log.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "queue/QueueFile.h"
#include "queue/QueueText.h"
#include "support/QueueConsistency.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;

namespace {

// Little-endian byte builder for hand-made queue files.
struct Bytes {
    // Holds the image as it is built up; every writer appends to the end and returns *this so that
    // calls can be chained.
    std::string s;
    Bytes& raw(std::string_view v) {
        s += v;
        return *this;
    }
    Bytes& u8(std::uint8_t v) {
        s += static_cast<char>(v);
        return *this;
    }
    // Writes the low byte first, so 0x01020304 becomes the bytes 04 03 02 01.
    Bytes& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    // Writes the low 32 bits and then the high 32 bits, which together give the eight-byte
    // little-endian form.
    Bytes& i64(std::int64_t v) {
        u32(static_cast<std::uint32_t>(v));
        return u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
    }
    // Copies the double's IEEE bit pattern unchanged and writes it as a 64-bit integer.
    Bytes& f64(double d) {
        std::uint64_t b;
        std::memcpy(&b, &d, 8);
        return i64(static_cast<std::int64_t>(b));
    }
    // A string is a u32 byte count followed by the bytes themselves, with no terminator; an empty
    // string is just four zero bytes.
    Bytes& str(std::string_view v) {
        u32(static_cast<std::uint32_t>(v.size()));
        return raw(v);
    }
};

struct QueueFileTest : ::testing::Test {
    // Empties the log so that the counts of log lines in each test start from zero.
    void SetUp() override { LogQueue::instance().takeAll(); }
    TempDir dir;
    std::filesystem::path file() const { return dir / "queue.vex"; }
    void write(const Bytes& b) const { test::writeFile(file(), b.s); }
};

// Sets every collection field to a value other than its default, so a round trip that drops or
// swaps a field shows up as a mismatch.
QueueEntry* addCollection(Queue& q, const std::string& name, std::uint8_t status) {
    auto c = std::make_unique<QueueEntry>();
    c->Name = name;
    c->Status = status;
    c->SizeText = "1,000 KB";
    c->PartsText = "2f";
    c->Id = std::string(32, 'c');
    c->DownloadFolder = "/downloads/" + name;
    c->Unrar = true;
    c->UnrarPassword = "secret";
    c->UnrarFolder = "/unrar";
    c->Progress = 12;
    c->DeleteArchives = 2;
    c->PostDate = 45000.25;
    c->RemainingBytes = 1000;
    c->TotalBytes = 2000;
    return q.insertCollection(std::move(c));
}

// A file of n segments; segment i (0-based) gets state states[i].
QueueEntry* addFile(Queue& q, QueueEntry* c, const std::string& name, std::uint8_t status, const std::string& states) {
    // Each state character is stored as the segment's state byte. For example, "3011" lists
    // segments 0, 2 and 3, so FileBytes is 1000 + 1002 + 1003 = 3005, DoneBytes counts only the
    // '3' segment (1000), and the file is Incomplete because 3 < 4.
    auto f = std::make_unique<QueueEntry>();
    const auto n = static_cast<std::uint32_t>(states.size());
    f->initSegments(n);
    f->Name = name;
    f->Status = status;
    f->SizeText = "3 KB";
    f->Group = "alt.binaries.test";
    f->Poster = "poster@example.com";
    // Four characters of the name plus 28 'f's make a 32-character Id when the name has at least
    // four characters.
    f->Id = name.substr(0, 4) + std::string(28, 'f');
    f->PostDate = 44000.5;
    f->Key = fileKey(name, n);
    // Only paused files are marked as in history, so the flag's round trip is checked with both
    // values.
    f->InHistory = status == FilePaused;
    for (std::uint32_t i = 0; i < n; ++i) {
        f->SegmentStates[i] = static_cast<std::uint8_t>(states[i]);
        f->SegmentSizes[i] = 1000 + i;
        // A '0' segment gets no message id and adds nothing to the present count or the byte
        // totals.
        if (states[i] != '0') {
            f->MessageIds.set(i, name + ".part" + std::to_string(i + 1) + "@news.example");
            ++f->SegmentsPresent;
            f->FileBytes += 1000 + i;
        }
        if (states[i] == '3') f->DoneBytes += 1000 + i;
    }
    f->Incomplete = f->SegmentsPresent < static_cast<std::int32_t>(n);
    f->updatePartsText();
    f->updateFileProgress();
    QueueEntry* raw = q.insertFile(c, std::move(f));
    // The file is also indexed in Queuelist under its key so that the queue in memory matches what
    // a load rebuilds.
    q.Queuelist.addEntry(raw->Key, raw);
    return raw;
}

void expectSameCommon(const QueueEntry& a, const QueueEntry& b) {
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.SizeText, b.SizeText);
    EXPECT_EQ(a.PartsText, b.PartsText);
    EXPECT_EQ(a.Id, b.Id);
    EXPECT_DOUBLE_EQ(a.PostDate, b.PostDate);
    EXPECT_EQ(a.Progress, b.Progress);
}

void expectSameCollection(const QueueEntry& a, const QueueEntry& b) {
    expectSameCommon(a, b);
    EXPECT_EQ(a.Status, b.Status);
    EXPECT_EQ(a.RemainingBytes, b.RemainingBytes);
    EXPECT_EQ(a.TotalBytes, b.TotalBytes);
    EXPECT_EQ(a.DownloadFolder, b.DownloadFolder);
    EXPECT_EQ(a.Unrar, b.Unrar);
    EXPECT_EQ(a.UnrarPassword, b.UnrarPassword);
    EXPECT_EQ(a.UnrarFolder, b.UnrarFolder);
    EXPECT_EQ(a.DeleteArchives, b.DeleteArchives);
}

// b is a as it comes back from a load.
void expectLoadedFile(const QueueEntry& a, const QueueEntry& b) {
    expectSameCommon(a, b);
    EXPECT_EQ(b.Status, a.Status == FilePaused ? FilePaused : FileQueued);
    EXPECT_EQ(a.FileBytes, b.FileBytes);
    EXPECT_EQ(a.DoneBytes, b.DoneBytes);
    EXPECT_EQ(a.Key, b.Key);
    EXPECT_EQ(a.InHistory, b.InHistory);
    EXPECT_EQ(a.Incomplete, b.Incomplete);
    EXPECT_EQ(a.Group, b.Group);
    EXPECT_EQ(a.Poster, b.Poster);
    EXPECT_EQ(a.SegmentsPresent, b.SegmentsPresent);
    EXPECT_EQ(a.Decoding, b.Decoding);
    EXPECT_EQ(b.ActiveSegments, 0);
    EXPECT_TRUE(b.TempFolder.empty());
    ASSERT_EQ(a.segmentCount(), b.segmentCount());
    for (std::uint32_t i = 0; i < a.segmentCount(); ++i) {
        EXPECT_EQ(a.MessageIds[i], b.MessageIds[i]) << i;
        EXPECT_EQ(b.SegmentStates[i], a.SegmentStates[i] == SegFetching ? std::uint8_t{SegWaiting} : a.SegmentStates[i]) << i;
        EXPECT_EQ(a.SegmentSizes[i], b.SegmentSizes[i]) << i;
        EXPECT_EQ(b.SegmentRetries[i], 0);
        EXPECT_DOUBLE_EQ(b.SegmentFailTimes[i], 0.0);
    }
}

// The common part of a record.
Bytes& common(Bytes& b, std::uint8_t status, const std::string& name, std::int64_t x, std::int64_t y, int version, double date = 44000.5) {
    // Status, name, a fixed size text, then two 64-bit numbers (remaining and total for a
    // collection, file and done bytes for a file); the date is written only from version 2 on.
    b.u8(status).str(name).str("9 KB").i64(x).i64(y);
    if (version >= 2) b.f64(date);
    return b;
}

}  // namespace

// The first collection holds queued, downloading and retrying files, the second is paused and
// holds a paused, a decoding and a transient file, and the third holds only a transient file, so
// every status and the dropping of files marked OpenWhenDone are covered.
TEST_F(QueueFileTest, SaveThenLoadGivesTheSameRecords) {
    Queue q;
    q.TransferredBytes = 123456789012345;
    QueueEntry* c1 = addCollection(q, "first", CollectionActive);
    QueueEntry* queued = addFile(q, c1, "a.rar yEnc", FileQueued, "3011");
    QueueEntry* downloading = addFile(q, c1, "b.rar yEnc", FileDownloading, "3221");
    downloading->ActiveSegments = 2;
    downloading->TempFolder = "/tmp/vexlo";
    downloading->SegmentRetries.set(3, 2);
    downloading->SegmentFailTimes.set(3, 45000.75);
    QueueEntry* retrying = addFile(q, c1, "c.rar yEnc", FileRetryWait, "31");
    retrying->SegmentRetries.set(1, 4);
    QueueEntry* c2 = addCollection(q, "second", CollectionPaused);
    QueueEntry* paused = addFile(q, c2, "d.par2 yEnc", FilePaused, "1");
    QueueEntry* decoding = addFile(q, c2, "e.nfo yEnc", FileQueued, "33");
    q.markDecoding(decoding);
    QueueEntry* transient = addFile(q, c2, "f.nzb yEnc", FileQueued, "1");
    transient->OpenWhenDone = true;
    QueueEntry* c3 = addCollection(q, "only-transient", CollectionActive);
    addFile(q, c3, "g.nzb yEnc", FileQueued, "1")->OpenWhenDone = true;

    ASSERT_TRUE(downloadtreeSave(q, dir.path(), "queue.vex"));
    // The temporary file used while saving must not be left behind after a save succeeds.
    EXPECT_FALSE(std::filesystem::exists(dir / "queue.vex.tmp"));
    // It holds archive passwords: readable by the user only.
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    Queue back;
    QueueFileLoad r = downloadtreeLoad(back, file());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.version, 10);
    EXPECT_EQ(back.TransferredBytes, q.TransferredBytes);
    ASSERT_EQ(back.collectionCount(), 3u);
    expectSameCollection(*c1, *back.collectionAt(0));
    expectSameCollection(*c2, *back.collectionAt(1));
    expectSameCollection(*c3, *back.collectionAt(2));
    ASSERT_EQ(back.collectionAt(0)->Children.size(), 3u);
    // The file marked OpenWhenDone is not saved, so the second collection comes back with two
    // files.
    ASSERT_EQ(back.collectionAt(1)->Children.size(), 2u);  // the transient file is gone
    // A collection left with no files after the transient one is dropped is still saved and
    // loaded.
    EXPECT_TRUE(back.collectionAt(2)->Children.empty());   // its collection stays
    expectLoadedFile(*queued, *back.collectionAt(0)->Children[0]);
    expectLoadedFile(*downloading, *back.collectionAt(0)->Children[1]);
    expectLoadedFile(*retrying, *back.collectionAt(0)->Children[2]);
    expectLoadedFile(*paused, *back.collectionAt(1)->Children[0]);
    expectLoadedFile(*decoding, *back.collectionAt(1)->Children[1]);

    // Downloading and retrying files resume queued; their in-flight segments wait again.
    QueueEntry* b = back.collectionAt(0)->Children[1].get();
    EXPECT_EQ(b->Status, FileQueued);
    // "3221" loads as "3111": each fetching '2' segment waits again, which gives three waiting
    // segments, the first of them at index 1.
    EXPECT_EQ(std::string(b->SegmentStates.begin(), b->SegmentStates.end()), "3111");
    EXPECT_EQ(b->WaitingSegments, 3u);
    EXPECT_EQ(b->FirstWaiting, 1u);
    EXPECT_EQ(back.collectionAt(0)->Children[2]->Status, FileQueued);

    // Only queued files of active collections count as remaining.
    std::int64_t expected = 0;
    // The second collection is paused, so only the three files of the first collection count
    // toward the remaining bytes.
    for (QueueEntry* f : {queued, downloading, retrying}) expected += f->FileBytes - f->DoneBytes;
    EXPECT_EQ(back.QueueRemainingBytes, expected);

    // Indexes: every file under its key, the decoding file in TDecodelist and handed back.
    for (const auto& c : back.collections())
        for (const auto& f : c->Children) {
            const auto* list = back.Queuelist.entries(f->Key);
            ASSERT_NE(list, nullptr);
            EXPECT_NE(std::find(list->begin(), list->end(), f.get()), list->end());
        }
    // Three files from the first collection and two from the second make five entries; the
    // transient files are not indexed.
    EXPECT_EQ(back.Queuelist.count(), 5u);
    QueueEntry* dec = back.collectionAt(1)->Children[1].get();
    ASSERT_EQ(r.decoding.size(), 1u);
    EXPECT_EQ(r.decoding[0], dec);
    EXPECT_EQ(back.Decodelist.file(dec->Id), dec);
    EXPECT_EQ(back.Decodelist.count(), 1u);
    // A file that was handed to the decoder comes back with Progress -1 and is returned in
    // r.decoding so that the caller can hand it over again.
    EXPECT_EQ(dec->Progress, -1);
    EXPECT_TRUE(dec->Decoding);
    EXPECT_EQ(back.findFileById(dec->Id), dec);

    // Saving the loaded queue again gives the same bytes.
    const std::string first = test::readFile(file());
    ASSERT_TRUE(downloadtreeSave(back, dir.path(), "queue.vex"));
    Queue again;
    ASSERT_TRUE(downloadtreeLoad(again, file()).ok);
    ASSERT_TRUE(downloadtreeSave(again, dir.path(), "queue2.vex"));
    // Two saves from successive loads produce identical bytes, so a load followed by a save
    // changes nothing that is stored.
    EXPECT_EQ(test::readFile(dir / "queue2.vex"), test::readFile(file()));
    // A clean round trip must log nothing.
    EXPECT_TRUE(LogQueue::instance().takeAll().empty());
}

TEST_F(QueueFileTest, WrittenLayoutIsVersion10ByteForByte) {
    Queue q;
    q.TransferredBytes = 77;
    QueueEntry* c = addCollection(q, "coll", CollectionActive);
    QueueEntry* f = addFile(q, c, "x yEnc", FileDownloading, "02");
    f->SegmentRetries.set(1, 3);
    f->SegmentFailTimes.set(1, 45001.5);
    ASSERT_TRUE(downloadtreeSave(q, dir.path(), "queue.vex"));

    Bytes b;
    // Header "Ver", the version byte, then TransferredBytes.
    b.raw("Ver").u8(10).i64(77);
    // Collection: status 0 for this active collection, name, size text, remaining, total and date.
    b.u8(0).str("coll").str("1,000 KB").i64(1000).i64(2000).f64(45000.25);
    // Then parts text, unrar flag, Id, download folder, password, unrar folder, progress, and the
    // DeleteArchives byte, which version 10 adds.
    b.str("2f").u8(1).str(std::string(32, 'c')).str("/downloads/coll").str("secret").str("/unrar").i32(12).u8(2);
    // The file's status byte is 1 even though it was downloading in memory; FileBytes is 1001
    // because only segment 1 is listed.
    b.u8(1).str("x yEnc").str("3 KB").i64(1001).i64(0).f64(44000.5);
    // Key, the history byte (0, because the file is not paused), the incomplete byte (1), parts
    // text "1/2", group, poster and progress.
    b.u32(fileKey("x yEnc", 2)).u8(0).u8(1).str("1/2").str("alt.binaries.test").str("poster@example.com").i32(0);
    // Id, then the present count (1) and the segment count (2).
    b.str("x yE" + std::string(28, 'f')).i32(1).i32(2);
    // One message id per segment; segment 0 is not listed, so its id is empty.
    b.str("").str("x yEnc.part2@news.example");
    // Segment states and then segment sizes are written as decimal text, one string each.
    b.str("0").str("2");
    b.str("1000").str("1001");
    // One pair of retry count and fail time per segment, in segment order: (0, 0) for segment 0
    // and (3, 45001.5) for segment 1.
    b.i32(0).f64(0).i32(3).f64(45001.5);
    // The last byte is the decoding flag.
    b.u8(0);
    EXPECT_EQ(test::readFile(file()), b.s);
}

TEST_F(QueueFileTest, EmptyAndHeaderOnlyFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        std::int64_t counter;
        int version;
    };
    // Without the "Ver" header a file is read as version 0, with the counter as its first eight
    // bytes; a file that stops after the header or the counter is a valid queue with no
    // collections.
    const Case cases[] = {
        {"empty file", "", 0, 0},
        {"version 0, counter only", Bytes().i64(987654321).s, 987654321, 0},
        {"header without counter", Bytes().raw("Ver").u8(10).s, 0, 10},
        {"version 10, counter only", Bytes().raw("Ver").u8(10).i64(-5).s, -5, 10},
    };
    for (const Case& c : cases) {
        test::writeFile(file(), c.bytes);
        Queue q;
        QueueFileLoad r = downloadtreeLoad(q, file());
        EXPECT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.version, c.version) << c.what;
        EXPECT_EQ(q.TransferredBytes, c.counter) << c.what;
        EXPECT_EQ(q.collectionCount(), 0u) << c.what;
        // A file that loads is left in place and not moved aside.
        EXPECT_TRUE(std::filesystem::exists(file())) << c.what;
    }
    Queue q;
    // A queue file that does not exist loads as an empty queue and does not count as damage.
    EXPECT_TRUE(downloadtreeLoad(q, dir / "absent.vex").ok);
    EXPECT_TRUE(LogQueue::instance().takeAll().empty());
}

TEST_F(QueueFileTest, Version0FileWithoutHeader) {
    Bytes b;
    b.i64(4242);
    // Collection: common part without date, then Id and folder only.
    common(b, 99, "old collection", 500, 600, 0).str("0123456789abcdef0123456789abcdef").str("/dl");
    // File: no key, no history flag; age text after parts, date after Id; no retry pairs, no Decoding.
    common(b, 1, "Old.File.RAR", 300, 100, 0);
    // Present byte, parts text, age text, group, poster, progress, Id and then the date, which
    // this version stores after the Id.
    b.u8(1).str("1/2").str("3.5h").str("alt.bin").str("me").i32(33).str("fedcba9876543210fedcba9876543210").f64(39000.5);
    // Present and segment counts, two message ids (the second empty), the states "3" and "0", and
    // the sizes "300" and "1".
    b.i32(1).i32(2).str("id1@x").str("").str("3").str("0").str("300").str("1");
    write(b);

    Queue q;
    QueueFileLoad r = downloadtreeLoad(q, file());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.version, 0);
    EXPECT_EQ(q.TransferredBytes, 4242);
    ASSERT_EQ(q.collectionCount(), 1u);
    const QueueEntry& c = *q.collectionAt(0);
    // The status byte 99 comes back as CollectionPaused.
    EXPECT_EQ(c.Status, CollectionPaused);
    EXPECT_EQ(c.Name, "old collection");
    EXPECT_EQ(c.RemainingBytes, 500);
    EXPECT_EQ(c.TotalBytes, 600);
    EXPECT_EQ(c.DownloadFolder, "/dl");
    EXPECT_FALSE(c.Unrar);
    EXPECT_EQ(c.DeleteArchives, 0);
    EXPECT_TRUE(c.PartsText.empty());
    ASSERT_EQ(c.Children.size(), 1u);
    const QueueEntry& f = *c.Children[0];
    EXPECT_EQ(f.Name, "Old.File.RAR");
    EXPECT_EQ(f.FileBytes, 300);
    EXPECT_EQ(f.DoneBytes, 100);
    EXPECT_TRUE(f.Incomplete);
    EXPECT_EQ(f.AgeText, "3.5h");  // taken as stored below version 2
    EXPECT_DOUBLE_EQ(f.PostDate, 39000.5);
    EXPECT_EQ(f.Progress, 33);
    // Without a stored key, the key is MakeKey of the name followed by the segment count, here
    // "Old.File.RAR" + "2".
    EXPECT_EQ(f.Key, MakeKey("Old.File.RAR2"));
    EXPECT_FALSE(f.InHistory);
    EXPECT_EQ(f.MessageIds[0], "id1@x");
    EXPECT_EQ(f.SegmentSizes[1], 1u);
    EXPECT_EQ(q.QueueRemainingBytes, 0);  // its collection is paused
}

TEST_F(QueueFileTest, Version1ReadsTheUnrarFlag) {
    Bytes b;
    b.raw("Ver").u8(1).i64(1);
    // From version 1 an unrar flag byte follows the collection's common part.
    common(b, 0, "c", 10, 10, 1).u8(1).str("cid").str("/dl");
    // A file stored with status byte 2 comes back as FilePaused.
    common(b, 2, "f", 10, 0, 1);
    b.u8(0).str("1/1").str("12m").str("g").str("p").i32(0).str("fid").f64(41000.0).i32(1).i32(1).str("m@x").str("1").str("10");
    write(b);
    Queue q;
    ASSERT_TRUE(downloadtreeLoad(q, file()).ok);
    ASSERT_EQ(q.collectionCount(), 1u);
    EXPECT_TRUE(q.collectionAt(0)->Unrar);
    EXPECT_EQ(q.collectionAt(0)->Id, "cid");
    const QueueEntry& f = *q.collectionAt(0)->Children.at(0);
    EXPECT_EQ(f.Status, FilePaused);
    EXPECT_EQ(f.AgeText, "12m");
    EXPECT_DOUBLE_EQ(f.PostDate, 41000.0);
    EXPECT_EQ(f.Id, "fid");
    EXPECT_EQ(q.QueueRemainingBytes, 0);  // paused file
}

TEST_F(QueueFileTest, Version6ComputesKeysFromStoredNamesAndReadsInHistory) {
    Bytes b;
    b.raw("Ver").u8(6).i64(0);
    // Version 6 has the parts text, the unrar byte, the Id, the folder, the password and the unrar
    // folder, but no collection progress.
    common(b, 0, "c", 20, 20, 6).str("1f").u8(0).str("cid").str("/dl").str("pw").str("/x");
    common(b, 1, "Some File.RAR yEnc", 20, 5, 6, 42000.0);
    // From version 6 a history byte follows the status part; no key is stored before version 7.
    b.u8(1).u8(0).str("3/3").str("g").str("p").i32(25).str("fid").i32(3).i32(3);
    b.str("a@x").str("b@x").str("c@x").str("3").str("2").str("1").str("5").str("7").str("8");
    // Version 6 stores a retry pair for each segment; the pairs are read so that the next record
    // stays aligned, but none is kept.
    b.i32(2).f64(42000.1).i32(0).f64(0).i32(9).f64(42000.2);
    write(b);

    Queue q;
    QueueFileLoad r = downloadtreeLoad(q, file());
    ASSERT_TRUE(r.ok);
    const QueueEntry& c = *q.collectionAt(0);
    EXPECT_EQ(c.PartsText, "1f");
    EXPECT_EQ(c.UnrarPassword, "pw");
    EXPECT_EQ(c.UnrarFolder, "/x");
    EXPECT_EQ(c.Progress, 0);  // stored from version 9 on
    const QueueEntry& f = *c.Children.at(0);
    EXPECT_EQ(f.Key, MakeKey("Some File.RAR yEnc3"));
    // The key comes from the name exactly as stored, so it differs here from fileKey for the same
    // name and count.
    EXPECT_NE(f.Key, fileKey("Some File.RAR yEnc", 3));  // no lower-casing
    EXPECT_EQ(q.Queuelist.first(f.Key), &f);
    EXPECT_TRUE(f.InHistory);
    EXPECT_DOUBLE_EQ(f.PostDate, 42000.0);
    EXPECT_FALSE(f.AgeText.empty());  // recomputed from the date
    EXPECT_EQ(std::string(f.SegmentStates.begin(), f.SegmentStates.end()), "311");
    EXPECT_EQ(f.SegmentRetries.stored(), 0u);
    EXPECT_EQ(f.SegmentFailTimes.stored(), 0u);
    EXPECT_FALSE(f.Decoding);
    // 20 file bytes minus 5 done bytes: the one queued file in an active collection.
    EXPECT_EQ(q.QueueRemainingBytes, 15);
}

TEST_F(QueueFileTest, Version9ReadsKeyDecodingAndCollectionProgress) {
    Bytes b;
    b.raw("Ver").u8(9).i64(0);
    // Version 9 adds the collection's progress (50) after the unrar folder.
    common(b, 0, "c", 20, 40, 9).str("1f").u8(1).str("cid").str("/dl").str("").str("").i32(50);
    common(b, 1, "f", 20, 20, 9);
    // The stored key is taken as it is rather than computed from the name.
    b.u32(0xDEADBEEF).u8(0).u8(0).str("1/1").str("g").str("p").i32(100).str("0123456789abcdef0123456789abcdef").i32(1).i32(1);
    // The trailing byte 1 is the decoding flag, which version 8 adds.
    b.str("a@x").str("3").str("20").i32(0).f64(0).u8(1);
    write(b);

    Queue q;
    QueueFileLoad r = downloadtreeLoad(q, file());
    ASSERT_TRUE(r.ok);
    const QueueEntry& c = *q.collectionAt(0);
    EXPECT_EQ(c.Progress, 50);
    EXPECT_EQ(c.DeleteArchives, 0);
    QueueEntry* f = c.Children.at(0).get();
    EXPECT_EQ(f->Key, 0xDEADBEEFu);
    EXPECT_TRUE(f->Decoding);
    EXPECT_EQ(f->Progress, -1);
    ASSERT_EQ(r.decoding.size(), 1u);
    EXPECT_EQ(r.decoding[0], f);
    // The lookup by the upper-case form of the stored Id finds the file.
    EXPECT_EQ(q.Decodelist.file("0123456789ABCDEF0123456789ABCDEF"), f);
}

TEST_F(QueueFileTest, Version10DownloadingFileResumesQueued) {
    // A file stored in status 3 with segments in flight and retry counters.
    Bytes b;
    b.raw("Ver").u8(10).i64(0);
    // The trailing u8(1) is the DeleteArchives byte that version 10 adds.
    common(b, 0, "c", 30, 30, 10).str("1f").u8(0).str("cid").str("/dl").str("").str("").i32(0).u8(1);
    common(b, 3, "f", 30, 10, 10);
    // Status 3 comes back as queued; states "322" come back as "311", with both in-flight segments
    // waiting again.
    b.u32(7).u8(0).u8(0).str("3/3").str("g").str("p").i32(33).str("fid").i32(3).i32(3);
    b.str("a@x").str("b@x").str("c@x").str("3").str("2").str("2").str("10").str("10").str("10");
    // The retry pairs (0, 0), (5, 45000.0) and (1, 45000.1) are dropped on load, and the trailing
    // 0 means the file is not decoding.
    b.i32(0).f64(0).i32(5).f64(45000.0).i32(1).f64(45000.1).u8(0);
    write(b);

    Queue q;
    ASSERT_TRUE(downloadtreeLoad(q, file()).ok);
    const QueueEntry& c = *q.collectionAt(0);
    // 30 file bytes minus 10 done bytes give the 20 remaining bytes checked below.
    EXPECT_EQ(c.DeleteArchives, 1);
    const QueueEntry& f = *c.Children.at(0);
    EXPECT_EQ(f.Status, FileQueued);
    EXPECT_EQ(std::string(f.SegmentStates.begin(), f.SegmentStates.end()), "311");
    EXPECT_EQ(f.SegmentRetries[1], 0);
    EXPECT_DOUBLE_EQ(f.SegmentFailTimes[2], 0.0);
    EXPECT_EQ(f.WaitingSegments, 2u);
    EXPECT_EQ(q.QueueRemainingBytes, 20);
}

// One hand-made file per version 0..10 with exactly the fields that version has:
// an active collection with a downloading file and a decoding file, then a
// paused collection whose record proves the reader stayed aligned.
TEST_F(QueueFileTest, EveryVersionReadsItsFieldsAndTheFollowingRecord) {
    const double date = 43000.25;
    // A missing or shifted field in any version would shift every later read and break the check
    // of the second collection.
    for (int v = 0; v <= 10; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        Bytes b;
        // Version 0 has no header, so the counter comes first.
        if (v > 0) b.raw("Ver").u8(static_cast<std::uint8_t>(v));
        b.i64(777);
        auto collection = [&](std::uint8_t status, const std::string& name, std::int64_t remaining, std::int64_t total,
                              const std::string& parts, std::int32_t progress) {
            b.u8(status).str(name).str(FormatSize(remaining, 0)).i64(remaining).i64(total);
            if (v >= 2) b.f64(date);
            if (v >= 3) b.str(parts);
            if (v >= 1) b.u8(1);
            b.str(name + "-id").str("/dl/" + name);
            if (v >= 4) b.str("pw-" + name);
            if (v >= 5) b.str("/ex/" + name);
            if (v >= 9) b.i32(progress);
            if (v >= 10) b.u8(2);
        };
        // Segments: ids (empty = not listed), states and sizes; retry pairs from version 3.
        auto fileRecord = [&](std::uint8_t status, const std::string& name, std::int64_t fileBytes, std::int64_t doneBytes,
                        const std::string& states, std::int32_t progress, bool decoding) {
            b.u8(status).str(name).str(FormatSize(fileBytes, 0)).i64(fileBytes).i64(doneBytes);
            if (v >= 2) b.f64(date);
            // The key 0xC0DE0000 plus the length of the name gives 0xC0DE0002 for "dl", so a
            // stored key can be told apart from a computed one.
            if (v >= 7) b.u32(0xC0DE0000u + static_cast<std::uint32_t>(name.size()));
            if (v >= 6) b.u8(1);
            const auto n = static_cast<std::int32_t>(states.size());
            std::int32_t present = 0;
            for (char st : states) present += st != '0';
            // The incomplete byte is 1 when fewer segments are present than listed; the parts text
            // is "present/total", for example "3/4" for "1320".
            b.u8(present < n ? 1 : 0).str(std::to_string(present) + "/" + std::to_string(n));
            // Versions 0 and 1 store an age text after the parts text and the date after the Id,
            // instead of the date in the common part.
            if (v <= 1) b.str("7.0d");
            b.str("alt.bin." + name).str("poster").i32(progress).str(name + std::string(32 - name.size(), 'f'));
            if (v <= 1) b.f64(date);
            b.i32(present).i32(n);
            for (std::int32_t i = 0; i < n; ++i) b.str(states[static_cast<std::size_t>(i)] == '0' ? "" : name + std::to_string(i) + "@x");
            for (char st : states) b.str(std::string(1, st));
            for (std::int32_t i = 0; i < n; ++i) b.str(std::to_string(100 * (i + 1)));
            if (v >= 3)
                for (std::int32_t i = 0; i < n; ++i) b.i32(3).f64(date + i);
            if (v >= 8) b.u8(decoding ? 1 : 0);
        };
        // File "dl": segments 100, 200 (fetched), 300 (in flight), 400 (not listed): 600 present, 200 done.
        // File "dec": 100 and 200 fetched, handed to the decoder where the version has the flag.
        collection(0, "first", 900, 900, "2f", 11);
        fileRecord(3, "dl", 600, 200, "1320", 33, false);
        // Where the version stores the decoding flag, the decoding file is written with progress
        // -1, the value a load gives it.
        fileRecord(1, "dec", 300, 300, "33", v >= 8 ? -1 : 100, true);
        // Status 99 must come back as paused, which keeps the remaining bytes of this collection
        // out of the total.
        collection(99, "second", 100, 100, "1f", 0);
        fileRecord(1, "tail", 100, 0, "1", 0, false);
        write(b);

        Queue q;
        const QueueFileLoad r = downloadtreeLoad(q, file());
        // Prints the logged error before the assertion stops this version's run, so the failure
        // shows where reading broke.
        if (!r.ok)
            for (const auto& line : LogQueue::instance().takeAll()) ADD_FAILURE() << line.text;
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.version, v);
        EXPECT_EQ(q.TransferredBytes, 777);
        ASSERT_EQ(q.collectionCount(), 2u);
        const QueueEntry& c = *q.collectionAt(0);
        EXPECT_EQ(c.Status, CollectionActive);
        EXPECT_EQ(c.Name, "first");
        EXPECT_EQ(c.RemainingBytes, 900);
        EXPECT_EQ(c.TotalBytes, 900);
        EXPECT_DOUBLE_EQ(c.PostDate, v >= 2 ? date : 0.0);
        EXPECT_EQ(c.PartsText, v >= 3 ? "2f" : "");
        EXPECT_EQ(c.Unrar, v >= 1);
        EXPECT_EQ(c.Id, "first-id");
        EXPECT_EQ(c.DownloadFolder, "/dl/first");
        EXPECT_EQ(c.UnrarPassword, v >= 4 ? "pw-first" : "");
        EXPECT_EQ(c.UnrarFolder, v >= 5 ? "/ex/first" : "");
        EXPECT_EQ(c.Progress, v >= 9 ? 11 : 0);
        EXPECT_EQ(c.DeleteArchives, v >= 10 ? 2 : 0);
        ASSERT_EQ(c.Children.size(), 2u);

        const QueueEntry& f = *c.Children[0];
        EXPECT_EQ(f.Status, FileQueued);
        EXPECT_EQ(f.Name, "dl");
        EXPECT_EQ(f.FileBytes, 600);
        EXPECT_EQ(f.DoneBytes, 200);
        // From version 7 the stored key is used; before it the key is MakeKey("dl4"), the name
        // followed by the segment count.
        EXPECT_EQ(f.Key, v >= 7 ? 0xC0DE0002u : MakeKey("dl4"));
        EXPECT_EQ(f.InHistory, v >= 6);
        EXPECT_TRUE(f.Incomplete);
        EXPECT_EQ(f.PartsText, "3/4");
        // Up to version 1 the stored age text is kept; from version 2 it is computed from the
        // date.
        EXPECT_EQ(f.AgeText, v <= 1 ? "7.0d" : FormatAge(date));
        EXPECT_DOUBLE_EQ(f.PostDate, date);
        EXPECT_EQ(f.Group, "alt.bin.dl");
        EXPECT_EQ(f.Poster, "poster");
        EXPECT_EQ(f.Progress, 33);
        EXPECT_EQ(f.Id, "dl" + std::string(30, 'f'));
        EXPECT_EQ(f.SegmentsPresent, 3);
        // The in-flight '2' at index 2 comes back as '1', giving two waiting segments together
        // with index 1.
        EXPECT_EQ(std::string(f.SegmentStates.begin(), f.SegmentStates.end()), "1310");
        EXPECT_EQ(f.MessageIds[2], "dl2@x");
        EXPECT_EQ(f.MessageIds[3], "");
        EXPECT_EQ(f.SegmentSizes[3], 400u);
        EXPECT_EQ(f.SegmentRetries.stored(), 0u);
        EXPECT_EQ(f.SegmentFailTimes.stored(), 0u);
        EXPECT_EQ(f.WaitingSegments, 2u);
        EXPECT_FALSE(f.Decoding);

        const QueueEntry& d = *c.Children[1];
        EXPECT_EQ(d.Name, "dec");
        EXPECT_EQ(d.Decoding, v >= 8);
        EXPECT_EQ(q.Decodelist.count(), v >= 8 ? 1u : 0u);
        EXPECT_EQ(r.decoding.size(), v >= 8 ? 1u : 0u);

        const QueueEntry& second = *q.collectionAt(1);
        EXPECT_EQ(second.Status, CollectionPaused);
        EXPECT_EQ(second.Name, "second");
        EXPECT_EQ(second.DownloadFolder, "/dl/second");
        ASSERT_EQ(second.Children.size(), 1u);
        EXPECT_EQ(second.Children[0]->Name, "tail");
        EXPECT_EQ(second.Children[0]->MessageIds[0], "tail0@x");
        // Three files in all: "dl", "dec" and "tail".
        EXPECT_EQ(q.Queuelist.count(), 3u);
        // Only the active collection's unpaused files count: 600 - 200 + 300 - 300.
        EXPECT_EQ(q.QueueRemainingBytes, 400);
        // Collection summaries are taken as stored; after the next change they agree with a recount.
        for (std::size_t i = 0; i < q.collectionCount(); ++i) {
            // Refreshing the summaries first lets the consistency check compare recounted values
            // rather than the stored ones.
            q.collectionAt(i)->updateCollectionProgress();
            RefreshCollection(*q.collectionAt(i));
        }
        test::expectQueueConsistent(q);
    }
}

TEST_F(QueueFileTest, EveryTruncationIsKeptAsideOrLoadsWholeRecords) {
    Queue q;
    q.TransferredBytes = 5;
    QueueEntry* c = addCollection(q, "c", CollectionActive);
    addFile(q, c, "one", FileQueued, "31");
    addFile(q, c, "two", FilePaused, "1");
    ASSERT_TRUE(downloadtreeSave(q, dir.path(), "full.vex"));
    const std::string full = test::readFile(dir / "full.vex");

    int kept = 0;
    // Tries every prefix of a valid file shorter than the whole, from one byte up to one byte
    // short.
    for (std::size_t len = 1; len < full.size(); ++len) {
        const std::string cut = full.substr(0, len);
        test::writeFile(file(), cut);
        Queue back;
        QueueFileLoad r = downloadtreeLoad(back, file());
        auto lines = LogQueue::instance().takeAll();
        if (r.ok) {
            // Only a cut at a record boundary can pass: whole records, nothing half-read.
            ASSERT_LE(back.fileCount(), 2u) << len;
            EXPECT_TRUE(lines.empty()) << len;
            continue;
        }
        ++kept;
        EXPECT_EQ(back.collectionCount(), 0u) << len;
        EXPECT_EQ(back.Queuelist.count(), 0u) << len;
        EXPECT_EQ(back.QueueRemainingBytes, 0) << len;
        EXPECT_TRUE(r.decoding.empty());
        // A failed load moves the file aside, so the next save cannot overwrite the damaged bytes.
        EXPECT_FALSE(std::filesystem::exists(file())) << len;
        EXPECT_EQ(r.keptAs, dir / "queue.vex.bad");
        EXPECT_EQ(test::readFile(r.keptAs), cut) << len;
        ASSERT_EQ(lines.size(), 1u) << len;
        EXPECT_EQ(lines[0].level, LogError);
        EXPECT_NE(lines[0].text.find("queue.vex.bad"), std::string::npos);
        // Removing the kept copy lets the next failure use the same ".bad" name, which the check
        // of r.keptAs above relies on.
        std::filesystem::remove(r.keptAs);
    }
    // Cuts inside the header, the counter and each record fail; a handful of boundaries pass.
    EXPECT_GE(kept, static_cast<int>(full.size()) - 6);
}

TEST_F(QueueFileTest, HostileOrCorruptContentIsKeptAside) {
    auto header = [] { return Bytes().raw("Ver").u8(10).i64(0); };
    // A version 10 collection record with empty parts, password and unrar folder texts; it takes
    // the builder by value, so each case gets its own copy.
    auto coll = [](Bytes b) {
        common(b, 0, "c", 1, 1, 10).str("").u8(0).str("cid").str("/dl").str("").str("").i32(0).u8(0);
        return b;
    };
    // A file record that stops after the segment count n, so each case appends its own segment
    // fields or leaves them out.
    auto fileHead = [](Bytes b, std::int32_t n) {
        common(b, 1, "f", 1, 0, 10).u32(1).u8(0).u8(0).str("1/1").str("g").str("p").i32(0).str("fid").i32(1).i32(n);
        return b;
    };
    // A whole one-segment file record with the given FileBytes and DoneBytes.
    auto sized = [](Bytes b, std::int64_t fileBytes, std::int64_t doneBytes) {
        common(b, 1, "f", fileBytes, doneBytes, 10).u32(1).u8(0).u8(0).str("1/1").str("g").str("p").i32(0).str("fid");
        b.i32(1).i32(1).str("a").str("1").str("1").i32(0).f64(0).u8(0);
        return b;
    };
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case has to fail as a whole: a check on range, status, order, count, length, text or a
    // missing field must reject the file rather than load part of it.
    const Case cases[] = {
        {"short garbage", "abc"},
        {"negative file size", sized(coll(header()), -1, 0).s},
        {"negative done bytes", sized(coll(header()), 5000, kMin).s},
        {"sizes overflowing the queue total", sized(sized(coll(header()), kMax, 0), kMax, 0).s},
        {"future version", Bytes().raw("Ver").u8(11).i64(0).s},
        {"unknown status", header().u8(7).s},
        {"file before any collection", fileHead(header(), 1).str("a").str("1").str("1").i32(0).f64(0).u8(0).s},
        {"huge segment count", fileHead(coll(header()), 0x7FFFFFFF).s},
        {"negative segment count", fileHead(coll(header()), -1).str("a").s},
        {"huge string length", coll(header()).u8(1).u32(0xFFFFFFF0).s},
        {"bad state", fileHead(coll(header()), 1).str("a").str("7").str("1").i32(0).f64(0).u8(0).s},
        {"long state", fileHead(coll(header()), 1).str("a").str("11").str("1").i32(0).f64(0).u8(0).s},
        {"bad size", fileHead(coll(header()), 1).str("a").str("1").str("12x").i32(0).f64(0).u8(0).s},
        {"empty size", fileHead(coll(header()), 1).str("a").str("1").str("").i32(0).f64(0).u8(0).s},
        {"missing decoding flag", fileHead(coll(header()), 1).str("a").str("1").str("1").i32(0).f64(0).s},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps the ".bad" name free, so each kept copy can be read
        // back by name.
        TempDir d;
        test::writeFile(d / "queue.vex", c.bytes);
        Queue q;
        QueueFileLoad r = downloadtreeLoad(q, d / "queue.vex");
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(q.collectionCount(), 0u) << c.what;
        EXPECT_EQ(test::readFile(d / "queue.vex.bad"), c.bytes) << c.what;
        auto lines = LogQueue::instance().takeAll();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0].level, LogError) << c.what;
    }
}

TEST_F(QueueFileTest, RandomDamageNeverCrashes) {
    Queue q;
    QueueEntry* c = addCollection(q, "c", CollectionActive);
    for (int i = 0; i < 5; ++i) addFile(q, c, "file" + std::to_string(i), FileQueued, "3120");
    ASSERT_TRUE(downloadtreeSave(q, dir.path(), "full.vex"));
    const std::string full = test::readFile(dir / "full.vex");
    // The fixed seed makes every run overwrite the same bytes, so a failure can be reproduced.
    std::mt19937 rng(1234);
    for (int round = 0; round < 500; ++round) {
        std::string damaged = full;
        const int flips = 1 + static_cast<int>(rng() % 4);
        // Overwrites one to four bytes at random positions with random values.
        for (int k = 0; k < flips; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng());
        test::writeFile(file(), damaged);
        Queue back;
        QueueFileLoad r = downloadtreeLoad(back, file());
        // The only requirement is no crash and an empty queue after a failed load; the kept copy
        // is removed so that the next round starts from the same state.
        if (!r.ok) {
            EXPECT_EQ(back.collectionCount(), 0u);
            std::filesystem::remove(r.keptAs);
        }
        back.clear();
    }
    // Failed loads logged errors; emptying the log keeps them from reaching later tests.
    LogQueue::instance().takeAll();
}

TEST_F(QueueFileTest, NextSaveAfterDamageDoesNotOverwriteTheKeptFile) {
    test::writeFile(file(), "Ver\x0a garbage that is not a queue");
    Queue q;
    QueueFileLoad r = downloadtreeLoad(q, file());
    ASSERT_FALSE(r.ok);
    QueueEntry* c = addCollection(q, "new", CollectionActive);
    addFile(q, c, "n", FileQueued, "1");
    ASSERT_TRUE(downloadtreeSave(q, dir.path(), "queue.vex"));
    // The save after a failed load writes queue.vex again while the copy kept aside stays
    // untouched.
    EXPECT_EQ(test::readFile(r.keptAs), "Ver\x0a garbage that is not a queue");
    Queue back;
    EXPECT_TRUE(downloadtreeLoad(back, file()).ok);
    EXPECT_EQ(back.fileCount(), 1u);
    // A second damaged file is kept under a new name.
    test::writeFile(file(), "XY");
    Queue q2;
    QueueFileLoad r2 = downloadtreeLoad(q2, file());
    EXPECT_FALSE(r2.ok);
    // The earlier ".bad" file still exists, so the second damaged file has to be kept under a
    // different name.
    EXPECT_NE(r2.keptAs, r.keptAs);
    EXPECT_EQ(test::readFile(r2.keptAs), "XY");
    LogQueue::instance().takeAll();
}

TEST_F(QueueFileTest, UnopenableFileIsKeptAside) {
    write(Bytes().raw("Ver").u8(10).i64(1));
    // With no permissions the file cannot be opened, which counts as damage: the file is moved
    // aside and one error is logged.
    std::filesystem::permissions(file(), std::filesystem::perms::none);
    // Skips the test when the open still succeeds despite no permissions, because the failure this
    // test checks cannot happen then.
    if (BinaryReader probe; probe.open(file())) GTEST_SKIP() << "running with rights that read any file";
    Queue q;
    QueueFileLoad r = downloadtreeLoad(q, file());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_TRUE(std::filesystem::exists(r.keptAs));
    auto lines = LogQueue::instance().takeAll();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogError);
}

TEST_F(QueueFileTest, FailedSaveLeavesThePreviousFile) {
    Queue q;
    addFile(q, addCollection(q, "c", CollectionActive), "f", FileQueued, "1");
    ASSERT_TRUE(downloadtreeSave(q, dir.path(), "queue.vex"));
    const std::string before = test::readFile(file());
    // A directory already at the temporary file's path makes the save fail before queue.vex is
    // replaced.
    std::filesystem::create_directories(dir / "queue.vex.tmp" / "blocker");
    q.TransferredBytes = 99;
    EXPECT_FALSE(downloadtreeSave(q, dir.path(), "queue.vex"));
    EXPECT_EQ(test::readFile(file()), before);
    // A save into a folder that does not exist also fails and reports it.
    EXPECT_FALSE(downloadtreeSave(q, dir / "no-such-folder", "queue.vex"));
}
