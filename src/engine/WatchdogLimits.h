#pragma once
// The master's watchdog rule: how many whole seconds a worker may stay silent
// in each command before its connection is aborted, derived from the settings.
#include <string_view>

#include "config/Options.h"

namespace vexlo {

struct WatchdogLimits {
    // A connection attempt ("CONN") is aborted after this many silent seconds plus one.
    static constexpr int kConnectSecs = 60;

    int connTimeout = 29;  // ConnectionTimeout - 1
    int xpatTimeout = 299; // XPATConnectionTimeout - 1

    static WatchdogLimits fromOptions(const TOptions& options) {
        return {options.ConnectionTimeout - 1, options.XPATConnectionTimeout - 1};
    }
    // True when a worker whose Command has been silent for `secs` whole seconds is aborted.
    bool overdue(std::string_view command, long long secs) const {
        if (command == "NIL") return false;
        if (command == "XPAT") return secs > xpatTimeout;
        if (command == "CONN") return secs > kConnectSecs;
        return secs > connTimeout;
    }
};

}  // namespace vexlo
