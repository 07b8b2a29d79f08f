#pragma once
// MD5 (RFC 1321) through OpenSSL, fed piece by piece.
#include <array>
#include <cstddef>
#include <string>

struct evp_md_ctx_st;

namespace vexlo {

class Md5 {
public:
    using Digest = std::array<unsigned char, 16>;

    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    // Starts a new digest.
    void reset();
    void update(const void* data, std::size_t len);
    // Ends the digest; call reset() before feeding again.
    Digest final();

    static Digest of(const void* data, std::size_t len);
    // 32 lower-case hex digits.
    static std::string hex(const Digest& d);

private:
    evp_md_ctx_st* ctx_;
};

}  // namespace vexlo
