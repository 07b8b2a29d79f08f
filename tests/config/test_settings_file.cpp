/*
 * Tests the text settings file that stores a TOptions record. settingsText renders the record with
 * a fixed order of sections and keys. CFG_load reads a file over the defaults, sets up the folders
 * and decodes protected secrets. CFG_save writes the same text with mode 0600 through a temporary
 * name. The helpers parse saved text back with IniFile so tests can check keys, values and order,
 * and kDefaults lists what a fresh record writes. Loading a saved file and saving it again must
 * give the same text, which several tests depend on.
 */
#include "config/SettingsFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/IniFile.h"
#include "base/Log.h"
#include "config/ProtectedString.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// Renders o with settingsText and parses the result, so checks see exactly what a save would write
// without touching the disk.
IniFile savedIni(const TOptions& o) {
    IniFile ini;
    ini.parse(settingsText(o));
    return ini;
}

// Returns the keys of every section with this name, in file order.
std::vector<std::string> keysOf(const IniFile& ini, const std::string& section) {
    std::vector<std::string> keys;
    for (const auto& s : ini.sections())
        if (s.name == section)
            for (const auto& e : s.entries) keys.push_back(e.key);
    return keys;
}

// One expected scalar entry. value is the exact text written: booleans as "0" or "1", empty
// secrets as "||", and tab captions with '+' for a blank and %hh for a byte.
struct KeyDefault {
    const char* section;
    const char* key;
    const char* value;
};

// Defaults of every scalar key as written by a save of a fresh record.
const KeyDefault kDefaults[] = {
    {"Main form", "Left", "0"}, {"Main form", "Top", "0"}, {"Main form", "Height", "600"}, {"Main form", "Width", "800"},
    {"Main form", "State", "0"},
    {"NFO form", "Width", "585"}, {"NFO form", "Height", "660"}, {"NFO form", "Left", "0"}, {"NFO form", "Top", "0"},
    {"NFO form", "Centered", "1"}, {"NFO form", "FontName", "Terminal"}, {"NFO form", "FontCharSet", "1"},
    {"NFO form", "FontColor", "0"}, {"NFO form", "FontSize", "9"}, {"NFO form", "FontStyle", "0"},
    {"NFO form", "WordWrap", "0"},
    {"Notes form", "Width", "480"}, {"Notes form", "Height", "640"}, {"Notes form", "Left", "0"},
    {"Notes form", "Top", "0"}, {"Notes form", "FontName", "Courier"}, {"Notes form", "FontCharSet", "1"},
    {"Notes form", "FontColor", "0"}, {"Notes form", "FontSize", "9"}, {"Notes form", "FontStyle", "0"},
    {"Notes form", "WordWrap", "0"},
    {"Dialogs", "Close", "1"}, {"Dialogs", "Delete", "1"},
    {"Basic", "SaveViewedNFOFile", "1"}, {"Basic", "DownloadHistoryDays", "0"},
    {"Basic", "ImportAlreadyDownloadedAsPaused", "0"}, {"Basic", "CheckForNewVersion", "0"},
    {"Basic", "CheckForNewVersionMinutes", "1440"}, {"Basic", "MoveSmallPar2FileAhead", "1"},
    {"Basic", "MoveSFVFileAhead", "0"}, {"Basic", "SortNZBWhileImporting", "1"}, {"Basic", "MoveNFOFileAhead", "0"},
    {"Basic", "PauseSmallPar2File", "0"}, {"Basic", "PausePar2RecoveryFiles", "1"}, {"Basic", "PauseNZBFiles", "1"},
    {"Basic", "PauseNFOFiles", "0"}, {"Basic", "PauseSampleFiles", "1"}, {"Basic", "PauseSamplePar2", "0"},
    {"Basic", "DownloadDir", ""}, {"Basic", "NZBDir", ""}, {"Basic", "TempDir", ""}, {"Basic", "BasedOnNZBName", "1"},
    {"Basic", "LowFreeSpace", "1000"}, {"Basic", "RegisterNZBextension", "0"}, {"Basic", "DblClickNZBPaused", "0"},
    {"Basic", "NewzbinMsgIdDelete", "0"}, {"Basic", "UnderscoreReplace", "0"},
    {"Basic", "MonitorFolderForNZBfiles", "0"}, {"Basic", "MonitorFolder", ""},
    {"Basic", "ShowInfoInApplicationsCaption", "0"}, {"Basic", "ShowInfoInTaskbar", "0"},
    {"Basic", "MinimizeToTray", "1"}, {"Basic", "TrayBalloon", "1"}, {"Basic", "SpeedInTray", "1"},
    {"Basic", "AllowRootnodesSort", "0"}, {"Basic", "DeleteNZBAfterImport", "0"},
    {"Basic", "RenameNZBAfterImport", "0"}, {"Basic", "InvertInfo", "0"}, {"Basic", "ShutdownMethod", "0"},
    {"Basic", "StatusXML", "0"}, {"Basic", "NLSSAgeing", "1"}, {"Basic", "NLSSExporttoNZB", "0"},
    {"Basic", "NLSSExporttoNZBAskforFilename", "0"}, {"Basic", "CorrectPartOffset", "0"}, {"Basic", "MergeNZB", "1"},
    {"Server", "ServerAddress", ""}, {"Server", "ServerPort", "119"}, {"Server", "Username", ""},
    {"Server", "Password", "||"}, {"Server", "NumberOfConnections", "4"}, {"Server", "ReqAuth", "0"},
    {"Server", "NLSSLicenseID", "||"},
    {"Log", "LogEnabled", "1"}, {"Log", "LogToFile", "1"}, {"Log", "MaxLines", "200"}, {"Log", "DetailedLog", "1"},
    {"Log", "Keeplastdays", "7"},
    {"Connection", "NLSSTimeout", "20"}, {"Connection", "MaxSpeed", "55"}, {"Connection", "ConnectionRetryDelay", "10"},
    {"Connection", "ConnectionTimeout", "30"}, {"Connection", "XPATConnectionTimeout", "300"},
    {"Connection", "ConnectedWhileIdle", "1"}, {"Connection", "RetryCount", "0"}, {"Connection", "RetryDelay", "5"},
    {"Connection", "Proxy_enabled", "0"}, {"Connection", "Proxy_address", ""}, {"Connection", "Proxy_port", ""},
    {"Connection", "Proxy_level", "0"}, {"Connection", "Proxy_auth", "0"}, {"Connection", "Proxy_username", ""},
    {"Connection", "Proxy_password", "||"}, {"Connection", "HTTPProxy_enabled", "0"},
    {"Connection", "HTTPProxy_address", ""}, {"Connection", "HTTPProxy_port", ""},
    {"Connection", "HTTPProxy_auth", "0"}, {"Connection", "HTTPProxy_username", ""},
    {"Connection", "HTTPProxy_password", "||"}, {"Connection", "AltNLSSPort", "0"},
    {"Connection", "HTTPRequestDeadline", "120"}, {"Connection", "XPATMemoryLimit", "512"},
    {"UIMisc", "Theme", "0"}, {"UIMisc", "RSSFiltersMemoWidth", "200"}, {"UIMisc", "XpatFavouriteListWidth", "150"},
    {"UIMisc", "ThreadListHeight", "100"}, {"UIMisc", "ThreadListVisible", "1"}, {"UIMisc", "ExpFoldersWidth", "250"},
    {"UIMisc", "ExpFoldersVisible", "1"}, {"UIMisc", "ShowDragHandlesinToolbars", "1"},
    {"UIMisc", "PromptForName", "1"}, {"UIMisc", "RlsNameDefault", "1"}, {"UIMisc", "Ageing", "0"},
    {"UIMisc", "XPATAgeing", "1"}, {"UIMisc", "Ageingtime", "60"}, {"UIMisc", "Savequeue", "1"},
    {"UIMisc", "Savequeuetime", "5"}, {"UIMisc", "AutoCleanupTime", "0"}, {"UIMisc", "CleanupQueue", "1"},
    {"UIMisc", "CleanupPar2", "1"}, {"UIMisc", "Uppercasebrokenfile", "0"}, {"UIMisc", "LowercaseOKfile", "0"},
    {"UIMisc", "TransferedBytesMode", "0"}, {"UIMisc", "QueueBytesMode", "1"},
    {"UIMisc", "DownloadQueueNZBSizeMode", "0"}, {"UIMisc", "DownloadQueueNZBSizeDecimal", "0"},
    {"UIMisc", "MainToolbarMode", "0"}, {"UIMisc", "Autofocus", "0"},
    {"UIMisc", "CaseInsensitiveSubjectfilters", "1"}, {"UIMisc", "ExplorerFolder", ""}, {"UIMisc", "Language", ""},
    {"UIMisc", "MainToolbarButtons", ""}, {"UIMisc", "RSSsearchvisiblet", "10"},
    {"UIMisc", "XPATwhat", "0"}, {"UIMisc", "XPATtype", "0"}, {"UIMisc", "NZLminsize", "0"},
    {"UIMisc", "NZLmaxsize", "0"}, {"UIMisc", "NLZsort", "0"}, {"UIMisc", "NLZret", "0"}, {"UIMisc", "BSwhat", "0"},
    {"UIMisc", "BSres", "0"}, {"UIMisc", "BSret", "3"}, {"UIMisc", "BSsort", "0"}, {"UIMisc", "BSfromsize", "0"},
    {"UIMisc", "BStosize", "0"}, {"UIMisc", "BScollections", "0"}, {"UIMisc", "BSnfos", "0"},
    {"UIMisc", "BNLdays", "0"}, {"UIMisc", "NLSSwhat", "0"}, {"UIMisc", "NLSSdays", "0"}, {"UIMisc", "NLSScoll", "0"},
    {"UIMisc", "NLSScollmode1", "1"}, {"UIMisc", "NLSScollmode1samples", "1"}, {"UIMisc", "NLSScollmode2", "1"},
    {"UIMisc", "NZBidxSortby", "3"}, {"UIMisc", "NZBidxNumResults", "3"}, {"UIMisc", "NZBidxminsize", "0"},
    {"UIMisc", "NZBidxmaxsize", "10000"}, {"UIMisc", "NZBidxcomplete", "0"}, {"UIMisc", "NZBidxcrossposts", "0"},
    {"UIMisc", "NZBidxmaxage", "0"}, {"UIMisc", "YabSortby", "0"}, {"UIMisc", "YabMinMax", "0"},
    {"UIMisc", "YabAge", "0"}, {"UIMisc", "Yabsize", "0"}, {"UIMisc", "YabColl", "0"}, {"UIMisc", "AetonNumres", "0"},
    {"UIMisc", "AetonAge", "0"}, {"UIMisc", "AetonSortBy", "0"}, {"UIMisc", "AetonColl", "0"},
    {"PAR2", "PAR2checking", "1"}, {"PAR2", "PAR2Repairing", "1"}, {"PAR2", "PAR2cmdpath", "par2"},
    {"PAR2", "CleanupAfterPAR2Repairing", "1"}, {"PAR2", "DeleteSmallPAR2file", "0"}, {"PAR2", "SavePAR2info", "1"},
    {"PAR2", "RecheckPAR2AfterStart", "0"},
    {"RSS", "Timermin", "0"}, {"RSS", "URL", ""}, {"RSS", "FirstinQueue", "0"}, {"RSS", "Paused", "0"},
    {"RSS", "RlsName", "0"},
    {"GlobalSearch", "GSsearchstrings", ""}, {"GlobalSearch", "GSNewzleech", "1"}, {"GlobalSearch", "GSBinsearch", "1"},
    {"GlobalSearch", "GSYabse", "1"}, {"GlobalSearch", "GSNZBIndex", "1"}, {"GlobalSearch", "GSAeton", "1"},
    {"GlobalSearch", "GSBBNL", "1"},
    {"Tabs", "Showimages", "1"}, {"Tabs", "Smallimages", "0"},
    {"Tabs", "DQTabCaption", "Download+queue"}, {"Tabs", "DQTabIndex", "0"}, {"Tabs", "PAR2TabCaption", "PAR%32"},
    {"Tabs", "PAR2Tabindex", "1"}, {"Tabs", "XPATTabCaption", "Xpat"}, {"Tabs", "XPATTabindex", "2"},
    {"Tabs", "NZLTabCaption", "Newzleech"}, {"Tabs", "NZLTabindex", "3"}, {"Tabs", "BSTabCaption", "Binsearch"},
    {"Tabs", "BSTabindex", "4"}, {"Tabs", "BNLTabindex", "5"}, {"Tabs", "NZBidxTabCaption", "NZBIndex"},
    {"Tabs", "NZBidxTabindex", "6"}, {"Tabs", "YabTabCaption", "Yabse"}, {"Tabs", "YabTabindex", "7"},
    {"Tabs", "NLSSTabCaption", "NL+SS"}, {"Tabs", "NLSSTabindex", "8"}, {"Tabs", "NGSTabCaption", "Newsgroups"},
    {"Tabs", "NGSTabindex", "9"}, {"Tabs", "LOGTabCaption", "Log"}, {"Tabs", "LOGTabindex", "10"},
    {"Tabs", "ExplorerTabCaption", "Explorer"}, {"Tabs", "ExplorerTabindex", "11"},
    {"Tabs", "AetonTabCaption", "aEton"}, {"Tabs", "AetonTabindex", "12"}, {"Tabs", "RSSTabCaption", "RSS"},
    {"Tabs", "RSSTabindex", "13"},
    {"Startup", "Connect", "0"}, {"Startup", "Pause", "0"}, {"Startup", "Scheduler", "0"}, {"Startup", "Version", "0"},
    {"Startup", "RSSTimer", "0"}, {"Startup", "SpeedLimit", "0"},
    {"Unrar", "AutoUnrar", "0"}, {"Unrar", "OverwriteExistingFiles", "0"}, {"Unrar", "DeleteUnraredFiles", "0"},
    {"Unrar", "DeleteSFVFiles", "0"}, {"Unrar", "DeleteMD5Files", "0"}, {"Unrar", "UnrarToDifferentDir", "0"},
    {"Unrar", "UnrarDifferentDir", ""}, {"Unrar", "CreateDirNZBName", "0"}, {"Unrar", "CreateDirArchiveName", "0"},
    {"Unrar", "DeleteEmptyFolder", "0"}, {"Unrar", "MoveFilesToUnrarDir", "0*.nfo|0*.jpg"},
    {"Sound", "PlaySound", "0"}, {"Sound", "OnFinishedDownload", ""},
    {"NZBPlay", "PathToPlayerExe", ""}, {"NZBPlay", "DeleteRarsAfterExtract", "0"},
};

}  // namespace

// Every listed key must be written with exactly its default text. A missing key fails at once with
// ASSERT, because the value check after it would dereference nothing.
TEST(SettingsDefaults, EveryScalarKeyHasItsDefault) {
    const IniFile ini = savedIni(TOptions());
    for (const auto& d : kDefaults) {
        ASSERT_TRUE(ini.hasKey(d.section, d.key)) << d.section << "/" << d.key;
        EXPECT_EQ(*ini.value(d.section, d.key), d.value) << d.section << "/" << d.key;
    }
    // Keys for each search box are built from a prefix. Every box defaults to a limit of 10, 10
    // visible entries and an empty list.
    for (const char* prefix : {"XPAT", "NLZ", "BS", "BNL", "NLSS", "NZBidx", "Yab", "Aeton"}) {
        EXPECT_EQ(ini.readString("UIMisc", std::string(prefix) + "searchcount", "?"), "10");
        EXPECT_EQ(ini.readString("UIMisc", std::string(prefix) + "searchvisiblet", "?"), "10");
        EXPECT_EQ(ini.readString("UIMisc", std::string(prefix) + "searchstrings", "?"), "");
    }
    // The schedule is one string per weekday, 24 two-digit hour values for 48 characters, and each
    // hour defaults to "10".
    for (const char* day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) {
        std::string tens;
        for (int h = 0; h < 24; ++h) tens += "10";
        EXPECT_EQ(ini.readString("Schedule", day, "?"), tens);
    }
    for (const char* tab : {"DQ", "PAR2", "XPAT", "NZL", "BS", "BNL", "NLSS", "NGS", "LOG", "NZBidx", "Yab", "Explorer",
                            "Aeton", "RSS"})
        EXPECT_EQ(ini.readString("Tabs", std::string(tab) + "TabVisible", "?"), "1") << tab;
    // Seven status bar panels, each written as visible.
    for (int p = 0; p < 7; ++p) EXPECT_EQ(ini.readString("Statusbar", "Panel" + std::to_string(p) + "Visible", "?"), "1");
    // The favourites default to five entries, which are not among the scalar keys above.
    EXPECT_EQ(TOptions().RSS.Favorites.size(), 5u);
    const TOptions o;
    // Panel widths and toolbar button size are never saved (see the save test), so their defaults
    // are checked on the record itself.
    EXPECT_EQ(o.Panelwidth, (std::array<int, 7>{60, 90, 124, 100, 100, 100, 100}));
    EXPECT_EQ(o.MainToolbarButtonWidth, 55);
    EXPECT_EQ(o.MainToolbarButtonHeight, 50);
}

// Each list view section holds three keys per column, width, position and visible, in column
// order. The first visible-count columns are shown. Some views store columns out of order: RSS
// tree swaps columns 1 and 2, and NLZ tree, BinS tree and Aeton tree put their last, narrow column
// at position 0.
TEST(SettingsDefaults, ViewLayouts) {
    struct View {
        const char* section;
        std::vector<int> widths, positions;
        int visible;
    } views[] = {
        {"Queue tree", {95, 95, 95, 95, 95, 95, 95, 95, 38}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9},
        {"Thread tree", {30, 100, 100, 100, 100}, {0, 1, 2, 3, 4}, 5},
        {"RSS tree", {200, 500, 50}, {0, 2, 1}, 3},
        {"Xpat tree", {95, 95, 95, 95, 95, 95, 95}, {0, 1, 2, 3, 4, 5, 6}, 7},
        {"NLZ tree", {95, 95, 95, 95, 95, 95, 30}, {1, 2, 3, 4, 5, 6, 0}, 7},
        {"BinS tree", {95, 95, 95, 95, 95, 95, 95, 30}, {1, 2, 3, 4, 5, 6, 7, 0}, 8},
        {"BinNl tree", {95, 95, 95}, {0, 1, 2}, 3},
        {"NLSS tree", {95, 95, 95, 95, 95, 95, 95}, {0, 1, 2, 3, 4, 5, 6}, 7},
        {"Groups tree", {30, 100, 100}, {0, 1, 2}, 3},
        {"Par2 tree", {95, 95, 95, 95, 38, 50}, {0, 1, 2, 3, 4, 5}, 6},
        {"NZBidx tree", {95, 95, 95, 95, 95, 95, 95}, {0, 1, 2, 3, 4, 5, 6}, 7},
        {"Yab tree", {95, 95, 95, 95, 95, 95, 95}, {0, 1, 2, 3, 4, 5, 6}, 7},
        {"Exp tree", {200, 95, 95, 95, 95, 95, 95, 95, 95}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 5},
        {"Aeton tree", {95, 95, 95, 95, 95, 95, 95, 30}, {1, 2, 3, 4, 5, 6, 7, 0}, 8},
    };
    const IniFile ini = savedIni(TOptions());
    for (const auto& v : views) {
        std::vector<std::string> want;
        for (std::size_t n = 0; n < v.widths.size(); ++n) {
            const std::string c = "Column" + std::to_string(n);
            EXPECT_EQ(ini.readInt(v.section, c + "Width", -1), v.widths[n]) << v.section << n;
            EXPECT_EQ(ini.readInt(v.section, c + "Position", -1), v.positions[n]) << v.section << n;
            // Exp tree has nine columns but only the first five are visible, so the rest are
            // written as "0".
            EXPECT_EQ(ini.readString(v.section, c + "Visible", "?"), int(n) < v.visible ? "1" : "0") << v.section << n;
            want.insert(want.end(), {c + "Width", c + "Position", c + "Visible"});
        }
        const std::string s = v.section;
        // Only Xpat tree and NLSS tree add sort keys, after all their column keys. Comparing whole
        // key lists shows no other view writes extra keys.
        if (s == "Xpat tree" || s == "NLSS tree") want.insert(want.end(), {"SortColumn", "SortDirection"});
        EXPECT_EQ(keysOf(ini, v.section), want) << v.section;
    }
    EXPECT_EQ(ini.readString("Xpat tree", "SortColumn", "?"), "0");
    EXPECT_EQ(ini.readString("NLSS tree", "SortDirection", "?"), "0");
}

// Every toolbar section writes DockPos and DockRow for each bar, numbered from 1, all in row 0. In
// DQTB, bar n sits at position n minus 1 except bars 6 and 7, which sit at 6 and 5. Width keys
// exist only for the bars listed below, and ExpTB spells them "Width" with a capital W.
TEST(SettingsDefaults, ToolbarDocks) {
    const IniFile ini = savedIni(TOptions());
    struct Bar {
        const char* section;
        int count;
    } bars[] = {{"DQTB", 7},  {"NZLTB", 10},    {"NLSSTB", 9}, {"BINNLTB", 7}, {"BSTB", 13},   {"NGTB", 4},
                {"RSSTB", 6}, {"XPATTB", 10}, {"NZBidxTB", 13}, {"YabTB", 11}, {"ExpTB", 4}, {"AetonTB", 11}};
    for (const auto& b : bars)
        for (int n = 1; n <= b.count; ++n) {
            const std::string k = std::string(b.section) + std::to_string(n);
            EXPECT_TRUE(ini.hasKey(b.section, k + "DockPos")) << k;
            EXPECT_EQ(ini.readInt(b.section, k + "DockRow", -1), 0) << k;
        }
    EXPECT_EQ(ini.readInt("DQTB", "DQTB1DockPos", -1), 0);
    EXPECT_EQ(ini.readInt("DQTB", "DQTB2DockPos", -1), 1);
    EXPECT_EQ(ini.readInt("DQTB", "DQTB6DockPos", -1), 6);
    EXPECT_EQ(ini.readInt("DQTB", "DQTB7DockPos", -1), 5);
    const std::tuple<const char*, const char*, int> widths[] = {
        {"DQTB", "DQTB6width", 100},       {"NZLTB", "NZLTB5width", 200},     {"NZLTB", "NZLTB8width", 100},
        {"NZLTB", "NZLTB10width", 120},    {"NLSSTB", "NLSSTB4width", 200},   {"NLSSTB", "NLSSTB6width", 150},
        {"BINNLTB", "BINNLTB3width", 200}, {"BINNLTB", "BINNLTB7width", 120}, {"BSTB", "BSTB2width", 200},
        {"BSTB", "BSTB5width", 200},       {"BSTB", "BSTB13width", 120},      {"NGTB", "NGTB3width", 150},
        {"RSSTB", "RSSTB2width", 250},     {"XPATTB", "XPATTB7width", 225},   {"XPATTB", "XPATTB10width", 120},
        {"NZBidxTB", "NZBidxTB6width", 150}, {"NZBidxTB", "NZBidxTB9width", 100}, {"NZBidxTB", "NZBidxTB13width", 120},
        {"YabTB", "YabTB3width", 150},     {"YabTB", "YabTB9width", 100},     {"YabTB", "YabTB11width", 120},
        {"ExpTB", "ExpTB1Width", 300},     {"ExpTB", "ExpTB3Width", 120},     {"AetonTB", "AetonTB5width", 150},
        {"AetonTB", "AetonTB10width", 100}, {"AetonTB", "AetonTB11width", 120}};
    for (auto [sec, key, w] : widths) EXPECT_EQ(ini.readInt(sec, key, -1), w) << key;
    // Keys come bar by bar, position then row, with a width key right after its bar's row.
    EXPECT_EQ(keysOf(ini, "NGTB"),
              (std::vector<std::string>{"NGTB1DockPos", "NGTB1DockRow", "NGTB2DockPos", "NGTB2DockRow", "NGTB3DockPos",
                                        "NGTB3DockRow", "NGTB3width", "NGTB4DockPos", "NGTB4DockRow"}));
}

// Sections are written in a fixed order that is neither alphabetical nor the order of kDefaults,
// for example NFO form before Main form. The last three sections are always written even for a
// default record.
TEST(SettingsSave, SectionOrderAndReadOnlyKeys) {
    const IniFile ini = savedIni(TOptions());
    std::vector<std::string> names;
    for (const auto& s : ini.sections()) names.push_back(s.name);
    const std::vector<std::string> want = {
        "NFO form", "Notes form", "Main form", "Dialogs", "Queue tree", "Thread tree", "RSS tree", "Xpat tree",
        "NLZ tree", "BinS tree", "BinNl tree", "NLSS tree", "Groups tree", "Par2 tree", "NZBidx tree", "Yab tree",
        "Exp tree", "Aeton tree", "Basic", "Server", "Log", "Connection", "UIMisc", "PAR2", "RSS", "DQTB", "NZLTB",
        "NLSSTB", "BINNLTB", "BSTB", "NGTB", "RSSTB", "XPATTB", "NZBidxTB", "YabTB", "ExpTB", "AetonTB", "GlobalSearch",
        "Tabs", "Statusbar", "Startup", "Unrar", "Sound", "Schedule", "NZBPlay", "Services", "Newznab", "WebApi"};
    EXPECT_EQ(names, want);

    // Server, Log and Startup keys must come in exactly this order and with nothing extra.
    EXPECT_EQ(keysOf(ini, "Server"), (std::vector<std::string>{"ServerAddress", "ServerPort", "Username", "Password",
                                                               "NumberOfConnections", "ReqAuth", "NLSSLicenseID"}));
    EXPECT_EQ(keysOf(ini, "Log"),
              (std::vector<std::string>{"LogEnabled", "LogToFile", "MaxLines", "DetailedLog", "Keeplastdays"}));
    EXPECT_EQ(keysOf(ini, "Startup"),
              (std::vector<std::string>{"Connect", "Pause", "Scheduler", "Version", "RSSTimer", "SpeedLimit"}));
    const auto misc = keysOf(ini, "UIMisc");
    ASSERT_FALSE(misc.empty());
    EXPECT_EQ(misc.front(), "Theme");
    EXPECT_EQ(misc.back(), "MainToolbarButtons");  // written after [Schedule]
    EXPECT_EQ(keysOf(ini, "Statusbar").size(), 7u);  // panel widths are read only
    // Button width and height are read only (from a language file or by hand), so no save writes
    // them.
    EXPECT_FALSE(ini.hasKey("UIMisc", "MainToolbarButtonWidth"));
    EXPECT_FALSE(ini.hasKey("UIMisc", "MainToolbarButtonHeight"));
    EXPECT_FALSE(ini.hasKey("Statusbar", "Panel0width"));
}

// The config file lives in data/misc, and the fallback folders download, nzb and temp are made
// under data. SetUp drains the log so each test sees only its own lines.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = tmp.path() / "data";
        fs::create_directories(data / "misc");
        LogQueue::instance().takeAll();
    }
    // Writes text as data/misc/config.vex and returns its path.
    fs::path write(const std::string& text) {
        const fs::path p = data / "misc" / "config.vex";
        test::writeFile(p, text);
        return p;
    }
    test::TempDir tmp;
    fs::path data;
};

// A missing file returns false and resets every field to its default, so MaxSpeed 1 goes back to
// 55. Each empty folder setting becomes a subfolder of data with a trailing slash, and the folder
// is created.
TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndFallbackFolders) {
    TOptions o;
    o.MaxSpeed = 1;
    EXPECT_FALSE(CFG_load(data / "misc" / "config.vex", o, data));
    EXPECT_EQ(o.MaxSpeed, 55);
    EXPECT_EQ(o.MainForm.Left, 0);
    EXPECT_EQ(o.MainForm.Width, 800);
    EXPECT_EQ(o.MainForm.Height, 600);
    EXPECT_EQ(o.DownloadDir, (data / "download").string() + "/");
    EXPECT_EQ(o.NZBDir, (data / "nzb").string() + "/");
    EXPECT_EQ(o.TempDir, (data / "temp").string() + "/");
    EXPECT_TRUE(fs::is_directory(data / "download"));
    EXPECT_TRUE(fs::is_directory(data / "nzb"));
    EXPECT_TRUE(fs::is_directory(data / "temp"));
    EXPECT_TRUE(LogQueue::instance().takeAll().empty());  // no message for a missing file
}

// A file written by hand, with CRLF line ends, a comment line, mixed-case names and bad values. dl
// exists and t exists under tmp, and a plain file at data/nzb stops the nzb fallback folder from
// being created.
TEST_F(SettingsFileTest, HandWrittenFileWithOddValues) {
    const fs::path dl = tmp.path() / "my downloads";
    fs::create_directories(dl);
    fs::create_directories(tmp.path() / "t");
    test::writeFile(data / "nzb", "a file where the nzb folder would go");
    const std::string text =
        "; written by hand\r\n"
        "[main FORM]\r\n"
        "left=-20\r\n"
        "Width=1024\r\n"
        "Height=abc\r\n"
        "State=2\r\n"
        "[Basic]\r\n"
        "DownloadDir = " + dl.string() + " \r\n"
        "NZBDir=/no/such/folder\r\n"
        "TempDir=  " + tmp.path().string() + "//t// \r\n"
        "MergeNZB=0\r\n"
        "InvertInfo=7\r\n"
        "ShowInfoInTaskbar=yes\r\n"
        "LowFreeSpace= 250 \r\n"
        "CheckForNewVersionMinutes=1e3\r\n"
        "UnknownKey=dropped\r\n"
        "[Server]\r\n"
        "ServerAddress=news.example.org\r\n"
        "Password=plain secret\r\n"
        "NLSSLicenseID=|PRus8r3A|\r\n"
        "[Connection]\r\n"
        "Proxy_password=|Zg=|\r\n"
        "HTTPProxy_password=||\r\n"
        "RetryCount=999\r\n"
        "[UIMisc]\r\n"
        "XPATsearchstrings=|new||older|\r\n"
        "XPATsearchcount=3\r\n"
        "MainToolbarButtons=1101\r\n"
        "MainToolbarButtonWidth=70\r\n"
        "[Tabs]\r\n"
        "DQTabCaption=My+queue+%31\r\n"
        "LOGTabVisible=0\r\n"
        "[Statusbar]\r\n"
        "Panel3width=222\r\n"
        "[Schedule]\r\n"
        "Mon=0005x7\r\n"
        "Tue=000000000000000000000000000000000000000000000005\r\n"
        "[RSS]\r\n"
        "Favorites=\r\n"
        "[Queue tree]\r\n"
        "Column8Width=44\r\n"
        "Column8Visible=0\r\n"
        "Column20Width=1\r\n"
        "[Mystery]\r\n"
        "Key=value\r\n";
    TOptions o;
    // Bad values do not fail the load: each falls back to its default on its own and the file
    // still counts as read.
    ASSERT_TRUE(CFG_load(write(text), o, data));

    // "[main FORM]" and "left" match in any case, and the negative -20 is kept. "abc" is not a
    // number, so Height keeps 600.
    EXPECT_EQ(o.MainForm.Left, -20);
    EXPECT_EQ(o.MainForm.Width, 1024);
    EXPECT_EQ(o.MainForm.Height, 600);
    EXPECT_EQ(o.MainForm.State, 2);
    // Blanks around the value are trimmed, and an existing folder gets no trailing slash.
    EXPECT_EQ(o.DownloadDir, dl.string());                  // existing folder taken as stored
    // /no/such/folder does not exist, so data/nzb is tried. A file stands there, so the data
    // folder itself is used.
    EXPECT_EQ(o.NZBDir, data.string() + "/");               // "nzb" cannot be made: the data folder
    // "//t// " loses its blanks and doubled slashes to become "/t/" under tmp, which exists.
    EXPECT_EQ(o.TempDir, tmp.path().string() + "/t/");      // normalised, exists
    EXPECT_FALSE(o.MergeNZB);
    EXPECT_TRUE(o.InvertInfo);          // any non-zero number is true
    EXPECT_FALSE(o.ShowInfoInTaskbar);  // not a number: the default
    EXPECT_EQ(o.LowFreeSpace, 250);
    // "1e3" is not a plain whole number, so the default 1440 stays.
    EXPECT_EQ(o.CheckForNewVersionMinutes, 1440);
    EXPECT_EQ(o.ServerAddress, "news.example.org");
    // A password without bars is kept as plain text and the wrapped license ID is decoded. "|Zg=|"
    // has a bad length and reads empty, as does the empty "||".
    EXPECT_EQ(o.Password, "plain secret");
    EXPECT_EQ(o.NLSSLicenseID, "secret");
    EXPECT_EQ(o.Proxy_password, "");
    EXPECT_EQ(o.HTTPProxy_password, "");
    // No upper bound is applied to RetryCount, so 999 stays.
    EXPECT_EQ(o.RetryCount, 999);
    // SearchBoxes[0] is the XPAT box. The stored list loses its empty pieces, and searchcount 3 is
    // taken as written.
    EXPECT_EQ(o.SearchBoxes[0].searchstrings, (std::vector<std::string>{"new", "older"}));
    EXPECT_EQ(o.SearchBoxes[0].searchcount, 3);
    EXPECT_EQ(o.MainToolbarButtons, "1101");
    EXPECT_EQ(o.MainToolbarButtonWidth, 70);
    // Tab captions turn '+' into a blank and %hh into the byte with that hex code, so "%31" gives
    // "1".
    EXPECT_EQ(o.Tabs[0].Caption, "My queue 1");
    EXPECT_FALSE(o.Tabs[int(MainTab::LOG)].Visible);
    EXPECT_EQ(o.Panelwidth[3], 222);
    // Mon "0005x7" is read two digits at a time until a pair fails: "00" gives 0, "05" gives 5,
    // "x7" stops the read, and hours 2 to 23 keep 10. Tue's last pair gives 5, and Wednesday,
    // missing from the file, keeps all tens.
    EXPECT_EQ(o.Schedule[0][0], 0);
    EXPECT_EQ(o.Schedule[0][1], 5);
    for (int h = 2; h < 24; ++h) EXPECT_EQ(o.Schedule[0][h], 10);
    EXPECT_EQ(o.Schedule[1][23], 5);
    EXPECT_EQ(o.Schedule[2][0], 10);
    // An empty Favorites value gives an empty list instead of the five defaults.
    EXPECT_TRUE(o.RSS.Favorites.empty());
    // Column 8's values are applied. Column20 is beyond the view's nine columns, so it is ignored
    // and the count stays 9.
    EXPECT_EQ(o.Views[0].Columns[8].Width, 44);
    EXPECT_FALSE(o.Views[0].Columns[8].Visible);
    EXPECT_EQ(o.Views[0].Columns.size(), 9u);

    // Saved back: unknown keys and sections dropped, the plain password protected,
    // the malformed day written whole, read-only keys left out.
    ASSERT_TRUE(CFG_save(data / "misc", "config.vex", o));
    const std::string saved = test::readFile(data / "misc" / "config.vex");
    EXPECT_EQ(saved.find("UnknownKey"), std::string::npos);
    EXPECT_EQ(saved.find("Mystery"), std::string::npos);
    EXPECT_EQ(saved.find("Column20Width"), std::string::npos);
    EXPECT_EQ(saved.find("plain secret"), std::string::npos);
    EXPECT_EQ(saved.find("MainToolbarButtonWidth"), std::string::npos);
    IniFile ini;
    ini.parse(saved);
    // The caption is written back in the same encoded form as it was read.
    EXPECT_EQ(ini.readString("Tabs", "DQTabCaption", ""), "My+queue+%31");
    // The whole day is written from the record: 0 and 5, then 22 pairs of "10".
    EXPECT_EQ(ini.readString("Schedule", "Mon", ""), "000510101010101010101010101010101010101010101010");
    // Protecting the same secret again gives the same stored text the file held.
    EXPECT_EQ(ini.readString("Server", "NLSSLicenseID", ""), "|PRus8r3A|");
    // The list is joined again without its empty pieces.
    EXPECT_EQ(ini.readString("UIMisc", "XPATsearchstrings", ""), "new|older");

    // Loading the saved file gives the plain password back and renders the same text, so a second
    // load and save changes nothing.
    TOptions again;
    CFG_load(data / "misc" / "config.vex", again, data);
    EXPECT_EQ(again.Password, "plain secret");
    EXPECT_EQ(settingsText(again), settingsText(o));
}

// Sets values away from their defaults in many parts of the record. The text written, loaded and
// written again must match byte for byte. Loading resets folder settings to fallback folders under
// data, so the three folders are copied back before comparing.
TEST_F(SettingsFileTest, LayoutValuesSurviveALoadSaveCycleUnchanged) {
    TOptions o;
    o.Views[int(ViewId::RSSTree)].Columns[1] = {333, 0, false};
    o.Views[int(ViewId::XpatTree)].SortColumn = 4;
    o.Views[int(ViewId::XpatTree)].SortDirection = true;
    o.Toolbars[int(ToolbarId::BS)].Docks[12] = {7, 2, true, 99};
    // A caption with a blank and '&' checks that encoding and decoding undo each other.
    o.Tabs[int(MainTab::RSS)] = {"Feeds & more", false, 2};
    o.SearchBoxes[int(SearchTab::Aeton)] = {5, 7, {"x", "y"}};
    o.MainToolbarButtons = "11110111";
    o.Theme = 6;
    o.GlobalSearch.GSsearchstrings = "a|b";
    o.PanelVisible[4] = false;
    o.Services.NLSSKey = "another32characterkeyfortesting0";
    const std::string first = settingsText(o);
    test::writeFile(data / "misc" / "config.vex", first);
    TOptions back;
    ASSERT_TRUE(CFG_load(data / "misc" / "config.vex", back, data));
    back.DownloadDir = o.DownloadDir;
    back.NZBDir = o.NZBDir;
    back.TempDir = o.TempDir;
    EXPECT_EQ(settingsText(back), first);
    EXPECT_EQ(back.Tabs[int(MainTab::RSS)].Caption, "Feeds & more");
    EXPECT_EQ(back.Services.NLSSKey, "another32characterkeyfortesting0");
}

// A save must leave mode 0600 and no .tmp file, and must not write any password in clear text.
TEST_F(SettingsFileTest, SaveIsPrivateAndAtomic) {
    TOptions o;
    o.Password = "hunter2";
    o.Proxy_password = "socks-secret";
    ASSERT_TRUE(CFG_save(data / "misc", "config.vex", o));
    const fs::path p = data / "misc" / "config.vex";
    struct stat st{};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(data / "misc" / "config.vex.tmp"));
    const std::string saved = test::readFile(p);
    EXPECT_EQ(saved.find("hunter2"), std::string::npos);
    EXPECT_EQ(saved.find("socks-secret"), std::string::npos);

    // The temporary name is blocked: the save fails and the old file stays.
    fs::create_directory(data / "misc" / "config.vex.tmp");
    // A different value makes a successful save visible, so the unchanged bytes show the failed
    // save wrote nothing.
    o.MaxSpeed = 1234;
    EXPECT_FALSE(CFG_save(data / "misc", "config.vex", o));
    EXPECT_EQ(test::readFile(p), saved);
    // Any log lines from the failed save must not contain either password.
    for (const auto& node : LogQueue::instance().takeAll()) {
        EXPECT_EQ(node.text.find("hunter2"), std::string::npos);
        EXPECT_EQ(node.text.find("socks-secret"), std::string::npos);
    }
}

// Repeated slashes are collapsed before the code checks that the folder exists, so "///tmpdir"
// finds the existing folder. The backslash share path is not an existing folder here, so TempDir
// falls back to data/temp.
TEST_F(SettingsFileTest, NetworkStyleTempDirIsNormalisedBeforeTheCheck) {
    const fs::path t = tmp.path() / "tmpdir";
    fs::create_directories(t);
    TOptions o;
    CFG_load(write("[Basic]\nTempDir=" + tmp.path().string() + "///tmpdir\n"), o, data);
    EXPECT_EQ(o.TempDir, t.string());
    CFG_load(write("[Basic]\nTempDir=\\\\server\\\\share\n"), o, data);
    EXPECT_EQ(o.TempDir, (data / "temp").string() + "/");
}

// A directory at the config path cannot be read. The load fails and resets to defaults, renames
// the directory to config.vex.bad and logs one error naming that path. The path is then free, so a
// later save writes a new file.
TEST_F(SettingsFileTest, UnreadableFileIsKeptAsideWithALogLine) {
    const fs::path p = data / "misc" / "config.vex";
    fs::create_directory(p);  // exists, but cannot be read as a file
    TOptions o;
    o.MaxSpeed = 1;
    EXPECT_FALSE(CFG_load(p, o, data));
    EXPECT_EQ(o.MaxSpeed, 55);
    EXPECT_FALSE(fs::exists(p));
    EXPECT_TRUE(fs::exists(data / "misc" / "config.vex.bad"));
    auto lines = LogQueue::instance().takeAll();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogError);
    EXPECT_NE(lines[0].text.find("config.vex.bad"), std::string::npos);
    EXPECT_TRUE(CFG_save(data / "misc", "config.vex", o));
}

TEST_F(SettingsFileTest, IndexersAndTheApiKeepTheirKeysProtected) {
    const fs::path p = write(
        "[Newznab]\nCount=3\n"
        "Indexer1Name=Plain\nIndexer1Url=https://a.example/api\nIndexer1ApiKey=handwritten-key\nIndexer1Categories=5000,2000\n"
        "Indexer2Name=Off\nIndexer2Url=https://b.example\nIndexer2ApiKey=" + encodeProtected("stored-key") + "\nIndexer2Enabled=0\n"
        "Indexer3Url=\n"
        "[WebApi]\nEnabled=1\nPort=99999\nApiKey=plain-api-key\nCategories=tv=TV Shows| movies = Movies |=nameless\n");
    TOptions o;
    CFG_load(p, o, data);
    ASSERT_EQ(o.NewznabIndexers.size(), 2u) << "an indexer without name and address is dropped";
    EXPECT_EQ(o.NewznabIndexers[0].ApiKey, "handwritten-key") << "a plain key is read as it stands";
    EXPECT_TRUE(o.NewznabIndexers[0].Enabled);
    EXPECT_EQ(o.NewznabIndexers[0].Categories, "5000,2000");
    EXPECT_EQ(o.NewznabIndexers[1].ApiKey, "stored-key");
    EXPECT_FALSE(o.NewznabIndexers[1].Enabled);
    EXPECT_TRUE(o.WebApi.Enabled);
    EXPECT_EQ(o.WebApi.Host, "127.0.0.1");
    EXPECT_EQ(o.WebApi.Port, 8080) << "a port out of range keeps the default";
    EXPECT_EQ(o.WebApi.ApiKey, "plain-api-key");
    // Categories are split on bars into name=folder pairs with blanks trimmed. The piece with an
    // empty name is dropped, leaving two categories.
    const auto cats = parseWebApiCategories(o.WebApi.Categories);
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(cats[1].name, "movies");
    EXPECT_EQ(cats[1].folder, "Movies");

    // The next save writes every key protected, however it was read, so no secret appears in clear
    // text.
    ASSERT_TRUE(CFG_save(data / "misc", "config.vex", o));
    const std::string text = test::readFile(p);
    for (const char* secret : {"handwritten-key", "stored-key", "plain-api-key"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is stored protected at the next save";
    // The same secret always gives the same protected text, so the exact stored key can be
    // searched for.
    EXPECT_NE(text.find("Indexer1ApiKey=" + encodeProtected("handwritten-key")), std::string::npos);
    TOptions again;
    CFG_load(p, again, data);
    ASSERT_EQ(again.NewznabIndexers.size(), 2u);
    EXPECT_EQ(again.NewznabIndexers[0].ApiKey, "handwritten-key");
    EXPECT_EQ(again.NewznabIndexers[1].Url, "https://b.example");
    EXPECT_EQ(again.WebApi.ApiKey, "plain-api-key");
}
