#include "QueueFixture.h"

#include "queue/MakeKey.h"
#include "queue/QueueText.h"

namespace vexlo::test {

QueueEntry* QueueFixture::collection(const std::string& name, const std::vector<std::vector<std::uint32_t>>& files,
                                     std::uint8_t status) {
    auto c = std::make_unique<QueueEntry>();
    c->Name = name;
    c->Status = status;
    c->Id = std::string(28, 'c') + std::to_string(1000 + q.collectionCount());
    QueueEntry* raw = q.insertCollection(std::move(c));
    for (std::size_t i = 0; i < files.size(); ++i) file(raw, name + ".f" + std::to_string(i), files[i]);
    return raw;
}

QueueEntry* QueueFixture::file(QueueEntry* c, const std::string& name, const std::vector<std::uint32_t>& sizes) {
    static int serial = 0;
    auto f = std::make_unique<QueueEntry>();
    f->Name = name;
    f->Status = FileQueued;
    f->initSegments(static_cast<std::uint32_t>(sizes.size()));
    const std::string n = std::to_string(++serial);
    f->Id = std::string(32 - n.size(), '0') + n;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        f->MessageIds.set(i, name + "." + std::to_string(i) + "@x");
        f->SegmentStates[i] = SegWaiting;
        f->SegmentSizes[i] = sizes[i];
        f->FileBytes += sizes[i];
        ++f->SegmentsPresent;
    }
    f->updatePartsText();
    f->updateSizeText();
    f->Key = fileKey(f->Name, f->segmentCount());
    QueueEntry* raw = q.insertFile(c, std::move(f));
    q.Queuelist.addEntry(raw->Key, raw);
    c->RemainingBytes += raw->FileBytes;
    c->TotalBytes += raw->FileBytes;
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

QueueEntry* QueueFixture::byName(const std::string& name) const {
    for (const auto& c : q.collections()) {
        if (c->Name == name) return c.get();
        for (const auto& f : c->Children)
            if (f->Name == name) return f.get();
    }
    return nullptr;
}

void QueueFixture::expectConsistent() const {
    std::int64_t queueRemaining = 0;
    for (const auto& c : q.collections()) {
        std::int64_t total = 0;
        std::int32_t active = 0;
        for (const auto& f : c->Children) {
            std::int64_t bytes = 0, done = 0;
            std::int32_t inFlight = 0;
            for (std::uint32_t g = 0; g < f->segmentCount(); ++g) {
                if (f->SegmentStates[g] != SegMissing) bytes += f->SegmentSizes[g];
                if (f->SegmentStates[g] == SegFetched) done += f->SegmentSizes[g];
                if (f->SegmentStates[g] == SegFetching) ++inFlight;
            }
            EXPECT_EQ(f->FileBytes, bytes) << f->Name;
            EXPECT_EQ(f->DoneBytes, done) << f->Name;
            EXPECT_EQ(f->ActiveSegments, inFlight) << f->Name;
            EXPECT_EQ(f->Parent, c.get()) << f->Name;
            active += inFlight;
            if (f->Status == FilePaused) continue;
            total += bytes;
            if (c->Status != CollectionPaused) queueRemaining += bytes - done;
        }
        EXPECT_EQ(c->TotalBytes, total) << c->Name;
        EXPECT_EQ(c->RemainingBytes, total) << c->Name;
        EXPECT_EQ(c->ActiveSegments, active) << c->Name;
        EXPECT_EQ(c->SizeText, FormatSize(c->RemainingBytes, 0)) << c->Name;
    }
    EXPECT_EQ(q.QueueRemainingBytes, queueRemaining);
}

}  // namespace vexlo::test
