#pragma once
// Runtime rules over the server table: how many workers each group gets,
// the "Add thread" menu, how a server and the SOCKS options set up a
// connection, and the disable/enable actions of the thread list.
#include <string>
#include <vector>

#include "config/ServerList.h"
#include "engine/ThreadRow.h"
#include "nntp/SocksSettings.h"

namespace vexlo {

class TNntpCli;
struct TOptions;

inline constexpr int kMaxWorkers = 99;

// Workers a group asks for: its main server's NumberOfConnections when that
// server exists, is enabled and the text is a number above 0; else 0.
int groupConnectionCount(const Tserversarray& group);

// The group (0-based) of each worker slot 1..n in start order: groups in
// table order, each with its count, never more than kMaxWorkers in all.
std::vector<int> planWorkers(const TMultiservers& servers);

// One "Add thread" item: the main server's name and the group's 1-based position.
struct AddThreadItem {
    std::string Caption;
    int Tag = 0;
};
// Items for the groups that have a server and whose main server is enabled.
std::vector<AddThreadItem> addThreadMenuItems(const TMultiservers& servers);

// Enabled states of the thread list menu on opening.
struct ThreadMenuState {
    bool AddThread = false;
    bool EnableThread = false;
    bool DisableThread = false;
};
ThreadMenuState threadMenuState(bool connectDown, std::size_t addItems, std::size_t selectedRows);

// "Disable thread" / "Enable thread" on the selected rows: flips the rows that
// change and returns the worker numbers to pass to the master thread. Rows
// already in that state and rows whose Number is not a number are skipped.
std::vector<int> disableRows(const std::vector<ThreadRow*>& selected);
std::vector<int> enableRows(const std::vector<ThreadRow*>& selected);

// The SOCKS proxy from Proxy_*: empty Server when disabled; level 0, 1, 2 is
// "4", "4a", "5"; user code and password only with Proxy_auth.
TSocksSettings socksFromOptions(const TOptions& o);

// Gives a worker's client its proxy before the first connection, once: a
// client that already has a proxy server keeps it.
void applySocks(TNntpCli& cli, const TSocksSettings& socks);

// Host, port, TLS and login of a server; without ReqAuth the login is cleared.
void configureClient(TNntpCli& cli, const Tservers& server);

}  // namespace vexlo
