/*
 * Reads and writes the binary server list, a table of server groups that each hold server records.
 * The stream starts with "Ver" and a version byte, then a group count, then for each group a
 * server count and its records. Fields added in versions 2 and 3 are read only when the file's
 * version has them. Loading a damaged file logs an error, keeps the groups read so far and copies
 * the file aside. addLegacyServerGroup turns the single [Server] entry into the first group when
 * the list is empty.
 */
#include "config/ServerList.h"

#include <system_error>

#include "base/BinaryFile.h"
#include "base/Log.h"
#include "config/Options.h"
#include "config/ProtectedString.h"

namespace vexlo {

namespace {

// Smallest possible server record of a version: flags and six empty strings.
std::uint64_t minServerBytes(int version) { return 2 + 6 * 4 + (version >= 2 ? 2 : 0) + (version >= 3 ? 1 : 0); }

Tservers readServer(BinaryReader& r, int version) {
    Tservers s;
    s.Enabled = r.boolean();
    s.ServerName = r.str();
    s.ServerAddress = r.str();
    s.ServerPort = r.str();
    s.NumberOfConnections = r.str();
    s.ReqAuth = r.boolean();
    s.Username = r.str();
    // Passwords are stored as bare scrambled Base64, without bars. A value that does not decode
    // leaves the password empty.
    s.Password = decodeScrambled(r.str());
    // The && skips the read for older versions, so the stream is never advanced past a field that
    // the file does not hold.
    s.UseSSL = version >= 2 && r.boolean();
    s.SelectGroupFirst = version >= 2 && r.boolean();
    s.UseArticleCmd = version >= 3 && r.boolean();
    return s;
}

// Reads blocks of groups until the end; each block replaces the table. False on damage.
bool readServerList(BinaryReader& r, TMultiservers& out) {
    out.clear();
    int version = 0;
    if (r.size() >= 4) {
        // A negative result leaves version 0, which is the layout without the SSL, group-first and
        // article flags.
        int v = r.readVersionHeader();
        if (v >= 0) version = v;
    }
    try {
        while (!r.atEnd()) {
            const std::int32_t groups = r.i32();
            // Each count is checked against the bytes left before any record is read. A group
            // needs at least its four-byte count, and a server needs at least minServerBytes: 29
            // bytes at version 3 (2 flags, six 4-byte lengths, 2 flags, 1 flag).
            if (groups < 0 || static_cast<std::uint64_t>(groups) * 4 > r.remaining()) return false;
            TMultiservers table;
            for (std::int32_t g = 0; g < groups; ++g) {
                const std::int32_t count = r.i32();
                if (count < 0 || static_cast<std::uint64_t>(count) * minServerBytes(version) > r.remaining()) return false;
                Tserversarray group;
                for (std::int32_t k = 0; k < count; ++k) group.push_back(readServer(r, version));
                table.push_back(std::move(group));
                // The table is copied after each group, so when a later read fails, out holds
                // every group completed so far for the caller's log message.
                out = table;  // keep what was read so far
            }
            out = std::move(table);
        }
    } catch (const BinaryFormatError&) {
        return false;
    }
    return true;
}

void keepCopy(const std::filesystem::path& path) {
    std::error_code ec;
    // Uses the first free name among .bad, .bad1 .. .bad99, and makes no copy when all of them
    // exist. A failed copy ends the attempt rather than trying the next name.
    for (int n = 0; n < 100; ++n) {
        std::filesystem::path copy = path;
        copy += n == 0 ? ".bad" : ".bad" + std::to_string(n);
        if (std::filesystem::exists(copy, ec)) continue;
        // The copy holds the scrambled passwords, so its permissions are replaced with owner read
        // and write only.
        if (std::filesystem::copy_file(path, copy, ec))
            std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::replace, ec);
        return;
    }
}

}  // namespace

bool parseServerList(const std::string& bytes, TMultiservers& out) {
    BinaryReader r;
    r.openMemory(bytes);
    return readServerList(r, out);
}

bool loadServerList(const std::filesystem::path& path, TMultiservers& out) {
    // The list is cleared before opening, so a file that cannot be opened leaves it empty.
    out.clear();
    BinaryReader r;
    if (!r.open(path)) return false;
    if (readServerList(r, out)) return true;
    logMsg(LogTag::Main,
           "Server list " + path.string() + " is damaged; " + std::to_string(out.size()) +
               " server group(s) read, a copy of the file is kept as .bad",
           LogError);
    keepCopy(path);
    return false;
}

std::string serializeServerList(const TMultiservers& servers) {
    std::string out;
    // Values are written as little-endian 32-bit numbers, so 5 becomes the bytes 05 00 00 00. A
    // string is its length this way, followed by its bytes.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto str = [&](const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        out += s;
    };
    auto flag = [&](bool b) { out += static_cast<char>(b ? 1 : 0); };
    // These four header bytes satisfy the reader's check for at least 4 bytes before it reads the
    // version.
    out += "Ver";
    out += static_cast<char>(kServerListVersion);
    u32(static_cast<std::uint32_t>(servers.size()));
    for (const auto& group : servers) {
        u32(static_cast<std::uint32_t>(group.size()));
        for (const auto& s : group) {
            flag(s.Enabled);
            str(s.ServerName);
            str(s.ServerAddress);
            str(s.ServerPort);
            str(s.NumberOfConnections);
            flag(s.ReqAuth);
            str(s.Username);
            str(encodeScrambled(s.Password));
            flag(s.UseSSL);
            flag(s.SelectGroupFirst);
            flag(s.UseArticleCmd);
        }
    }
    return out;
}

bool saveServerList(const std::filesystem::path& path, const TMultiservers& servers) {
    // Mode 0600 limits the file to its owner, the same as the .bad copy.
    if (saveFileAtomic(path, serializeServerList(servers), 0600)) return true;
    logMsg(LogTag::Main, "Could not write server list " + path.string(), LogError);
    return false;
}

bool addLegacyServerGroup(TMultiservers& servers, const TOptions& opts) {
    // Returns false and changes nothing when the list already has groups or when the address, port
    // or connection count is empty. The new server is named after its address.
    if (!servers.empty() || opts.ServerAddress.empty() || opts.ServerPort.empty() || opts.NumberOfConnections.empty())
        return false;
    Tservers s;
    s.Enabled = true;
    s.ServerName = opts.ServerAddress;
    s.ServerAddress = opts.ServerAddress;
    s.ServerPort = opts.ServerPort;
    s.NumberOfConnections = opts.NumberOfConnections;
    s.ReqAuth = opts.ReqAuth;
    s.Username = opts.Username;
    s.Password = opts.Password;
    servers.push_back({s});
    return true;
}

}  // namespace vexlo
