/*
 * Tests the binary server list: groups of server records, each made of flag bytes, length-prefixed
 * strings and a scrambled password, with more flag bytes in later format versions. parseServerList
 * fills the table as it reads and returns false on damage but keeps every group it read in full.
 * serializeServerList writes the version 3 layout. loadServerList and saveServerList add the file:
 * mode 0600, no leftover .tmp file, and a ".bad" copy of damaged input. The Bytes helper builds
 * input by hand, so the reader is checked against bytes the writer did not make.
 */
#include "config/ServerList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/Log.h"
#include "config/Options.h"
#include "config/ProtectedString.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// Builds server list bytes by hand, field by field.
struct Bytes {
    // Bytes collected so far. Each helper appends one field and returns the builder, so fields
    // chain in file order.
    std::string b;
    Bytes& raw(const std::string& s) {
        b += s;
        return *this;
    }
    Bytes& u8(int v) {
        b += static_cast<char>(v);
        return *this;
    }
    // Writes a little-endian 32-bit integer. The value is cast to unsigned before shifting, so -1
    // becomes four 0xFF bytes.
    Bytes& i32(std::int32_t v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    // A string is its byte length as a 32-bit integer followed by the raw bytes, with no
    // terminator: "N" becomes 01 00 00 00 'N'.
    Bytes& str(const std::string& s) {
        i32(static_cast<std::int32_t>(s.size()));
        return raw(s);
    }
    // One server up to the version-dependent flag bytes.
    Bytes& server(bool enabled, const std::string& name, const std::string& host, const std::string& port,
                  const std::string& conns, bool auth, const std::string& user, const std::string& pass) {
        // The password goes in scrambled through encodeScrambled. The caller appends the flags
        // that depend on the version (SSL, select group, ARTICLE) after this.
        u8(enabled).str(name).str(host).str(port).str(conns).u8(auth).str(user);
        return str(encodeScrambled(pass));
    }
};

}  // namespace

// One file per format: no header, then "Ver" 0 to 3. Version 2 adds two flag bytes after each
// server and version 3 a third. Flags an older file lacks read as false.
TEST(ServerList, ReadsEveryVersion) {
    struct Case {
        int version;  // -1: no "Ver" header (version 0)
        bool ssl, select, article;
    } cases[] = {{-1, false, false, false}, {0, false, false, false}, {1, false, false, false},
                 {2, true, true, false},    {3, true, true, true}};
    for (const auto& c : cases) {
        Bytes f;
        // The header is "Ver" plus one version byte. Without it the data starts with the group
        // count and is read as version 0.
        if (c.version >= 0) f.raw("Ver").u8(c.version);
        // First the group count, then each group's server count: here 2 groups, the first holding
        // 2 servers.
        f.i32(2);
        f.i32(2);
        f.server(true, "Main", "news.example.org", "563", "8", true, "user", "pa ss");
        if (c.version >= 2) f.u8(1).u8(1);
        if (c.version >= 3) f.u8(1);
        f.server(false, "Backup", "backup.example.org", "119", "1", false, "", "");
        if (c.version >= 2) f.u8(0).u8(0);
        if (c.version >= 3) f.u8(0);
        // The second group's single server has flags different from the first group's, which
        // checks that flags are read per server.
        f.i32(1);
        f.server(true, "Other", "other.example.org", "119", "2", false, "", "");
        if (c.version >= 2) f.u8(0).u8(1);
        if (c.version >= 3) f.u8(1);

        TMultiservers table;
        ASSERT_TRUE(parseServerList(f.b, table)) << c.version;
        ASSERT_EQ(table.size(), 2u);
        ASSERT_EQ(table[0].size(), 2u);
        ASSERT_EQ(table[1].size(), 1u);
        const Tservers& m = table[0][0];
        EXPECT_TRUE(m.Enabled);
        EXPECT_EQ(m.ServerName, "Main");
        EXPECT_EQ(m.ServerAddress, "news.example.org");
        EXPECT_EQ(m.ServerPort, "563");
        EXPECT_EQ(m.NumberOfConnections, "8");
        EXPECT_TRUE(m.ReqAuth);
        EXPECT_EQ(m.Username, "user");
        EXPECT_EQ(m.Password, "pa ss");
        EXPECT_EQ(m.UseSSL, c.ssl) << c.version;
        EXPECT_EQ(m.SelectGroupFirst, c.select) << c.version;
        EXPECT_EQ(m.UseArticleCmd, c.article) << c.version;
        EXPECT_FALSE(table[0][1].Enabled);
        EXPECT_EQ(table[0][1].ServerName, "Backup");
        EXPECT_EQ(table[1][0].SelectGroupFirst, c.version >= 2);
        EXPECT_EQ(table[1][0].UseArticleCmd, c.version >= 3);
    }
}

// The exact bytes for one server: header "Ver" with version 3, group and server counts of 1, then
// the fields in read order. The password appears only scrambled, as the same text the
// protected-string test shows between the bars.
TEST(ServerList, WritesVersion3Layout) {
    Tservers s;
    s.Enabled = true;
    s.ServerName = "N";
    s.ServerAddress = "h.example";
    s.ServerPort = "563";
    s.NumberOfConnections = "12";
    s.ReqAuth = true;
    s.Username = "u";
    s.Password = "secret";
    s.UseSSL = true;
    s.SelectGroupFirst = false;
    s.UseArticleCmd = true;
    const std::string bytes = serializeServerList({{s}});

    const std::string want = std::string("Ver\x03", 4) + std::string("\x01\0\0\0", 4)   // one group
                             + std::string("\x01\0\0\0", 4)                             // one server
                             + std::string("\x01", 1)                                   // enabled
                             + std::string("\x01\0\0\0N", 5) + std::string("\x09\0\0\0h.example", 13) +
                             std::string("\x03\0\0\0" "563", 7) + std::string("\x02\0\0\0" "12", 6) +
                             std::string("\x01", 1)                                     // authentication
                             + std::string("\x01\0\0\0u", 5) + std::string("\x08\0\0\0PRus8r3A", 12) +
                             std::string("\x01\x00\x01", 3);                            // SSL, select group, ARTICLE
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(bytes.find("secret"), std::string::npos);

    TMultiservers back;
    ASSERT_TRUE(parseServerList(bytes, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0][0].Password, "secret");
    // Writing back what was read gives the same bytes. An empty table is just the header plus a
    // group count of zero.
    EXPECT_EQ(serializeServerList(back), bytes);
    EXPECT_EQ(serializeServerList({}), std::string("Ver\x03\0\0\0\0", 8));
}

// Two complete blocks follow each other. The second replaces the first instead of being added, so
// one group, "Second", is left.
TEST(ServerList, LaterBlockReplacesEarlierOne) {
    Bytes f;
    f.raw("Ver").u8(3).i32(1).i32(1).server(true, "First", "a", "119", "1", false, "", "").u8(0).u8(0).u8(0);
    f.i32(1).i32(1).server(true, "Second", "b", "119", "1", false, "", "").u8(0).u8(0).u8(0);
    TMultiservers table;
    ASSERT_TRUE(parseServerList(f.b, table));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0][0].ServerName, "Second");
}

// The good prefix announces two groups but holds one. Each case adds damage after it: a cut
// record, a negative or huge server count, or a string length past the end. Parsing returns false
// and keeps the whole first group. A bad group count, or "Ver" with no version byte, yields no
// groups.
TEST(ServerList, DamagedDataKeepsWhatWasRead) {
    Bytes good;
    good.raw("Ver").u8(3).i32(2).i32(1).server(true, "Kept", "a", "119", "1", false, "", "").u8(0).u8(0).u8(0);
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t groups;
    } cases[] = {
        {"cut inside second group", good.b + std::string("\x01\0\0\0\x01\x05\0\0\0Br", 11), 1},
        {"negative server count", good.b + Bytes().i32(-1).b, 1},
        {"huge server count", good.b + Bytes().i32(0x7fffffff).b, 1},
        {"huge string length", good.b + Bytes().i32(1).u8(1).i32(0x7ffffff0).b, 1},
        {"huge group count", Bytes().raw("Ver").u8(3).i32(0x40000000).b, 0},
        {"negative group count", Bytes().raw("Ver").u8(3).i32(-5).b, 0},
        {"three bytes", std::string("Ver", 3), 0},
    };
    for (const auto& c : cases) {
        TMultiservers table;
        EXPECT_FALSE(parseServerList(c.bytes, table)) << c.what;
        EXPECT_EQ(table.size(), c.groups) << c.what;
        if (c.groups) EXPECT_EQ(table[0][0].ServerName, "Kept") << c.what;
    }
    // Empty input is not damage: it parses as success with no groups.
    TMultiservers empty;
    EXPECT_TRUE(parseServerList("", empty));
    EXPECT_TRUE(empty.empty());
}

// A password field that is not valid scrambled text ("abc") reads as empty, and the rest of the
// record still loads.
TEST(ServerList, BadPasswordTextReadsEmpty) {
    Bytes f;
    f.raw("Ver").u8(3).i32(1).i32(1);
    f.u8(1).str("N").str("h").str("119").str("1").u8(1).str("u").str("abc").u8(0).u8(0).u8(0);
    TMultiservers table;
    ASSERT_TRUE(parseServerList(f.b, table));
    EXPECT_EQ(table[0][0].Password, "");
}

// A missing file loads as false with an empty table. A save leaves mode 0600 and no
// servers.vex.tmp, and loading gives back the same table.
TEST(ServerList, FileSaveLoadModeAndDamagedCopy) {
    test::TempDir dir;
    const fs::path p = dir / "servers.vex";
    TMultiservers missing;
    EXPECT_FALSE(loadServerList(p, missing));
    EXPECT_TRUE(missing.empty());

    Tservers a;
    a.ServerName = "A";
    a.ServerAddress = "a.example";
    a.Password = "pw-a";
    Tservers b = a;
    b.ServerName = "B";
    TMultiservers table = {{a, b}, {b}};
    ASSERT_TRUE(saveServerList(p, table));
    struct stat st{};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(dir / "servers.vex.tmp"));

    TMultiservers back;
    ASSERT_TRUE(loadServerList(p, back));
    EXPECT_EQ(serializeServerList(back), serializeServerList(table));

    // Cut the file: the first group survives, the damage is logged without the
    // password, and the original bytes are kept beside it.
    const std::string full = test::readFile(p);
    // Dropping the last 5 bytes cuts into the last group, which holds only b. The first group, {a,
    // b}, is complete.
    test::writeFile(p, full.substr(0, full.size() - 5));
    // Clears earlier log lines so the single error counted below comes from this load.
    LogQueue::instance().takeAll();
    TMultiservers cut;
    EXPECT_FALSE(loadServerList(p, cut));
    ASSERT_EQ(cut.size(), 1u);  // the second group was cut
    EXPECT_EQ(cut[0].size(), 2u);
    // b is a copy of a, so its password "pw-a" shows the scrambled field decoded during a load
    // that failed.
    EXPECT_EQ(cut[0][1].Password, "pw-a");
    auto lines = LogQueue::instance().takeAll();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogError);
    // The log line must name the file but must not contain the password.
    EXPECT_NE(lines[0].text.find("servers.vex"), std::string::npos);
    EXPECT_EQ(lines[0].text.find("pw-a"), std::string::npos);
    // The damaged bytes are kept beside the file as servers.vex.bad, also with mode 0600, since
    // they hold scrambled passwords.
    ASSERT_TRUE(fs::exists(dir / "servers.vex.bad"));
    EXPECT_EQ(test::readFile(dir / "servers.vex.bad"), full.substr(0, full.size() - 5));
    ASSERT_EQ(::stat((dir / "servers.vex.bad").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// addLegacyServerGroup turns the older single-server options into one enabled group. The server is
// named after its address and has SSL off. It does this only when the table is empty and address,
// port and connection count are all set; otherwise it returns false and adds nothing.
TEST(ServerList, LegacySingleServerRule) {
    TOptions o;
    o.ServerAddress = "legacy.example";
    o.ServerPort = "8119";
    o.NumberOfConnections = "6";
    o.ReqAuth = true;
    o.Username = "me";
    o.Password = "pw";

    TMultiservers table;
    ASSERT_TRUE(addLegacyServerGroup(table, o));
    ASSERT_EQ(table.size(), 1u);
    ASSERT_EQ(table[0].size(), 1u);
    const Tservers& s = table[0][0];
    EXPECT_TRUE(s.Enabled);
    EXPECT_EQ(s.ServerName, "legacy.example");
    EXPECT_EQ(s.ServerAddress, "legacy.example");
    EXPECT_EQ(s.ServerPort, "8119");
    EXPECT_EQ(s.NumberOfConnections, "6");
    EXPECT_TRUE(s.ReqAuth);
    EXPECT_EQ(s.Username, "me");
    EXPECT_EQ(s.Password, "pw");
    EXPECT_FALSE(s.UseSSL);

    EXPECT_FALSE(addLegacyServerGroup(table, o));  // a group exists already
    EXPECT_EQ(table.size(), 1u);

    // The pointer-to-member loop blanks one required field at a time on a copy of the options.
    for (auto field : {&TOptions::ServerAddress, &TOptions::ServerPort, &TOptions::NumberOfConnections}) {
        TOptions partial = o;
        partial.*field = "";
        TMultiservers none;
        EXPECT_FALSE(addLegacyServerGroup(none, partial));
        EXPECT_TRUE(none.empty());
    }
    TMultiservers defaults;
    EXPECT_FALSE(addLegacyServerGroup(defaults, TOptions()));  // no address by default
}

// Each prefix of a valid three-group file must be read without error or made-up data. Only empty
// input and the 4-byte header alone return true. No more than three groups come back, and every
// server returned has the full address, so no half-read record is kept.
TEST(ServerList, EveryCutOfAValidFileIsReadSafely) {
    Tservers s;
    s.ServerName = "Name";
    s.ServerAddress = "host.example";
    s.Password = "pw";
    const std::string full = serializeServerList({{s, s}, {s}, {s, s, s}});
    for (std::size_t len = 0; len < full.size(); ++len) {
        TMultiservers table;
        const bool ok = parseServerList(full.substr(0, len), table);
        EXPECT_EQ(ok, len == 0 || len == 4) << len;  // empty, or the header alone: no groups
        EXPECT_LE(table.size(), 3u) << len;
        for (const auto& group : table)
            for (const auto& server : group) EXPECT_EQ(server.ServerAddress, "host.example") << len;
    }
}
