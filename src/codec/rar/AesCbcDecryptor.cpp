/*
 * Wraps one OpenSSL cipher context set up for CBC decryption with padding off, so successive
 * decrypt calls continue the chain and give back exactly the bytes they take.
 */
#include "codec/rar/AesCbcDecryptor.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace vexlo {

AesCbcDecryptor::AesCbcDecryptor(const unsigned char* key, std::size_t keyBytes, const unsigned char* iv)
    : ctx_(EVP_CIPHER_CTX_new()) {
    // A 32-byte key selects AES-256; any other size is used as AES-128.
    const EVP_CIPHER* cipher = keyBytes == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    if (!ctx_ || EVP_DecryptInit_ex(ctx_, cipher, nullptr, key, iv) != 1) {
        EVP_CIPHER_CTX_free(ctx_);
        throw std::runtime_error("AES initialisation failed");
    }
    EVP_CIPHER_CTX_set_padding(ctx_, 0);
}

AesCbcDecryptor::~AesCbcDecryptor() { EVP_CIPHER_CTX_free(ctx_); }

void AesCbcDecryptor::decrypt(unsigned char* data, std::size_t n) {
    while (n > 0) {
        // OpenSSL takes the length as an int, so large buffers go in pieces of at most 2^30 bytes.
        int chunk = static_cast<int>(n > (1u << 30) ? (1u << 30) : n);
        int outLen = 0;
        if (EVP_DecryptUpdate(ctx_, data, &outLen, data, chunk) != 1 || outLen != chunk)
            throw std::runtime_error("AES decryption failed");
        data += chunk;
        n -= static_cast<std::size_t>(chunk);
    }
}

}  // namespace vexlo
