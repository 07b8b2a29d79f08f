#pragma once
// The NL SS wire format: request texts, their compressed, enciphered and
// encoded form, the end of a reply and the decompression of its body.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

class NlssCipher;

enum class NlssCategory { General, Erotica };

inline constexpr std::string_view kNlssEnd = "<SS_EOF>";
inline constexpr std::string_view kNlssRequestPrefix = "cr3";
// A reply body may inflate to at most this much; more is refused.
inline constexpr std::size_t kNlssMaxReplyText = 64u << 20;

// "ssCliVer=39002", "ssCat=", "ssDays=", "ssUser=" lines, each ended by CR.
std::string nlssProtocolTail(NlssCategory category, int days, std::string_view account);
// "req=search", "searchfor=" + text, then the tail.
std::string nlssSearchRequest(std::string_view text, std::string_view tail);
// One entry of a message-id request: result id "," extra key "," total parts.
struct NlssIdRequestEntry {
    std::string resultId;
    std::string extraKey;
    int totalParts = 0;
};
// "req=getids", "crcs=" + the entries joined with "|", then the tail of the last search.
std::string nlssIdsRequest(const std::vector<NlssIdRequestEntry>& entries, std::string_view tail);

// zlib (level 1), then the cipher, then Base64, framed as "cr3" ... "<SS_EOF>".
// False when compression or the cipher fails.
bool nlssEncodeRequest(std::string_view text, const NlssCipher& cipher, std::string& wire);

// The reply is complete: longer than 8 bytes and its last 8 bytes begin with "<SS_EOF".
bool nlssReplyComplete(std::string_view reply);

// Inflates the reply body (the bytes before the last 8) as a zlib or gzip
// stream. False with a reason in error when it is damaged, truncated, or would
// grow beyond maxText bytes.
bool nlssInflateReply(std::string_view reply, std::string& text, std::string& error,
                      std::size_t maxText = kNlssMaxReplyText);

}  // namespace vexlo
