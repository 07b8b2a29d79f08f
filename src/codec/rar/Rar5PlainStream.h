#pragma once
// The RAR5 side of RarPlainStream: block headers with variable-length
// integers, the archive encryption header, and per-file encryption records.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/rar/Rar5Decryptor.h"
#include "codec/rar/RarPlainStream.h"

namespace vexlo {

class Rar5PlainStream : public RarPlainStream {
public:
    Rar5PlainStream(std::string password, bool decryptData, VolumeRequest request)
        : RarPlainStream(std::move(password), decryptData, std::move(request)) {}

private:
    void readBlock() override;
    void volumeStarted() override;

    // Reads one header (decrypting it when headers are encrypted); false at the end of the volume.
    bool readHeader(std::string& header);
    void encryptionHeader(const std::string& header, std::size_t pos);
    void fileHeader(const std::string& header, std::size_t pos, std::uint64_t flags, std::uint64_t extraSize,
                    std::uint64_t dataSize);
    bool cipherBlock(std::uint64_t index, unsigned char* dst);
    std::uint64_t compressedLength();
    const Rar5Decryptor& keys(const unsigned char* salt, int kdfCount);

    bool atStart_ = true;
    bool lastSplitAfter_ = false;
    std::uint64_t storedEmitted_ = 0;  // plain bytes of the current split stored file so far

    // The encrypted data parts of the current file, one cipher chain.
    struct EncryptedPart {
        std::filesystem::path volume;
        std::uint64_t offset, size;
    };
    std::vector<EncryptedPart> encParts_;
    unsigned char firstKey_[32] = {};
    unsigned char firstIv_[16] = {};
    std::unique_ptr<Rar5Decryptor> headerKeys_;
    std::map<std::string, std::unique_ptr<Rar5Decryptor>> keyCache_;
};

}  // namespace vexlo
