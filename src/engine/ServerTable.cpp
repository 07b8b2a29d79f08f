/*
 * Treats each group's first server entry as the group's main server: its Enabled flag and
 * NumberOfConnections decide the group's worker count and its Add-thread menu item. The row flips
 * change ThreadRow state in place and return worker numbers, and the SOCKS and server settings are
 * copied onto a TNntpCli.
 */
#include "engine/ServerTable.h"

#include "base/Strings.h"
#include "config/Options.h"
#include "nntp/NntpClient.h"

namespace vexlo {

int groupConnectionCount(const Tserversarray& group) {
    if (group.empty() || !group[0].Enabled) return 0;
    int n = 0;
    if (!parseInt(trim(group[0].NumberOfConnections), n) || n <= 0) return 0;
    return n;
}

std::vector<int> planWorkers(const TMultiservers& servers) {
    std::vector<int> plan;
    for (std::size_t g = 0; g < servers.size(); ++g) {
        const int n = groupConnectionCount(servers[g]);
        // Slots fill group by group: counts 2 and 3 give the plan 0, 0, 1, 1, 1. Once kMaxWorkers
        // entries exist, later groups get none.
        for (int i = 0; i < n && static_cast<int>(plan.size()) < kMaxWorkers; ++i) plan.push_back(static_cast<int>(g));
    }
    return plan;
}

std::vector<AddThreadItem> addThreadMenuItems(const TMultiservers& servers) {
    std::vector<AddThreadItem> items;
    for (std::size_t g = 0; g < servers.size(); ++g) {
        if (servers[g].empty() || !servers[g][0].Enabled) continue;
        items.push_back({servers[g][0].ServerName, static_cast<int>(g) + 1});
    }
    return items;
}

ThreadMenuState threadMenuState(bool connectDown, std::size_t addItems, std::size_t selectedRows) {
    ThreadMenuState s;
    // Add thread needs connectDown set and at least one menu item; Enable and Disable need only a
    // selection.
    s.AddThread = connectDown && addItems > 0;
    s.EnableThread = s.DisableThread = selectedRows > 0;
    return s;
}

static std::vector<int> flipRows(const std::vector<ThreadRow*>& selected, bool disable) {
    std::vector<int> numbers;
    for (ThreadRow* row : selected) {
        // Null rows and rows already in the wanted state are left alone and not returned.
        if (!row || row->Disabled == disable) continue;
        int n = 0;
        // A row whose Number does not parse stays unchanged, so the flipped rows and the returned
        // numbers always match.
        if (!parseInt(trim(row->Number), n)) continue;
        row->Disabled = disable;
        numbers.push_back(n);
    }
    return numbers;
}

std::vector<int> disableRows(const std::vector<ThreadRow*>& selected) { return flipRows(selected, true); }
std::vector<int> enableRows(const std::vector<ThreadRow*>& selected) { return flipRows(selected, false); }

TSocksSettings socksFromOptions(const TOptions& o) {
    TSocksSettings s;
    if (!o.Proxy_enabled) return s;
    s.Server = o.Proxy_address;
    s.Port = o.Proxy_port;
    // Any level other than 1 or 2 maps to "4".
    s.Level = o.Proxy_level == 1 ? "4a" : o.Proxy_level == 2 ? "5" : "4";
    s.Authentication = o.Proxy_auth;
    if (o.Proxy_auth) {
        s.Usercode = o.Proxy_username;
        s.Password = o.Proxy_password;
    }
    return s;
}

void applySocks(TNntpCli& cli, const TSocksSettings& socks) {
    if (!cli.Socks().Server.empty() || socks.Server.empty()) return;
    cli.SetSocks(socks);
}

void configureClient(TNntpCli& cli, const Tservers& server) {
    cli.SetHost(server.ServerAddress);
    cli.SetPort(server.ServerPort);
    cli.SetSSL(server.UseSSL);
    if (server.ReqAuth) {
        cli.SetUserName(server.Username);
        cli.SetPassWord(server.Password);
    } else {
        // Clearing keeps a login set by an earlier configureClient call off a server that needs
        // none.
        cli.SetUserName({});
        cli.SetPassWord({});
    }
}

}  // namespace vexlo
