/*
 * Builds collections and files in a test queue and keeps the queue's byte totals, key list and
 * collection state in step with them. collection() inserts a collection and then adds each file
 * through file(). file() fills in the segments, derives the key, inserts the file, registers it in
 * Queuelist and adds its bytes to the collection and queue totals. names() and byName() read the
 * result back by name.
 */
#include "QueueFixture.h"

#include "queue/MakeKey.h"

namespace vexlo::test {

QueueEntry* QueueFixture::collection(const std::string& name, const std::vector<std::vector<std::uint32_t>>& files,
                                     std::uint8_t status) {
    auto c = std::make_unique<QueueEntry>();
    c->Name = name;
    c->Status = status;
    // The id is 28 'c' characters followed by 1000 plus the current count, so with two collections
    // already present the suffix is "1002".
    c->Id = std::string(28, 'c') + std::to_string(1000 + q.collectionCount());
    QueueEntry* raw = q.insertCollection(std::move(c));
    for (std::size_t i = 0; i < files.size(); ++i) file(raw, name + ".f" + std::to_string(i), files[i]);
    return raw;
}

QueueEntry* QueueFixture::file(QueueEntry* c, const std::string& name, const std::vector<std::uint32_t>& sizes) {
    // Shared by every fixture and test in the process, so file ids keep counting up across tests.
    static int serial = 0;
    auto f = std::make_unique<QueueEntry>();
    f->Name = name;
    f->Status = FileQueued;
    f->initSegments(static_cast<std::uint32_t>(sizes.size()));
    const std::string n = std::to_string(++serial);
    // Zero-pads to 32 characters: serial 7 becomes 31 zeros followed by "7".
    f->Id = std::string(32 - n.size(), '0') + n;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        f->MessageIds.set(i, name + "." + std::to_string(i) + "@x");
        f->SegmentStates[i] = SegWaiting;
        f->SegmentSizes[i] = sizes[i];
        f->FileBytes += sizes[i];
        ++f->SegmentsPresent;
    }
    f->updatePartsText();
    f->Key = fileKey(f->Name, f->segmentCount());
    QueueEntry* raw = q.insertFile(c, std::move(f));
    raw->updateSizeText();  // a file's text once it is one (Level 1)
    // Registered after insertFile, because f was moved and only raw points to the stored entry.
    q.Queuelist.addEntry(raw->Key, raw);
    c->RemainingBytes += raw->FileBytes;
    c->TotalBytes += raw->FileBytes;
    // A paused collection still counts the bytes in its own totals but not in the queue's
    // remaining bytes.
    if (c->Status != CollectionPaused) q.QueueRemainingBytes += raw->FileBytes;
    c->updateSizeText();
    RefreshCollection(*c);
    return raw;
}

std::vector<std::string> QueueFixture::names() const {
    std::vector<std::string> out;
    for (const auto& c : q.collections()) out.push_back(c->Name);
    return out;
}

std::vector<std::string> QueueFixture::names(const QueueEntry* c) {
    std::vector<std::string> out;
    for (const auto& f : c->Children) out.push_back(f->Name);
    return out;
}

// Collections are checked in order, each before its own files, and the first match wins; nullptr
// when no name matches.
QueueEntry* QueueFixture::byName(const std::string& name) const {
    for (const auto& c : q.collections()) {
        if (c->Name == name) return c.get();
        for (const auto& f : c->Children)
            if (f->Name == name) return f.get();
    }
    return nullptr;
}

}  // namespace vexlo::test
