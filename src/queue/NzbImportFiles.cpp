/*
 * Turns chosen or dropped paths into NZB files to import and hands them to the import thread.
 * collectNzbImportFiles unpacks archives beside themselves and marks which outputs came from GZIP.
 * queueNzbImportFiles then derives each collection's name and folders from the file name through
 * requestTextsForFile.
 */
#include "queue/NzbImportFiles.h"

#include "base/Log.h"
#include "base/Strings.h"
#include "codec/rar/NzbArchive.h"
#include "codec/rar/RarArchive.h"
#include "queue/ImportnzbThread.h"
#include "queue/NzbNaming.h"

namespace vexlo {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> extractRar(const fs::path& archive) {
    RarArchive rar;
    rar.FileName = archive;
    rar.Directory = archive.parent_path();
    rar.Mode = DFRAR_EXTRACT;
    rar.OverrideEvent = OR_ALWAYS;
    rar.FileFilter = [](const RarHeaderData& h) {
        // Entries inside a subfolder of the archive (a "/" in the name) are skipped, as are
        // directories and names not ending in ".nzb".
        return !h.isDirectory() && h.FileName.find('/') == std::string::npos && endsWithNoCase(h.FileName, ".nzb");
    };
    // A failed run is only logged; the files listed as extracted are still collected below.
    if (!rar.Process()) logMsg(LogTag::Nzb, "[RAR] Error extracting " + archive.string() + ": " + rar.ErrorMessage(), LogError);
    std::vector<fs::path> out;
    std::error_code ec;
    for (const fs::path& p : rar.ExtractedFiles())
        if (fs::file_size(p, ec) > 0 && !ec) out.push_back(p);
    return out;
}

}  // namespace

std::vector<NzbImportFile> collectNzbImportFiles(const std::vector<fs::path>& chosen, bool dropped, const TOptions& options) {
    std::vector<NzbImportFile> out;
    std::error_code ec;
    for (const fs::path& file : chosen) {
        if (!fs::is_regular_file(file, ec)) continue;
        const std::string name = file.filename().string();
        const bool zip = endsWithNoCase(name, ".zip"), gz = endsWithNoCase(name, ".gz"), rar = endsWithNoCase(name, ".rar");
        if (zip || gz || rar) {
            const std::vector<fs::path> extracted = rar ? extractRar(file) : NzbArchive::extractToFolder(file, file.parent_path());
            // Every output of a ".gz" is flagged, so its name later loses three characters instead
            // of four.
            for (const fs::path& p : extracted) out.push_back(NzbImportFile{p, gz});
            // The archive is kept when nothing came out of it, so a failed extraction does not
            // lose the only copy.
            if (options.DeleteNZBAfterImport && !extracted.empty()) fs::remove(file, ec);
        } else if (!dropped || endsWithNoCase(name, ".nzb")) {
            out.push_back(NzbImportFile{file, false});
        }
    }
    return out;
}

void queueNzbImportFiles(TImportnzbThread& thread, const std::vector<NzbImportFile>& files, bool paused, const TOptions& options) {
    for (const NzbImportFile& f : files) {
        // True drops the last four characters of the name, or three for a GZIP output, whatever
        // the extension is.
        const NzbRequestTexts t = requestTextsForFile(f.path.string(), true, options, f.fromGzip);
        thread.AddtoNZBThread(t.name, f.path.string(), paused ? "p" : "", "", t.downloadFolder, t.unrarFolder);
    }
}

}  // namespace vexlo
