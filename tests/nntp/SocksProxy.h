#pragma once
// A small SOCKS 4, 4a and 5 proxy for client tests, run as a ScriptServer
// script: it records what the client asked for, checks the SOCKS 5 login when
// told to, connects to the asked port on loopback and relays both ways.
#include <mutex>
#include <string>

#include "ScriptServer.h"

namespace vexlo::test {

// What the proxy saw of the client's request.
struct SocksSeen {
    std::mutex m;
    int version = 0;
    std::string methods;
    std::string user, password;
    std::string host;  // name or dotted address asked for
    int port = 0;
};

struct ProxyRules {
    bool requireAuth = false;    // SOCKS 5: insist on user/password
    std::string user, password;  // accepted credentials
    unsigned char connectReply = 0;
};

ScriptServer::Script socksProxy(SocksSeen& seen, ProxyRules rules);

}  // namespace vexlo::test
