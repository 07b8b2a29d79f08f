#pragma once
// The RAR 1.5-4.x side of RarPlainStream: fixed-layout block headers,
// encrypted headers (salt + AES-128 per header) and encrypted file data.
#include <map>
#include <memory>
#include <string>

#include "codec/rar/Rar4Decryptor.h"
#include "codec/rar/RarPlainStream.h"

namespace vexlo {

class Rar4PlainStream : public RarPlainStream {
public:
    Rar4PlainStream(std::string password, bool decryptData, VolumeRequest request)
        : RarPlainStream(std::move(password), decryptData, std::move(request)) {}

private:
    void readBlock() override;
    void volumeStarted() override;

    bool readHeader(std::string& header);
    void fileHeader(std::string& header);
    const Rar4Decryptor& keys(const unsigned char* salt8);

    bool atStart_ = true;
    bool headersEncrypted_ = false;
    bool newNumbering_ = false;
    bool lastSplitAfter_ = false;
    std::uint64_t storedEmitted_ = 0;  // plain bytes of the current split stored file so far
    std::map<std::string, std::unique_ptr<Rar4Decryptor>> keyCache_;
};

}  // namespace vexlo
