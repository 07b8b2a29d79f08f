#pragma once
// Reads the volumes of a RAR archive block by block and hands out one plain
// byte stream, as if the volumes were concatenated and never encrypted:
// encrypted headers and file data are decrypted, the encryption fields are
// dropped from the headers, and at the end of each volume the next one is
// requested (a missing volume is an error, never the end of the data).
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "codec/rar/AesCbcDecryptor.h"
#include "codec/rar/RarVolumeSet.h"

namespace vexlo {
class Rar4UnpackFeed;
}

namespace vexlo {

// What the stream learned about one entry that libarchive does not report.
struct RarEntryInfo {
    bool encrypted = false;
    bool passwordChecked = false;  // a check value confirmed the password
    std::uint64_t packSize = 0;
    int error = 0;  // an ERAR_* code that keeps the entry from being extracted
    std::string errorText;
    bool unpackFeed = false;  // RAR4 compressed: unpacked from the stream's unpack feed, not by libarchive
    bool macCheck = false;  // RAR5: the stored CRC is converted with hashKey
    std::uint32_t storedCrc = 0;
    unsigned char hashKey[32] = {};
};

class RarPlainStream {
public:
    // Asked for the next volume; true once it can be opened.
    using VolumeRequest = std::function<bool(const std::filesystem::path& next)>;

    // Opens the first volume; the format is chosen by its signature. Null
    // with code and message set when it cannot be opened or is no RAR archive.
    static std::unique_ptr<RarPlainStream> open(const std::filesystem::path& first, std::string password,
                                                bool decryptData, VolumeRequest request, int& code,
                                                std::string& message);
    virtual ~RarPlainStream() = default;

    // The next piece of the stream, valid until the next call; empty at the
    // end or after an error.
    std::string_view next();

    int error() const { return error_; }
    const std::string& errorMessage() const { return errorMessage_; }
    const std::filesystem::path& missingVolume() const { return missingVolume_; }
    const std::vector<std::filesystem::path>& usedVolumes() const { return volumes_.used(); }

    // Entries in archive order, one per file header that starts an entry.
    bool popEntry(RarEntryInfo& out);

    // Extracting: where the work file of the unpack feed may go.
    void setWorkFolder(const std::filesystem::path& folder) { workFolder_ = folder; }
    // The entries marked unpackFeed, with their data; null until the first.
    virtual Rar4UnpackFeed* unpackFeed() { return nullptr; }

protected:
    RarPlainStream(std::string password, bool decryptData, VolumeRequest request);

    struct Failure {
        int code;
        std::string message;
    };

    // Parses one block of the current volume, emitting its plain form.
    virtual void readBlock() = 0;
    // Called when a new volume was opened.
    virtual void volumeStarted() = 0;

    [[noreturn]] static void fail(int code, std::string message);
    void emit(std::string_view bytes) { out_.append(bytes); }
    // Reads exactly n bytes; false when the volume ends before the first
    // byte and cleanEndOk; a partial read is a truncated archive.
    bool readExact(void* dst, std::size_t n, bool cleanEndOk = false);
    // The next size bytes are data: copied (decrypted with cipher when set),
    // only the first keep bytes passed on. carry: the file goes on in the next
    // volume, whose part continues the same cipher chain (takeCarriedCipher).
    // tee: the bytes passed on go to teeData() as well.
    void startData(std::uint64_t size, std::unique_ptr<AesCbcDecryptor> cipher, std::uint64_t keep,
                   bool carry = false, bool tee = false);
    virtual void teeData(std::string_view) {}
    std::unique_ptr<AesCbcDecryptor> takeCarriedCipher() { return std::move(carried_); }
    // The current volume is done; more: another volume follows.
    void volumeEnded(bool more, bool newNumbering);
    RarEntryInfo& pushEntry();

    std::string password_;
    bool decryptData_;
    RarVolumeSet volumes_;
    std::filesystem::path workFolder_;

private:
    void copyData();
    void endData();

    VolumeRequest request_;
    std::string out_;
    bool finished_ = false;
    int error_ = 0;
    std::string errorMessage_;
    std::filesystem::path missingVolume_;
    std::deque<RarEntryInfo> entries_;
    std::uint64_t dataLeft_ = 0, keepLeft_ = 0;
    std::unique_ptr<AesCbcDecryptor> cipher_, carried_;
    bool carry_ = false, tee_ = false;
};

}  // namespace vexlo
