#pragma once
// Addresses as log lines may show them: the values of key-like query items
// (apikey, api_key, key, r, token, passkey) replaced by "***".
#include <string>
#include <string_view>

namespace vexlo {

std::string redactedUrl(std::string_view url);

}  // namespace vexlo
