/*
 * Writes a Queue as one JSON object by hand. It has top-level byte totals and a "collections"
 * array, and each collection holds a "files" array with the per-file status, byte counts and
 * counts of segment states. The local field() helpers append "name":value plus a comma, so each
 * object's last member is written inline without one. The output ends with a newline.
 */
#include "app/commands/QueueJson.h"

#include "app/commands/JsonWriter.h"
#include "queue/Queue.h"

namespace vexlo {

namespace {
// comma defaults to true; every use in this file is followed by another member, so the comma is
// always needed.
void field(std::string& out, const char* name, std::int64_t v, bool comma = true) {
    out += '"';
    out += name;
    out += "\":";
    out += std::to_string(v);
    if (comma) out += ',';
}

void field(std::string& out, const char* name, const std::string& v, bool comma = true) {
    out += '"';
    out += name;
    out += "\":";
    out += jsonString(v);
    if (comma) out += ',';
}

// Any status outside the four listed ones is reported as "unknown".
const char* fileStatusName(std::uint8_t s) {
    switch (s) {
        case FileQueued: return "queued";
        case FilePaused: return "paused";
        case FileDownloading: return "downloading";
        case FileRetryWait: return "retry-wait";
    }
    return "unknown";
}
}  // namespace

std::string queueToJson(const Queue& q) {
    std::string out = "{";
    field(out, "remainingBytes", q.QueueRemainingBytes);
    field(out, "transferredBytes", q.TransferredBytes);
    out += "\"collections\":[";
    for (std::size_t ci = 0; ci < q.collectionCount(); ++ci) {
        const QueueEntry* c = q.collectionAt(ci);
        if (ci) out += ',';
        out += '{';
        field(out, "name", c->Name);
        // Every collection status other than CollectionPaused is reported as "active".
        field(out, "status", c->Status == CollectionPaused ? std::string("paused") : std::string("active"));
        field(out, "downloadFolder", c->DownloadFolder);
        field(out, "remainingBytes", c->RemainingBytes);
        field(out, "totalBytes", c->TotalBytes);
        out += "\"files\":[";
        for (std::size_t fi = 0; fi < c->Children.size(); ++fi) {
            const QueueEntry* f = c->Children[fi].get();
            // The characters '0' to '3' in SegmentStates are counted as missing, waiting, fetching
            // and fetched; any other byte is skipped. For example, "0033" gives 2 missing and 2
            // fetched.
            std::int64_t counts[4] = {0, 0, 0, 0};
            for (std::uint8_t st : f->SegmentStates)
                if (st >= '0' && st <= '3') ++counts[st - '0'];
            if (fi) out += ',';
            out += '{';
            field(out, "name", f->Name);
            field(out, "id", f->Id);
            field(out, "status", std::string(fileStatusName(f->Status)));
            field(out, "fileBytes", f->FileBytes);
            field(out, "doneBytes", f->DoneBytes);
            // The total comes from segmentCount(), not from the sum of the four counts, so the two
            // can differ when SegmentStates holds other bytes.
            field(out, "segments", f->segmentCount());
            field(out, "segmentsMissing", counts[0]);
            field(out, "segmentsWaiting", counts[1]);
            field(out, "segmentsFetching", counts[2]);
            field(out, "segmentsFetched", counts[3]);
            out += "\"incomplete\":";
            out += f->Incomplete ? "true" : "false";
            out += ",\"decoding\":";
            out += f->Decoding ? "true" : "false";
            out += '}';
        }
        out += "]}";
    }
    out += "]}\n";
    return out;
}

}  // namespace vexlo
