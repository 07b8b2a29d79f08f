/*
 * Copies a URL with the values of query items named apikey, api_key, key, r, token, passkey or i,
 * in any case, replaced by "***". Everything before the '?' and any '#' fragment is copied
 * unchanged.
 */
#include "search/RedactedUrl.h"

#include "base/Strings.h"

namespace vexlo {

namespace {

bool secretName(std::string_view name) {
    const std::string n = toLower(name);
    return n == "apikey" || n == "api_key" || n == "key" || n == "r" || n == "token" || n == "passkey" || n == "i";
}

}  // namespace

std::string redactedUrl(std::string_view url) {
    const std::size_t q = url.find('?');
    if (q == std::string_view::npos) return std::string(url);
    std::string out(url.substr(0, q + 1));
    std::string_view rest = url.substr(q + 1);
    std::string_view fragment;
    if (const std::size_t h = rest.find('#'); h != std::string_view::npos) {
        fragment = rest.substr(h);
        rest = rest.substr(0, h);
    }
    while (true) {
        // Items are split at '&', ';', space or tab, and each separator is copied back, so
        // "x?apikey=abc&q=1" becomes "x?apikey=***&q=1". Items without '=' are copied as they are.
        const std::size_t sep = rest.find_first_of("&; \t");
        const std::string_view item = rest.substr(0, sep);
        const std::size_t eq = item.find('=');
        if (eq != std::string_view::npos && secretName(item.substr(0, eq))) out += std::string(item.substr(0, eq)) + "=***";
        else out += item;
        if (sep == std::string_view::npos) break;
        out += rest[sep];
        rest = rest.substr(sep + 1);
    }
    return out + std::string(fragment);
}

}  // namespace vexlo
