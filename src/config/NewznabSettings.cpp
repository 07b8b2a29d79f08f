/*
 * Reads and writes the Newznab indexer list and the web API settings in an IniFile, and converts
 * the web API category string to and from name/folder pairs. Indexers sit under [Newznab] as Count
 * plus numbered keys such as Indexer1Url, counting from 1. API keys pass through decodeProtected
 * on reading and encodeProtected on writing.
 */
#include "config/NewznabSettings.h"

#include "base/IniFile.h"
#include "base/Strings.h"
#include "config/ProtectedString.h"

namespace vexlo {

void readNewznabSettings(const IniFile& ini, std::vector<NewznabIndexer>& indexers, TWebApiSettings& api) {
    indexers.clear();
    const int count = ini.readInt("Newznab", "Count", 0);
    // Reading stops at Count or kMaxNewznabIndexers, whichever is smaller; a missing or negative
    // Count reads nothing.
    for (int n = 1; n <= count && n <= kMaxNewznabIndexers; ++n) {
        const std::string p = "Indexer" + std::to_string(n);
        NewznabIndexer x;
        x.Name = ini.readString("Newznab", p + "Name", "");
        x.Url = ini.readString("Newznab", p + "Url", "");
        if (auto key = ini.value("Newznab", p + "ApiKey")) x.ApiKey = decodeProtected(*key);
        x.Enabled = ini.readBool("Newznab", p + "Enabled", true);
        x.Categories = ini.readString("Newznab", p + "Categories", "");
        // An indexer with neither name nor URL is dropped, so the result can be shorter than Count
        // and the next write renumbers the rest from 1.
        if (x.Name.empty() && x.Url.empty()) continue;
        indexers.push_back(std::move(x));
    }
    // Starts from the defaults, so each missing key keeps its default, except Categories, which
    // falls back to empty.
    api = TWebApiSettings();
    api.Enabled = ini.readBool("WebApi", "Enabled", api.Enabled);
    api.Host = ini.readString("WebApi", "Host", api.Host);
    const int port = ini.readInt("WebApi", "Port", api.Port);
    // A port outside 1 to 65535 keeps the default.
    if (port > 0 && port < 65536) api.Port = port;
    if (auto key = ini.value("WebApi", "ApiKey")) api.ApiKey = decodeProtected(*key);
    api.Categories = ini.readString("WebApi", "Categories", "");
}

void writeNewznabSettings(IniFile& ini, const std::vector<NewznabIndexer>& indexers, const TWebApiSettings& api) {
    // Count is written from the vector size, so reading back takes exactly the indexers written
    // here, numbered from 1.
    ini.writeInt("Newznab", "Count", static_cast<long long>(indexers.size()));
    for (std::size_t i = 0; i < indexers.size(); ++i) {
        const NewznabIndexer& x = indexers[i];
        const std::string p = "Indexer" + std::to_string(i + 1);
        ini.writeString("Newznab", p + "Name", x.Name);
        ini.writeString("Newznab", p + "Url", x.Url);
        ini.writeString("Newznab", p + "ApiKey", encodeProtected(x.ApiKey));
        ini.writeBool("Newznab", p + "Enabled", x.Enabled);
        ini.writeString("Newznab", p + "Categories", x.Categories);
    }
    ini.writeBool("WebApi", "Enabled", api.Enabled);
    ini.writeString("WebApi", "Host", api.Host);
    ini.writeInt("WebApi", "Port", api.Port);
    ini.writeString("WebApi", "ApiKey", encodeProtected(api.ApiKey));
    ini.writeString("WebApi", "Categories", api.Categories);
}

std::vector<WebApiCategory> parseWebApiCategories(const std::string& text) {
    std::vector<WebApiCategory> out;
    for (const auto& part : split(text, '|')) {
        const auto eq = part.find('=');
        WebApiCategory c;
        c.name = trimCopy(std::string_view(part).substr(0, eq));
        // "tv = shows|movies" gives {tv, shows} and {movies, movies}; a part with an empty name,
        // such as "=x", is dropped, and empty text gives no categories.
        c.folder = eq == std::string::npos ? c.name : trimCopy(std::string_view(part).substr(eq + 1));
        if (!c.name.empty()) out.push_back(std::move(c));
    }
    return out;
}

std::string joinWebApiCategories(const std::vector<WebApiCategory>& cats) {
    std::string out;
    // Always writes name=folder, so {movies, movies} comes back as "movies=movies", which parses
    // to the same pair.
    for (const auto& c : cats) out += (out.empty() ? "" : "|") + c.name + "=" + c.folder;
    return out;
}

}  // namespace vexlo
