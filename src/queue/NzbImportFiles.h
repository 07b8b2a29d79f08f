#pragma once
// The files chosen in the import dialog or dropped on the queue view, turned
// into NZB files to import: ZIP, GZIP and RAR archives are unpacked into their
// own folder first.
#include <filesystem>
#include <vector>

#include "config/Options.h"

namespace vexlo {

class TImportnzbThread;

struct NzbImportFile {
    std::filesystem::path path;
    bool fromGzip = false;  // the name loses three characters instead of four
};

// Existing chosen files by the lower-case end of their name: ".zip" and ".gz"
// give their "*.nzb" entries, ".rar" its "*.nzb" entries with a size above 0
// (overwriting, no password, no waiting for volumes); an archive is deleted
// afterwards when DeleteNZBAfterImport is set and something came out of it.
// Any other file is taken as it is, except that a drop ignores files that are
// not ".nzb".
std::vector<NzbImportFile> collectNzbImportFiles(const std::vector<std::filesystem::path>& chosen, bool dropped,
                                                 const TOptions& options);

// Queues each file: name and folders from its file name, mode "p" when paused.
void queueNzbImportFiles(TImportnzbThread& thread, const std::vector<NzbImportFile>& files, bool paused, const TOptions& options);

}  // namespace vexlo
