// Server table rules, connection table slots and thread-list rows.
#include <gtest/gtest.h>

#include <thread>

#include "config/Options.h"
#include "engine/HttpProxySettings.h"
#include "engine/ServerTable.h"
#include "engine/Tct.h"
#include "nntp/NntpClient.h"

using namespace vexlo;

namespace {

// Builds a minimal server record whose address is derived from its name. The connection count is
// passed as text because the code under test parses it.
Tservers server(const std::string& name, bool enabled = true, const std::string& connections = "1") {
    Tservers s;
    s.ServerName = name;
    s.ServerAddress = name + ".example";
    s.Enabled = enabled;
    s.NumberOfConnections = connections;
    return s;
}

}  // namespace

TEST(ServerTable, ConnectionCountOfAGroup) {
    struct Case {
        const char* what;
        Tserversarray group;
        int count;
    } cases[] = {
        {"enabled main", {server("a", true, "4")}, 4},
        {"blanks around the number", {server("a", true, " 7 ")}, 7},
        {"disabled main, enabled backup", {server("a", false, "4"), server("b", true, "4")}, 0},
        {"not a number", {server("a", true, "abc")}, 0},
        {"zero", {server("a", true, "0")}, 0},
        {"negative", {server("a", true, "-2")}, 0},
        {"empty group", {}, 0},
        {"backup count is ignored", {server("a", true, "2"), server("b", true, "9")}, 2},
    };
    // The cases show that only the first server of a group, its main, counts. A disabled main
    // gives 0 even with an enabled backup, and the backup's 9 is ignored. Blanks are trimmed,
    // while non-numbers, zero, negatives and an empty group all give 0.
    for (const auto& c : cases) EXPECT_EQ(groupConnectionCount(c.group), c.count) << c.what;
}

TEST(ServerTable, WorkersStopAtNinetyNine) {
    // Three groups of 60 ask for 180 workers, but the plan is cut at 99. That gives 60 for group
    // 0, the remaining 39 for group 1, and none for group 2.
    TMultiservers t{{server("a", true, "60")}, {server("b", true, "60")}, {server("c", true, "60")}};
    const auto plan = planWorkers(t);
    ASSERT_EQ(plan.size(), 99u);
    EXPECT_EQ(std::count(plan.begin(), plan.end(), 0), 60);
    EXPECT_EQ(std::count(plan.begin(), plan.end(), 1), 39);
    EXPECT_EQ(std::count(plan.begin(), plan.end(), 2), 0);
    // Each plan entry is the index of the group the worker serves, and the entries come out in
    // group order.
    EXPECT_TRUE(std::is_sorted(plan.begin(), plan.end()));

    // Group 0's main is disabled, so its enabled backup adds nothing. Group 1's count is not a
    // number. Only group 2 adds its 2 workers, and they keep the index 2 rather than being
    // renumbered.
    TMultiservers mixed{{server("off", false, "5"), server("backup", true, "5")}, {server("bad", true, "abc")},
                        {server("ok", true, "2")}};
    EXPECT_EQ(planWorkers(mixed), (std::vector<int>{2, 2}));
}

TEST(ServerTable, AddThreadMenuListsGroupsWithAnEnabledMain) {
    // The empty group and the group whose main is disabled are skipped. Tag is the 1-based
    // position of the group in the table, so 1 and 4 here, not 1 and 2.
    TMultiservers t{{server("First")}, {}, {server("Off", false), server("Backup")}, {server("Fourth"), server("B4")}};
    const auto items = addThreadMenuItems(t);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Caption, "First");
    EXPECT_EQ(items[0].Tag, 1);
    EXPECT_EQ(items[1].Caption, "Fourth");
    EXPECT_EQ(items[1].Tag, 4);

    struct Case {
        bool down;
        std::size_t items, selected;
        bool add, toggle;
    } cases[] = {{true, 2, 0, true, false}, {false, 2, 1, false, true}, {true, 0, 3, false, true}};
    for (const auto& c : cases) {
        const auto s = threadMenuState(c.down, c.items, c.selected);
        EXPECT_EQ(s.AddThread, c.add);
        EXPECT_EQ(s.EnableThread, c.toggle);
        EXPECT_EQ(s.DisableThread, c.toggle);
    }
}

TEST(ServerTable, DisableAndEnableAskOnlyForRowsThatChange) {
    ThreadRow r1, r2, odd;
    r1.Number = "1";
    r2.Number = "2";
    odd.Number = "x";
    // Row "x" has no number, so it is neither reported nor marked. Only rows whose state actually
    // changes come back, which is why r1 is left out the second time.
    EXPECT_EQ(disableRows({&r1, &odd}), std::vector<int>{1});
    EXPECT_TRUE(r1.Disabled);
    EXPECT_FALSE(odd.Disabled);
    EXPECT_EQ(disableRows({&r1, &r2}), std::vector<int>{2}) << "row 1 was disabled already";
    EXPECT_TRUE(disableRows({&r1, &r2}).empty());
    EXPECT_EQ(enableRows({&r2}), std::vector<int>{2});
    EXPECT_FALSE(r2.Disabled);
    EXPECT_TRUE(enableRows({&r2, &odd}).empty()) << "enabling enabled rows does nothing";
}

TEST(ServerTable, SocksAndHttpProxyFromOptions) {
    TOptions o;
    // Default options give an empty server. Proxy_level 0, 1 and 2 map to "4", "4a" and "5". A
    // username and password that are set stay unused until Proxy_auth is on.
    EXPECT_TRUE(socksFromOptions(o).Server.empty());
    o.Proxy_enabled = true;
    o.Proxy_address = "proxy.lan";
    o.Proxy_port = "1080";
    o.Proxy_username = "u";
    o.Proxy_password = "p";
    const char* levels[] = {"4", "4a", "5"};
    for (int level = 0; level < 3; ++level) {
        o.Proxy_level = level;
        const auto s = socksFromOptions(o);
        EXPECT_EQ(s.Server, "proxy.lan");
        EXPECT_EQ(s.Port, "1080");
        EXPECT_EQ(s.Level, levels[level]);
        EXPECT_FALSE(s.Authentication);
        EXPECT_TRUE(s.Usercode.empty());
    }
    o.Proxy_auth = true;
    const auto a = socksFromOptions(o);
    EXPECT_TRUE(a.Authentication);
    EXPECT_EQ(a.Usercode, "u");
    EXPECT_EQ(a.Password, "p");

    TNntpCli cli;
    // applySocks does not replace a proxy the client already has, so the second call with
    // "elsewhere" leaves "proxy.lan" in place.
    applySocks(cli, a);
    EXPECT_EQ(cli.Socks().Server, "proxy.lan");
    TSocksSettings other = a;
    other.Server = "elsewhere";
    applySocks(cli, other);
    EXPECT_EQ(cli.Socks().Server, "proxy.lan") << "a socket that has a proxy keeps it";

    TOptions h;
    h.HTTPProxy_address = "web.lan";
    h.HTTPProxy_port = "3128";
    h.HTTPProxy_username = "hu";
    h.HTTPProxy_password = "hp";
    // While the HTTP proxy is disabled, the address and credentials come back empty and the port
    // falls back to "80", even though the options hold values.
    auto off = HttpProxySettings::fromOptions(h);
    EXPECT_EQ(off.Address, "");
    EXPECT_EQ(off.Port, "80");
    EXPECT_EQ(off.Username, "");
    h.HTTPProxy_enabled = true;
    auto noAuth = HttpProxySettings::fromOptions(h);
    EXPECT_EQ(noAuth.Address, "web.lan");
    EXPECT_EQ(noAuth.Port, "3128");
    EXPECT_EQ(noAuth.Password, "");
    h.HTTPProxy_auth = true;
    auto auth = HttpProxySettings::fromOptions(h);
    EXPECT_EQ(auth.Username, "hu");
    EXPECT_EQ(auth.Password, "hp");
}

TEST(ServerTable, ServerRecordConfiguresTheClient) {
    Tservers s = server("news");
    s.ServerPort = "563";
    s.UseSSL = true;
    s.Username = "joe";
    s.Password = "pw";
    TNntpCli cli;
    // Host, port and SSL are always copied. The username and password reach the client only once
    // ReqAuth is set.
    configureClient(cli, s);
    EXPECT_EQ(cli.Host(), "news.example");
    EXPECT_EQ(cli.Port(), "563");
    EXPECT_TRUE(cli.SSL());
    EXPECT_EQ(cli.UserName(), "") << "no login without ReqAuth";
    EXPECT_EQ(cli.PassWord(), "");
    s.ReqAuth = true;
    configureClient(cli, s);
    EXPECT_EQ(cli.UserName(), "joe");
    EXPECT_EQ(cli.PassWord(), "pw");
}

TEST(ThreadRowTest, StatusTextAndBar) {
    // An empty row has no status text, and its bar value is -1, meaning no bar.
    ThreadRow r;
    EXPECT_EQ(r.statusText(), "");
    EXPECT_EQ(r.barPercent(), -1);
    // formatRowSpeed rounds to one decimal, so 123.456 becomes "123.5", and statusText appends "
    // kB/s".
    r.Speed = formatRowSpeed(123.456);
    EXPECT_EQ(r.Speed, "123.5");
    EXPECT_EQ(r.statusText(), "123.5 kB/s");
    struct Case {
        std::string percent;
        int bar;
    } cases[] = {{"0", 0}, {"57", 57}, {"100", 100}, {"-1", -1}, {"-5", -1}, {"abc", -1}, {"", -1}};
    for (const auto& c : cases) {
        r.Percent = c.percent;
        EXPECT_EQ(r.barPercent(), c.bar) << c.percent;
    }
    // The arguments are the width in pixels and the percent. For example, 97 * 50 / 100 = 48.5
    // rounds to 49, and a zero width always fills 0.
    EXPECT_EQ(barFillWidth(100, 0), 0);
    EXPECT_EQ(barFillWidth(97, 50), 49);  // 48.5 rounds to the nearest pixel
    EXPECT_EQ(barFillWidth(97, 100), 97);
    EXPECT_EQ(barFillWidth(0, 50), 0);
}

TEST(TctTest, SlotsRowsAndLocks) {
    Tct ct;
    // startSlot stores the given LastSeen, zeroes LastActivity and sets Command to "NIL". Valid
    // slots run from 1 to 100, so 0 and 101 throw out_of_range.
    ct.startSlot(5, 100.5);
    ct.with(5, [](TctSlot& s) {
        EXPECT_EQ(s.LastSeen, 100.5);
        EXPECT_EQ(s.LastActivity, 0);
        EXPECT_EQ(s.Command, "NIL");
    });
    ct.setCommand(5, "MSGID");
    ct.reportActivity(5, 101.25);
    EXPECT_EQ(ct.command(5), "MSGID");
    // takeActivity returns the stored value and resets it, so a second call sees 0.
    EXPECT_EQ(ct.takeActivity(5), 101.25);
    EXPECT_EQ(ct.takeActivity(5), 0) << "taken and zeroed";
    EXPECT_THROW(ct.startSlot(0, 1), std::out_of_range);
    EXPECT_THROW(ct.startSlot(101, 1), std::out_of_range);
    ct.startSlot(100, 1);

    // ThreadCount is set before the rows are added. Nodes is 1-based and returns null past the
    // last row, and a new row's Speed is "-1".
    ct.ThreadCount = 3;
    for (int i = 1; i <= 3; ++i) ct.addRow(i).Action = "Idle";
    EXPECT_EQ(ct.Nodes(2)->Number, "2");
    EXPECT_EQ(ct.Nodes(2)->Speed, "-1");
    EXPECT_EQ(ct.Nodes(4), nullptr);
    // removeRows also resets ThreadCount to 0, so Nodes(1) finds nothing.
    ct.removeRows();
    EXPECT_EQ(ct.ThreadCount, 0);
    EXPECT_EQ(ct.Nodes(1), nullptr);

    // A worker counts reports while the watchdog takes and zeroes them: no
    // report is lost or counted twice.
    const int reports = 20000;
    // The worker adds through with() while the other thread drains with takeActivity. The total
    // stays exact only if both go through the same slot lock, and sums of 1.0 up to 20000 are
    // exact in a double.
    std::atomic<bool> stop{false};
    double taken = 0;
    std::thread watchdog([&] {
        while (!stop) taken += ct.takeActivity(7);
    });
    for (int i = 1; i <= reports; ++i) ct.with(7, [](TctSlot& s) { s.LastActivity += 1; });
    stop = true;
    watchdog.join();
    // This final take collects whatever the watchdog thread had not yet drained when it stopped.
    taken += ct.takeActivity(7);
    EXPECT_EQ(taken, reports);
}
