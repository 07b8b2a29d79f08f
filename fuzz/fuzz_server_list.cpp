// Server list reader (layouts 0 to 3): any bytes read safely; a table that was
// read writes an image that reads back to the same table and image.
#include <string>

#include "FuzzSupport.h"
#include "config/ServerList.h"

using namespace vexlo;

namespace {

// Compares the eleven fields listed here; any other field of Tservers may change across a round
// trip without failing the check.
bool sameServer(const Tservers& a, const Tservers& b) {
    return a.Enabled == b.Enabled && a.ServerName == b.ServerName && a.ServerAddress == b.ServerAddress &&
           a.ServerPort == b.ServerPort && a.NumberOfConnections == b.NumberOfConnections && a.ReqAuth == b.ReqAuth &&
           a.Username == b.Username && a.Password == b.Password && a.UseSSL == b.UseSSL &&
           a.SelectGroupFirst == b.SelectGroupFirst && a.UseArticleCmd == b.UseArticleCmd;
}

// Tables match only group by group and, inside a group, server by server at the same index, so
// reordering servers counts as a change.
bool sameTable(const TMultiservers& a, const TMultiservers& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t g = 0; g < a.size(); ++g) {
        if (a[g].size() != b[g].size()) return false;
        for (std::size_t s = 0; s < a[g].size(); ++s)
            if (!sameServer(a[g][s], b[g][s])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMultiservers table;
    // The parse result is ignored, so even input that reads to a partial or empty table must still
    // write an image that reads back to the same table and the same image.
    parseServerList(std::string(fuzz::asText(data, size)), table);
    const std::string image = serializeServerList(table);
    TMultiservers back;
    FUZZ_CHECK(parseServerList(image, back), "a written server list does not read");
    FUZZ_CHECK(sameTable(table, back), "the table changed on the way through the file");
    FUZZ_CHECK(serializeServerList(back) == image, "write, read, write is not stable");
    fuzz::drainLog();
    return 0;
}
