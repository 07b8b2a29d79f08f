#pragma once
// The RAR 1.5-4.x side of RarPlainStream: fixed-layout block headers,
// encrypted headers (salt + AES-128 per header) and encrypted file data.
// When extracting, compressed entries also go to an unpack feed for unarr,
// and libarchive is never shown the solid flags it refuses.
#include <map>
#include <memory>
#include <string>

#include "codec/rar/Rar4Decryptor.h"
#include "codec/rar/Rar4UnpackFeed.h"
#include "codec/rar/RarPlainStream.h"

namespace vexlo {

class Rar4PlainStream : public RarPlainStream {
public:
    Rar4PlainStream(std::string password, bool decryptData, VolumeRequest request)
        : RarPlainStream(std::move(password), decryptData, std::move(request)) {}

    Rar4UnpackFeed* unpackFeed() override { return feed_.get(); }

private:
    void readBlock() override;
    void volumeStarted() override;
    void teeData(std::string_view bytes) override;

    bool readHeader(std::string& header);
    void fileHeader(std::string& header);
    // The header of a compressed entry's part to the unpack feed; packSize: the bytes that follow.
    void toFeed(const std::string& plain, bool continued, bool last, std::uint64_t packSize, bool encrypted);
    const Rar4Decryptor& keys(const unsigned char* salt8);

    bool atStart_ = true;
    bool headersEncrypted_ = false;
    bool newNumbering_ = false;
    bool lastSplitAfter_ = false;
    bool solid_ = false;
    bool feeding_ = false;  // the current entry's parts go to the unpack feed
    std::unique_ptr<Rar4UnpackFeed> feed_;
    std::uint64_t storedEmitted_ = 0;  // plain bytes of the current split stored file so far
    std::map<std::string, std::unique_ptr<Rar4Decryptor>> keyCache_;
};

}  // namespace vexlo
