#pragma once
// News server records and the server list file "servers.vex": groups of
// servers, each a main server followed by its backups.
#include <filesystem>
#include <string>
#include <vector>

namespace vexlo {

struct TOptions;

// One news server.
struct Tservers {
    bool Enabled = true;
    std::string ServerName;
    std::string ServerAddress;
    std::string ServerPort = "119";        // decimal text; "563" is the usual SSL port
    std::string NumberOfConnections = "1";  // decimal text; used on a group's main server only
    bool ReqAuth = false;
    std::string Username;
    std::string Password;  // clear text in memory, scrambled in the file
    bool UseSSL = false;
    bool SelectGroupFirst = false;
    bool UseArticleCmd = false;  // ARTICLE instead of BODY

    bool operator==(const Tservers&) const = default;
};

// A server group: element 0 is the main server, the rest its backups in order.
using Tserversarray = std::vector<Tservers>;

// The server table: groups in setup-dialog order.
using TMultiservers = std::vector<Tserversarray>;

// The layout version the writer writes.
inline constexpr int kServerListVersion = 3;

// Reads a server list file (every layout version 0..3). A missing file gives an
// empty table and false. A damaged file keeps what was read before the damage,
// logs it, keeps a copy beside it (".bad") and returns false.
bool loadServerList(const std::filesystem::path& path, TMultiservers& out);

// Same, from bytes already in memory (no copy is kept).
bool parseServerList(const std::string& bytes, TMultiservers& out);

// The file image of a server table in the current layout.
std::string serializeServerList(const TMultiservers& servers);

// Writes the table through path + ".tmp" (mode 0600, it holds passwords).
bool saveServerList(const std::filesystem::path& path, const TMultiservers& servers);

// The legacy single-server rule: when the table has no group and ServerAddress,
// ServerPort and NumberOfConnections are all non-empty, adds one group with one
// enabled server made from the [Server] keys. Returns true when it added it.
bool addLegacyServerGroup(TMultiservers& servers, const TOptions& opts);

}  // namespace vexlo
