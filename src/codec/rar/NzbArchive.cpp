/*
 * Turns a ZIP or GZIP file, chosen by its name suffix, into NzbDocument pairs of name and content
 * held in memory. readArchive hands the file to readZip or readGzip, which append documents to
 * out. On failure they fill error with the message and failed with the name of the entry being
 * read. extractToMemory only passes that message on, while extractToFolder writes every document
 * that was read, even after a failure, under the folder through SafeEntryPath and logs each
 * result. Each document is capped at MaxDocument, 1 GiB.
 */
#include "codec/rar/NzbArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <memory>

#include "base/BinaryFile.h"
#include "base/Log.h"
#include "base/Strings.h"
#include "codec/rar/SafeEntryPath.h"
#include "codec/rar/ThreadUtf8Locale.h"

namespace vexlo {

namespace fs = std::filesystem;

namespace {

// No NZB document comes near this; a bigger entry is a decompression bomb.
constexpr std::size_t MaxDocument = std::size_t(1) << 30;

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

bool readZip(const fs::path& path, std::vector<NzbDocument>& out, std::string& error, std::string& failed) {
    ThreadUtf8Locale utf8;
    std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        error = archive_error_string(a.get()) ? archive_error_string(a.get()) : "Cannot open";
        return false;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) return true;
        // Warnings pass; only codes below ARCHIVE_WARN, the failed and fatal ones, stop the read.
        if (r < ARCHIVE_WARN) {
            error = archive_error_string(a.get()) ? archive_error_string(a.get()) : "Corrupt archive";
            return false;
        }
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name) name = archive_entry_pathname(entry);
        // Folders, links and entries not ending in .nzb (any case) are skipped without being read.
        if (!name || archive_entry_filetype(entry) != AE_IFREG || !endsWithNoCase(name, ".nzb")) continue;
        NzbDocument doc;
        doc.name = name;
        // failed names the entry while its data is being read and is cleared once the entry is
        // whole, so after a failure it tells which entry broke.
        failed = name;
        char buf[64 * 1024];
        for (;;) {
            la_ssize_t n = archive_read_data(a.get(), buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                error = std::string(archive_error_string(a.get()) ? archive_error_string(a.get()) : "Corrupt data") +
                        ": " + doc.name;
                return false;
            }
            // The test comes before appending, so a document never grows past 1 GiB.
            if (doc.data.size() + static_cast<std::size_t>(n) > MaxDocument) {
                error = "Entry too large: " + doc.name;
                return false;
            }
            doc.data.append(buf, static_cast<std::size_t>(n));
        }
        failed.clear();
        out.push_back(std::move(doc));
    }
}

std::string gzipName(const char* stored, const fs::path& path) {
    std::string name = stored;
    // Only the last component of the stored name is kept, cut at '/' or '\\', so "dir\\show.nzb"
    // gives "show.nzb".
    std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (name.empty() || name == "." || name == "..") {
        name = path.filename().string();
        if (endsWithNoCase(name, ".gz")) name.resize(name.size() - 3);
    }
    return name;
}

bool readGzip(const fs::path& path, std::vector<NzbDocument>& out, std::string& error, std::string& failed) {
    std::string packed;
    if (!loadFile(path, packed)) {
        error = "Cannot read";
        return false;
    }
    z_stream z{};
    // 16 + MAX_WBITS makes zlib expect a gzip wrapper, whose header fields inflateGetHeader then
    // fills in.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        error = "zlib failure";
        return false;
    }
    char storedName[256] = {};
    gz_header head{};
    head.name = reinterpret_cast<Bytef*>(storedName);
    // One byte stays free, so the zeroed array still ends the stored name with a NUL when it is
    // cut at 255 bytes.
    head.name_max = sizeof storedName - 1;
    inflateGetHeader(&z, &head);
    NzbDocument doc;
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    char buf[64 * 1024];
    bool ok = true;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        int r = inflate(&z, Z_NO_FLUSH);
        // Output is appended before the size check, so a member may pass 1 GiB by up to one 64 KiB
        // buffer before it is refused.
        doc.data.append(buf, sizeof buf - z.avail_out);
        if (doc.data.size() > MaxDocument) {
            error = "Member too large";
            ok = false;
            break;
        }
        if (r == Z_STREAM_END) {
            if (z.avail_in == 0) break;
            // Further members are inflated into the same document, so concatenated gzip members
            // come out as one text.
            inflateReset(&z);  // another member follows
            continue;
        }
        if (r != Z_OK) {
            error = z.msg ? z.msg : "Corrupt data";
            ok = false;
            break;
        }
        // Input used up while output space is left means the stream stopped before its end.
        if (z.avail_in == 0 && z.avail_out != 0) {
            error = "Unexpected end of data";
            ok = false;
            break;
        }
    }
    inflateEnd(&z);
    doc.name = gzipName(storedName, path);
    if (!ok) {
        failed = doc.name;
        return false;
    }
    out.push_back(std::move(doc));
    return true;
}

bool readArchive(const fs::path& archive, std::vector<NzbDocument>& out, std::string& error, std::string& failed) {
    switch (NzbArchive::kindOf(archive)) {
    case NzbArchive::Kind::Zip:
        return readZip(archive, out, error, failed);
    case NzbArchive::Kind::Gzip:
        return readGzip(archive, out, error, failed);
    case NzbArchive::Kind::Unknown:
        break;
    }
    error = "Not a ZIP or GZIP file";
    return false;
}

}  // namespace

NzbArchive::Kind NzbArchive::kindOf(const fs::path& archive) {
    std::string name = archive.filename().string();
    if (endsWithNoCase(name, ".zip")) return Kind::Zip;
    if (endsWithNoCase(name, ".gz")) return Kind::Gzip;
    return Kind::Unknown;
}

bool NzbArchive::extractToMemory(const fs::path& archive, std::vector<NzbDocument>& out, std::string* error) {
    std::string message, failed;
    bool ok = readArchive(archive, out, message, failed);
    if (!ok && error) *error = message;
    return ok;
}

std::vector<fs::path> NzbArchive::extractToFolder(const fs::path& archive, const fs::path& folder) {
    const std::string tag = kindOf(archive) == Kind::Gzip ? "[GZIP] " : "[ZIP] ";
    std::vector<NzbDocument> docs;
    std::string error, failed;
    bool complete = readArchive(archive, docs, error, failed);
    std::vector<fs::path> written;
    SafeEntryPath guard(folder);
    for (const auto& doc : docs) {
        fs::path target = guard.resolve(doc.name);
        // An empty result, or a target whose parent lies outside the folder, is refused and
        // logged, and the other documents go on.
        if (target.empty() || !guard.parentInside(target)) {
            logMsg(LogTag::Nzb, tag + "Refused unsafe entry name " + doc.name + " in " + archive.string(), LogError);
            continue;
        }
        std::error_code ec;
        // Errors here are ignored; only the result of saveFileAtomic decides whether the entry
        // counts as written.
        fs::create_directories(target.parent_path(), ec);
        if (saveFileAtomic(target, doc.data)) {
            logMsg(LogTag::Nzb, tag + target.string() + " extracted.", LogNormal, true);
            written.push_back(target);
        } else {
            logMsg(LogTag::Nzb, tag + "Error extracting " + target.string(), LogError);
        }
    }
    if (!complete) {
        // The failure is logged against the broken entry's path in the folder when it is known,
        // else against the archive, followed by the reader's message.
        fs::path target = failed.empty() ? fs::path() : guard.resolve(failed);
        logMsg(LogTag::Nzb, tag + "Error extracting " + (target.empty() ? archive : target).string(), LogError);
        logMsg(LogTag::Nzb, tag + error, LogError, true);
    }
    return written;
}

}  // namespace vexlo
