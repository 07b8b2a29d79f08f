/*
 * Saves and loads the PAR2 info records of the sets. The writer puts a version header first and
 * lets each TPar2 write its own record, and the reader builds one TPar2 per record until the file
 * ends.
 */
#include "codec/par2/Par2Cache.h"

#include "base/BinaryFile.h"
#include "base/Log.h"

namespace vexlo {

bool WritePar2Cache(const std::filesystem::path& path, const std::vector<const TPar2*>& sets) {
    AtomicFileWriter w;
    if (!w.open(path, 0600)) return false;
    w.versionHeader(kPar2CacheVersion);
    for (const TPar2* set : sets) set->WriteToCache(w);
    if (w.commit()) return true;
    w.abandon();
    return false;
}

std::vector<std::unique_ptr<TPar2>> ReadPar2Cache(const std::filesystem::path& path) {
    std::vector<std::unique_ptr<TPar2>> sets;
    BinaryReader r;
    if (!r.open(path)) return sets;
    int version = r.readVersionHeader();
    // A negative header result is taken as version 0, the format without the header.
    if (version < 0) version = 0;
    try {
        while (!r.atEnd()) {
            auto set = std::make_unique<TPar2>();
            set->ReadFromCache(r, version);
            // A set is kept only once its whole record has been read, so the set of a damaged
            // record is dropped.
            sets.push_back(std::move(set));
        }
    } catch (const BinaryFormatError& e) {
        auto aside = keepAside(path);
        logMsg(LogTag::Par2, "Damaged PAR2 info file " + path.string() + " (" + e.what() + "), kept as " + aside.string(),
               LogError);
    }
    return sets;
}

}  // namespace vexlo
