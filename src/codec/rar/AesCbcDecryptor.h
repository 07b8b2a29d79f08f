#pragma once
// AES-CBC decryption without padding, fed in whole 16-byte blocks.
#include <cstddef>
#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace vexlo {

class AesCbcDecryptor {
public:
    // keyBytes 16 (AES-128) or 32 (AES-256); iv is 16 bytes.
    AesCbcDecryptor(const unsigned char* key, std::size_t keyBytes, const unsigned char* iv);
    ~AesCbcDecryptor();
    AesCbcDecryptor(const AesCbcDecryptor&) = delete;
    AesCbcDecryptor& operator=(const AesCbcDecryptor&) = delete;

    // Decrypts n bytes (a multiple of 16) in place, continuing the chain.
    void decrypt(unsigned char* data, std::size_t n);

private:
    EVP_CIPHER_CTX* ctx_;
};

}  // namespace vexlo
