#pragma once
// The RAR component: lists and extracts RAR4 and RAR5 archives (single,
// multi-volume, solid, encrypted) with events for every file header, volume
// change, existing file, error and progress. libarchive reads the headers
// and unpacks RAR5 and stored RAR4 data; unarr unpacks compressed RAR4 data
// (solid included). The volumes are chained and decrypted here, so a missing
// volume is reported (and may be waited for) instead of being read as the end
// of the data. A compressed RAR4 entry is written once all its volumes are
// there, even with WriteInPlace.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vexlo {

// Error codes, as the RAR library reports them.
enum RarErrorCode : int {
    ERAR_SUCCESS = 0,
    ERAR_END_ARCHIVE = 10,
    ERAR_NO_MEMORY = 11,
    ERAR_BAD_DATA = 12,          // corrupt data, CRC error
    ERAR_BAD_ARCHIVE = 13,       // not a RAR archive, broken or truncated headers
    ERAR_UNKNOWN_FORMAT = 14,    // unsupported method or encryption version
    ERAR_EOPEN = 15,             // an archive file or volume cannot be opened (missing volume)
    ERAR_ECREATE = 16,           // an output file cannot be created, or an unsafe entry path
    ERAR_ECLOSE = 17,
    ERAR_EREAD = 18,
    ERAR_EWRITE = 19,
    ERAR_SMALL_BUF = 20,
    ERAR_UNKNOWN = 21,
    ERAR_MISSING_PASSWORD = 22,  // encrypted entry or headers, no password set
    ERAR_EREFERENCE = 23,
    ERAR_BAD_PASSWORD = 24,      // the password does not fit
    ERAR_STOPPED = 255,          // StopProcessing was set, or an override answer aborted
};

// Header flags of an entry, as the RAR library reports them.
enum RarHeaderFlags : std::uint32_t {
    RHDF_SPLITBEFORE = 0x01,
    RHDF_SPLITAFTER = 0x02,
    RHDF_ENCRYPTED = 0x04,
    RHDF_SOLID = 0x10,
    RHDF_DIRECTORY = 0x20,
};

// One entry of the archive, passed to OnFileProcessing.
struct RarHeaderData {
    std::string FileName;        // relative, "/"-separated, UTF-8
    std::int64_t UnpSize = 0;
    std::int64_t PackSize = 0;
    std::uint32_t Flags = 0;     // RarHeaderFlags
    std::uint32_t FileAttr = 0;  // POSIX mode bits when known
    bool IsSymlink = false;
    std::string LinkTarget;      // symlink or hard-link target
    bool isDirectory() const { return (Flags & RHDF_DIRECTORY) != 0; }
};

enum RarMode { DFRAR_LIST, DFRAR_EXTRACT };

// What happens when an entry's output file already exists.
enum RarOverrideMode {
    OR_ALWAYS,  // overwrite without asking
    OR_NEVER,   // skip the entry
    OR_EVENT,   // ask OnOverride
};

enum class RarOverrideAnswer { Overwrite, Skip, Abort };

class RarArchive {
public:
    RarArchive();
    ~RarArchive();
    RarArchive(const RarArchive&) = delete;
    RarArchive& operator=(const RarArchive&) = delete;

    // Settings, read when Process() starts.
    std::filesystem::path FileName;   // first volume
    std::filesystem::path Directory;  // target folder (extract)
    std::string Password;             // empty: none; the component never prompts
    RarMode Mode = DFRAR_EXTRACT;
    RarOverrideMode OverrideEvent = OR_EVENT;
    // Write each output file under its final name while it grows (play while
    // downloading); otherwise through a temp file renamed when it is complete.
    bool WriteInPlace = false;

    // Set from any thread to end the running Process() (ERAR_STOPPED); it
    // stays set, so a stop that comes before Process() starts is not lost.
    std::atomic<bool> StopProcessing{false};

    // Library errors: data, CRC, password, format, output file, unsafe path.
    // Not fired for a missing volume, a stop request or an override abort;
    // those end Process() with ErrorCode()/ErrorMessage() set as well.
    std::function<void(int code, const std::string& message)> OnError;
    // An existing output file with OverrideEvent == OR_EVENT (name relative to Directory).
    std::function<RarOverrideAnswer(const std::string& fileName)> OnOverride;
    // The next volume (full path) is needed. Called again after every true
    // answer while the volume does not exist, so the handler may wait for it
    // to appear. false: give up; Process() ends with ERAR_EOPEN and
    // ErrorMessage() "Error, file missing " + path. Without a handler a
    // missing volume ends the same way at once.
    std::function<bool(const std::filesystem::path& nextVolume)> OnVolChange;
    // Each entry's header, in archive order, in both modes.
    std::function<void(const RarHeaderData& header)> OnFileProcessing;
    // Bytes written so far by this Process() (extract mode), after each chunk.
    std::function<void(std::int64_t bytesDone)> OnProgress;
    // Extract mode: entries for which this answers false are skipped.
    std::function<bool(const RarHeaderData& header)> FileFilter;

    // Lists or extracts. true on success; false with ErrorCode()/ErrorMessage().
    bool Process();

    int ErrorCode() const { return errorCode_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    // Set when Process() failed for want of a volume.
    const std::filesystem::path& MissingVolume() const { return missingVolume_; }
    // Every volume opened by the last Process(), first volume included.
    const std::vector<std::filesystem::path>& UsedVolumes() const { return usedVolumes_; }
    // Regular files written by the last Process() (extract mode).
    const std::vector<std::filesystem::path>& ExtractedFiles() const { return extractedFiles_; }

private:
    class Run;
    int errorCode_ = ERAR_SUCCESS;
    std::string errorMessage_;
    std::filesystem::path missingVolume_;
    std::vector<std::filesystem::path> usedVolumes_;
    std::vector<std::filesystem::path> extractedFiles_;
};

using TDFUnRar = RarArchive;

}  // namespace vexlo
