#pragma once
// One PAR2 job: a file for the PAR2 thread, from the decoder, a recheck or an import.
#include <algorithm>
#include <optional>
#include <string>

#include "codec/par2/Par2.h"
#include "queue/QueueEntry.h"

namespace vexlo {

enum Par2UnrarChoice { UnrarUnmark = 0, UnrarMark = 1, UnrarKeep = 2 };
// Archive deletion after extraction: follow DeleteUnraredFiles, always, never.
enum Par2ArchiveDeletion { DeleteByOption = 0, DeleteAlways = 1, DeleteNever = 2 };

struct Par2Job {
    std::string path;
    std::optional<Md5Digest> md5;  // known from decoding; none forces a scan
    std::string key;               // collection Id, set ID in hex (recheck), or empty (import)
    bool collectionComplete = false;
    bool checkMode = false;        // recheck: scan against the set named by key
    int unrarChoice = UnrarKeep;
    std::string collectionName;
    std::string password;
    std::string unrarFolder;
    int archiveDeletion = DeleteByOption;

    // A decoded file of a collection; md5Raw holds the 16 digest bytes, or is empty.
    static Par2Job decoded(const std::string& path, const std::string& md5Raw, const QueueEntry& collection) {
        Par2Job j;
        j.path = path;
        if (md5Raw.size() == 16) {
            Md5Digest d;
            std::copy(md5Raw.begin(), md5Raw.end(), d.begin());
            j.md5 = d;
        }
        j.key = collection.Id;
        j.collectionComplete = collection.RemainingBytes <= 0;
        j.unrarChoice = collection.Unrar ? UnrarMark : UnrarUnmark;
        j.collectionName = collection.Name;
        j.password = collection.UnrarPassword;
        j.unrarFolder = collection.UnrarFolder;
        j.archiveDeletion = collection.DeleteArchives <= DeleteNever ? collection.DeleteArchives : DeleteByOption;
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
