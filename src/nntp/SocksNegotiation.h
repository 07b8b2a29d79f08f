#pragma once
// SOCKS 4, 4a and 5 (RFC 1928, user/password RFC 1929) tunnel set-up over a
// transport that is connected to the proxy.
#include <cstdint>
#include <string>

#include "nntp/SocksSettings.h"

namespace vexlo {

class SocketTransport;

// Asks the proxy to connect to host:port. 0 or an error code; errorText says why.
std::uint16_t negotiateSocks(SocketTransport& t, const TSocksSettings& socks, const std::string& host, int port,
                             std::string& errorText);

}  // namespace vexlo
