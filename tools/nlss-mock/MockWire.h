#pragma once
// The service's side of the NL SS wire format, written apart from the client's
// so that the tests compare two readings of it: request unframing (Base64,
// Serpent-256-CBC with the tail rule, inflate) and reply compression.
#include <string>
#include <string_view>

namespace nlssmock {

// "cr3" + Base64 + "<SS_EOF>" to the request text; false with a reason in error.
bool decodeRequest(std::string_view wire, std::string_view key, std::string_view ivHex, std::string& text,
                   std::string& error);
// A reply body: zlib, or gzip when `gzip` is set.
std::string compressReply(std::string_view text, bool gzip);
// Standard Base64 with padding.
std::string base64Encode(std::string_view bytes);
// A zlib stream that inflates to about `gigabytes` GB of zero bytes (never completed).
std::string zeroBomb(int gigabytes);

}  // namespace nlssmock
