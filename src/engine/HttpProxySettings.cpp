/*
 * Copies the HTTPProxy_ options into a default-constructed HttpProxySettings; the early return
 * leaves every default in place when the proxy is disabled.
 */
#include "engine/HttpProxySettings.h"

#include "config/Options.h"

namespace vexlo {

HttpProxySettings HttpProxySettings::fromOptions(const TOptions& o) {
    HttpProxySettings s;
    if (!o.HTTPProxy_enabled) return s;
    s.Address = o.HTTPProxy_address;
    s.Port = o.HTTPProxy_port;
    if (o.HTTPProxy_auth) {
        s.Username = o.HTTPProxy_username;
        s.Password = o.HTTPProxy_password;
    }
    return s;
}

}  // namespace vexlo
