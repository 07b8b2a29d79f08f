#pragma once
// The Newznab indexers ([Newznab]) and the download-client API ([WebApi]) of
// config.vex. API keys are kept in the protected-string form; a key written by
// hand in plain text is read as it stands and protected at the next save.
#include <string>
#include <vector>

namespace vexlo {

class IniFile;

struct NewznabIndexer {
    std::string Name;
    std::string Url;     // the API address, e.g. "https://indexer.example/api"
    std::string ApiKey;  // protected in the file
    bool Enabled = true;
    std::string Categories;  // default categories, "2000,5000"
};

struct WebApiCategory {
    std::string name;
    std::string folder;  // under the download folder
};

struct TWebApiSettings {
    bool Enabled = false;
    std::string Host = "127.0.0.1";
    int Port = 8080;
    std::string ApiKey;  // protected in the file
    std::string Categories;  // "name=folder|name=folder"
};

// Largest indexer count read from the file.
inline constexpr int kMaxNewznabIndexers = 100;

void readNewznabSettings(const IniFile& ini, std::vector<NewznabIndexer>& indexers, TWebApiSettings& api);
void writeNewznabSettings(IniFile& ini, const std::vector<NewznabIndexer>& indexers, const TWebApiSettings& api);

// "tv=TV|movies=Movies" into pairs; entries without a name are dropped.
std::vector<WebApiCategory> parseWebApiCategories(const std::string& text);
std::string joinWebApiCategories(const std::vector<WebApiCategory>& cats);

}  // namespace vexlo
