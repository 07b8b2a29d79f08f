/*
 * Owns one OpenSSL digest context, created in the constructor and freed in the destructor. reset()
 * reinitialises it for MD5, as the constructor does, and final() closes it until the next reset.
 */
#include "codec/Md5.h"

#include <openssl/evp.h>

#include <new>

#include "base/Strings.h"

namespace vexlo {

Md5::Md5() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_) throw std::bad_alloc();
    reset();
}

Md5::~Md5() { EVP_MD_CTX_free(ctx_); }

void Md5::reset() { EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr); }

void Md5::update(const void* data, std::size_t len) {
    // Empty input skips the OpenSSL call.
    if (len) EVP_DigestUpdate(ctx_, data, len);
}

Md5::Digest Md5::final() {
    Digest d{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_, d.data(), &n);
    return d;
}

Md5::Digest Md5::of(const void* data, std::size_t len) {
    Md5 m;
    m.update(data, len);
    return m.final();
}

std::string Md5::hex(const Digest& d) { return toHex(d.data(), d.size()); }

}  // namespace vexlo
