#pragma once
// SOCKS proxy of one connection; an empty Server means a direct connection.
#include <string>

namespace vexlo {

struct TSocksSettings {
    std::string Server;
    std::string Port = "1080";
    std::string Level = "5";  // "4", "4a" or "5"
    bool Authentication = false;  // user code and password (SOCKS 5; SOCKS 4/4a send the user code)
    std::string Usercode;
    std::string Password;
};

}  // namespace vexlo
