#pragma once
// The HTTP proxy of the search-site clients, as the options give it.
#include <string>

namespace vexlo {

struct TOptions;

struct HttpProxySettings {
    std::string Address;  // empty: no proxy
    std::string Port = "80";
    std::string Username;
    std::string Password;

    // From HTTPProxy_*: when disabled, no address, port "80", no user or password;
    // without HTTPProxy_auth, no user or password.
    static HttpProxySettings fromOptions(const TOptions& o);
};

}  // namespace vexlo
