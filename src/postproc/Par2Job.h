#pragma once
// One PAR2 job: a file for the PAR2 thread, from the decoder, a recheck or an import.
#include <algorithm>
#include <optional>
#include <string>

#include "codec/par2/Par2.h"
#include "postproc/DecodedFileReceiver.h"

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

    // A job from its nine texts (the decoder's hand-over): path followed by 16 MD5 bytes
    // ("a" x 16: unknown), key, complete, check mode, unrar choice, collection name,
    // password, unrar folder, archive deletion. None when the first text is too short.
    static std::optional<Par2Job> fromTexts(const Par2JobTexts& t) {
        if (t[0].size() <= 16) return std::nullopt;
        Par2Job j;
        j.path = t[0].substr(0, t[0].size() - 16);
        const std::string md5 = t[0].substr(t[0].size() - 16);
        if (md5 != std::string(16, 'a')) {
            Md5Digest d;
            std::copy(md5.begin(), md5.end(), d.begin());
            j.md5 = d;
        }
        j.key = t[1];
        j.collectionComplete = t[2] == "1";
        j.checkMode = t[3] == "1";
        j.unrarChoice = t[4] == "1" ? UnrarMark : t[4] == "0" ? UnrarUnmark : UnrarKeep;
        j.collectionName = t[5];
        j.password = t[6];
        j.unrarFolder = t[7];
        j.archiveDeletion = t[8] == "1" ? DeleteAlways : t[8] == "2" ? DeleteNever : DeleteByOption;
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
