#pragma once
// One PAR2 job: a file for the PAR2 thread, from the decoder, a recheck or an import.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "codec/ChunkCrcs.h"
#include "codec/par2/Par2.h"

namespace vexlo {

enum Par2UnrarChoice { UnrarUnmark = 0, UnrarMark = 1, UnrarKeep = 2 };
// Archive deletion after extraction: follow DeleteUnraredFiles, always, never.
enum Par2ArchiveDeletion { DeleteByOption = 0, DeleteAlways = 1, DeleteNever = 2 };

struct Par2Job {
    std::string path;
    std::optional<Md5Digest> md5;  // known from decoding; none forces a scan
    std::shared_ptr<const ChunkCrcs> crcs;  // gathered while decoding; matched by block CRCs when present
    std::string key;               // collection Id, set ID in hex (recheck), or empty (import)
    bool collectionComplete = false;
    bool checkMode = false;        // recheck: scan against the set named by key
    Par2UnrarChoice unrarChoice = UnrarKeep;
    std::string collectionName;
    std::string password;
    std::string unrarFolder;
    Par2ArchiveDeletion archiveDeletion = DeleteByOption;
    std::string downloadFolder;    // a job with no path: the collection's download folder
    bool folderSearched = false;   // collection check: its folder was searched for sets once
    // A collection check whose file the queue keeps until the check's sets are saved: run
    // on the main thread once par2info.vex holds them (or right away with SavePAR2info off).
    std::function<void()> whenSaved;

    // Only the collection check of a job's collection, after the job's file.
    static Par2Job collectionCheck(const Par2Job& after, const std::string& downloadFolder) {
        Par2Job j = after;
        j.path.clear();
        j.md5.reset();
        j.crcs.reset();
        j.checkMode = false;
        j.collectionComplete = true;
        j.downloadFolder = downloadFolder;
        return j;
    }
    // A file checked again against the set it belongs to.
    static Par2Job recheck(const std::string& path, const TPar2& set) {
        Par2Job j;
        j.path = path;
        j.key = set.setIdHex();
        j.checkMode = true;
        j.unrarChoice = UnrarKeep;
        j.password = set.password;
        j.unrarFolder = set.unrarFolder;
        j.archiveDeletion = static_cast<Par2ArchiveDeletion>(set.archiveDeletion);
        return j;
    }
    // A .par2 file chosen with "Import PAR2 file(s)".
    static Par2Job import(const std::string& path, const std::string& folder) {
        Par2Job j;
        j.path = path;
        j.unrarChoice = UnrarUnmark;
        j.collectionName = "temp";
        j.unrarFolder = folder;
        return j;
    }
};

}  // namespace vexlo
