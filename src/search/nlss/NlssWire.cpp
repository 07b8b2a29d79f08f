/*
 * Builds the NL SS request texts and their wire form, and reads replies back. A request is the
 * request line plus the protocol tail. nlssEncodeRequest compresses it, enciphers it,
 * Base64-encodes it and frames it between the prefix and the end marker. A reply is checked for
 * the end marker, and the bytes before it are inflated with a size limit.
 */
#include "search/nlss/NlssWire.h"

#include <zlib.h>

#include "base/Base64.h"
#include "search/nlss/NlssCipher.h"

namespace vexlo {

std::string nlssProtocolTail(NlssCategory category, int days, std::string_view account) {
    std::string t = "ssCliVer=39002\r";
    t += category == NlssCategory::Erotica ? "ssCat=image\r" : "ssCat=other\r";
    t += "ssDays=";
    // Days below 10 are padded to two digits: 7 becomes "07" and 12 stays "12". Negative values
    // are not padded.
    if (days >= 0 && days < 10) t += '0';
    t += std::to_string(days) + "\r";
    t += "ssUser=";
    t.append(account);
    t += "\r";
    return t;
}

std::string nlssSearchRequest(std::string_view text, std::string_view tail) {
    std::string r = "req=search\rsearchfor=";
    r.append(text);
    r += "\r";
    r.append(tail);
    return r;
}

std::string nlssIdsRequest(const std::vector<NlssIdRequestEntry>& entries, std::string_view tail) {
    std::string r = "req=getids\rcrcs=";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries are joined with '|'. For example, two entries become "a,k,3|b,m,5".
        if (i) r += '|';
        r += entries[i].resultId + "," + entries[i].extraKey + "," + std::to_string(entries[i].totalParts);
    }
    r += "\r";
    r.append(tail);
    return r;
}

bool nlssEncodeRequest(std::string_view text, const NlssCipher& cipher, std::string& wire) {
    // compressBound gives the largest possible output, so compress2 cannot run short of room; the
    // buffer is then cut to the real compressed size.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 1) != Z_OK)
        return false;
    packed.resize(size);
    std::string sealed;
    if (!cipher.encrypt(packed, sealed)) return false;
    wire.assign(kNlssRequestPrefix);
    wire += base64Encode(sealed);
    wire.append(kNlssEnd);
    return true;
}

bool nlssReplyComplete(std::string_view reply) {
    return reply.size() > 8 && reply.substr(reply.size() - 8, 7) == kNlssEnd.substr(0, 7);
}

bool nlssInflateReply(std::string_view reply, std::string& text, std::string& error, std::size_t maxText) {
    text.clear();
    if (!nlssReplyComplete(reply)) {
        error = "the reply has no end marker";
        return false;
    }
    // The last 8 bytes are the end marker, and only the bytes before them are compressed data.
    const std::string_view body = reply.substr(0, reply.size() - 8);
    z_stream z{};
    // 15 + 32: a zlib or a gzip header, recognised by inflate.
    if (inflateInit2(&z, 15 + 32) != Z_OK) {
        error = "zlib cannot start";
        return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = sizeof buf - z.avail_out;
        // The limit is checked before appending, so text never grows past maxText, and a refused
        // reply leaves it empty.
        if (text.size() + got > maxText) {
            inflateEnd(&z);
            text.clear();
            error = "the reply inflates to more than " + std::to_string(maxText) + " bytes";
            return false;
        }
        text.append(buf, got);
        // Z_BUF_ERROR with no input left means the data stopped before the stream's end; leaving
        // the loop lets the check below report it as truncated.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    // The zlib message is copied before inflateEnd, which releases the stream state it may point
    // into.
    const std::string why = z.msg ? z.msg : "zlib error";
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
        text.clear();
        error = rc == Z_BUF_ERROR || rc == Z_OK ? "the compressed reply is truncated"
                                                : "the reply does not decompress: " + why;
        return false;
    }
    return true;
}

}  // namespace vexlo
