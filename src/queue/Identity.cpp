/*
 * Computes the node identity as an MD5 hex digest through OpenSSL, with the time taken as rounded
 * local seconds.
 */
#include "queue/Identity.h"

#include <openssl/evp.h>

#include <chrono>
#include <cmath>

#include "base/DateTime.h"
#include "base/Strings.h"

namespace vexlo {

std::string makeIdentity(std::size_t siblingIndex, std::int64_t localUnixSeconds, std::string_view text) {
    std::string input = std::to_string(siblingIndex) + std::to_string(localUnixSeconds);
    input.append(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(input.data(), input.size(), digest, &len, EVP_md5(), nullptr);
    return toHex(digest, len, false);
}

std::int64_t localUnixSecondsNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const double secs = duration<double>(now.time_since_epoch()).count();
    // The UTC seconds are rounded to the nearest second and then shifted by the local offset, so
    // an offset of +120 minutes adds 7200.
    return std::llround(secs) + localUtcOffsetMinutes(system_clock::to_time_t(now)) * 60LL;
}

std::string makeIdentity(std::size_t siblingIndex, std::string_view text) {
    return makeIdentity(siblingIndex, localUnixSecondsNow(), text);
}

}  // namespace vexlo
