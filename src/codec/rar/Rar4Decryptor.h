#pragma once
// RAR 2.9+ encryption keys: SHA-1 over 2^18 rounds of the UTF-16LE password,
// the 8-byte salt and the round number give the AES-128 key and IV.
#include <array>
#include <string>

namespace vexlo {

class Rar4Decryptor {
public:
    // password is UTF-8; salt8 may be null (archives without salt).
    Rar4Decryptor(const std::string& password, const unsigned char* salt8);

    const std::array<unsigned char, 16>& key() const { return key_; }
    const std::array<unsigned char, 16>& iv() const { return iv_; }

private:
    std::array<unsigned char, 16> key_{};
    std::array<unsigned char, 16> iv_{};
};

}  // namespace vexlo
