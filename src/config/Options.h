#pragma once
// The settings record: every key of config.vex with its default. Fields are
// named by their settings key; keys that repeat across sections (window
// geometry, start-up buttons, dialogs) live in a sub-record named after the
// section. Values that belong to controls (column layouts, toolbar docks, tab
// captions, search-tab settings, the toolbar mask) are kept here as read, so a
// headless run writes them back unchanged; the GUI binds them to its widgets.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/NewznabSettings.h"

namespace vexlo {

// [Main form]: restored rectangle and state (0 normal, 1 minimised, 2 maximised).
struct TMainFormSettings {
    int Left = 0;
    int Top = 0;
    int Height = 600;
    int Width = 800;
    int State = 0;
};

// [NFO form] and [Notes form]: window geometry and font (FontStyle bits: bold, italic, underline, strike-out).
struct TTextWindowSettings {
    int Width = 585;
    int Height = 660;
    int Left = 0;
    int Top = 0;
    bool Centered = true;  // NFO form only
    std::string FontName = "Terminal";
    int FontCharSet = 1;
    int FontColor = 0;
    int FontSize = 9;
    int FontStyle = 0;
    bool WordWrap = false;
};

// [Dialogs]: confirmation prompts.
struct TDialogsSettings {
    bool Close = true;
    bool Delete = true;
};

// One column of a list view section: ColumnNWidth, ColumnNPosition, ColumnNVisible.
struct TColumnLayout {
    int Width = 95;
    int Position = 0;
    bool Visible = true;
};

// The list views with a layout section, in the order they are written.
enum class ViewId : int {
    QueueTree, ThreadTree, RSSTree, XpatTree, NLZTree, BinSTree, BinNlTree,
    NLSSTree, GroupsTree, Par2Tree, NZBidxTree, YabTree, ExpTree, AetonTree,
    Count
};
inline constexpr int kViewCount = static_cast<int>(ViewId::Count);

// A list view section ("Queue tree", ...). Only the XPAT and NL SS views keep a sort.
struct TViewLayout {
    std::string Section;
    std::vector<TColumnLayout> Columns;
    bool HasSort = false;
    int SortColumn = 0;
    bool SortDirection = false;  // true ascending
};

// One docked tab toolbar: <prefix>TB<n>DockPos, DockRow and, for some, the width of its box.
struct TToolbarDock {
    int DockPos = 0;
    int DockRow = 0;
    bool HasWidth = false;
    int Width = 0;
};

// The tab toolbar sections, in the order they are written.
enum class ToolbarId : int { DQ, NZL, NLSS, BINNL, BS, NG, RSS, XPAT, NZBidx, Yab, Exp, Aeton, Count };
inline constexpr int kToolbarSectionCount = static_cast<int>(ToolbarId::Count);

// A toolbar section: Section is also the key prefix ("DQTB"); Docks[n-1] is toolbar n.
struct TToolbarLayout {
    std::string Section;
    std::string WidthSuffix = "width";  // "Width" for ExpTB
    std::vector<TToolbarDock> Docks;
};

// Search boxes with a history, in the order of their limits.
enum class SearchTab : int { XPAT, NLZ, BS, BNL, NLSS, NZBidx, Yab, Aeton, Count };
inline constexpr int kSearchTabCount = static_cast<int>(SearchTab::Count);

// [UIMisc] <prefix>searchcount (history limit), <prefix>searchvisiblet (drop-down length), <prefix>searchstrings.
struct TSearchBoxSettings {
    int searchcount = 10;
    int searchvisiblet = 10;
    std::vector<std::string> searchstrings;  // most recent first
};

// Main tabs, in the order of their default index.
enum class MainTab : int { DQ, PAR2, XPAT, NZL, BS, BNL, NZBidx, Yab, NLSS, NGS, LOG, Explorer, Aeton, RSS, Count };
inline constexpr int kMainTabCount = static_cast<int>(MainTab::Count);

// [Tabs] <prefix>TabCaption (form-encoded in the file), <prefix>TabVisible, <prefix>Tabindex.
struct TTabSettings {
    std::string Caption;
    bool Visible = true;
    int Index = 0;
};

// [RSS] (feeds tab).
struct TRSSSettings {
    int Timermin = 0;
    std::string URL;
    bool FirstinQueue = false;
    bool Paused = false;
    bool RlsName = false;
    std::vector<std::string> Favorites;  // default: five feeds of the search sites (Options.cpp)
};

// [GlobalSearch]: raw history text and the sites searched.
struct TGlobalSearchSettings {
    std::string GSsearchstrings;
    bool GSNewzleech = true;
    bool GSBinsearch = true;
    bool GSYabse = true;
    bool GSNZBIndex = true;
    bool GSAeton = true;
    bool GSBBNL = true;
};

// [Startup]: buttons pressed at start; SpeedLimit 0 "No limit", 1 "90%" ... 9 "10%".
struct TStartupSettings {
    bool Connect = false;
    bool Pause = false;
    bool Scheduler = false;
    bool Version = false;
    bool RSSTimer = false;
    int SpeedLimit = 0;
};

// [Services]: outside addresses and the NL SS protocol constants. Defaults in Options.cpp.
struct TServiceSettings {
    std::string NewzleechRoot;     // also the NFO address: root + "/nfo.php?id="
    std::string BinsearchRoot;     // its host enables gzip on RSS requests
    std::string BNLRoot;
    std::string NZBidxRoot;
    std::string YabRoot;
    std::string AetonRoot;
    std::string BinindexNZBUrl;    // RSS items from binindex are fetched here
    std::string NLSSGeneralHost;   // NL SS server for "General"
    std::string NLSSEroticaHost;   // NL SS server for "Erotica"
    std::string NLSSStatusUrl;     // NL SS status page
    std::string HomepageUrl;       // the Site button and the About link; empty: none
    std::string ForumUrl;          // the Forum button; empty: none
    std::string NLSSKey;           // 32 ASCII characters, Serpent-256 key
    std::string NLSSIV;            // 32 hex digits, the 16-byte CBC initialisation vector
    std::string VersionUrl;        // version page: body "major.minor.build"
};

// Schedule levels: 0 no downloading, 1..9 = 10 %..90 % of MaxSpeed, 10 no limit. [day Mon=0][hour].
using TSchedule = std::array<std::array<std::uint8_t, 24>, 7>;

struct TOptions {
    TOptions();

    // ---- window and dialog geometry ----
    TMainFormSettings MainForm;
    TTextWindowSettings NFOForm;
    TTextWindowSettings NotesForm;  // 480 x 640, "Courier", no Centered key
    TDialogsSettings Dialogs;

    // ---- list view layouts (indexed by ViewId) ----
    std::array<TViewLayout, kViewCount> Views;

    // ---- tab toolbar docks (indexed by ToolbarId) ----
    std::array<TToolbarLayout, kToolbarSectionCount> Toolbars;

    // ---- [Basic] ----
    bool SaveViewedNFOFile = true;
    int DownloadHistoryDays = 0;
    bool ImportAlreadyDownloadedAsPaused = false;
    bool CheckForNewVersion = false;
    int CheckForNewVersionMinutes = 1440;
    bool MoveSmallPar2FileAhead = true;
    bool MoveSFVFileAhead = false;
    bool SortNZBWhileImporting = true;
    bool MoveNFOFileAhead = false;
    bool PauseSmallPar2File = false;
    bool PausePar2RecoveryFiles = true;
    bool PauseNZBFiles = true;
    bool PauseNFOFiles = false;
    bool PauseSampleFiles = true;
    bool PauseSamplePar2 = false;
    std::string DownloadDir;  // checked at load; a replacement ends with "/"
    std::string NZBDir;
    std::string TempDir;
    bool BasedOnNZBName = true;
    int LowFreeSpace = 1000;  // MB
    bool RegisterNZBextension = false;
    bool DblClickNZBPaused = false;
    bool NewzbinMsgIdDelete = false;
    bool UnderscoreReplace = false;
    bool MonitorFolderForNZBfiles = false;
    std::string MonitorFolder;
    bool ShowInfoInApplicationsCaption = false;
    bool ShowInfoInTaskbar = false;
    bool MinimizeToTray = true;
    bool TrayBalloon = true;
    bool DesktopNotifications = true;  // freedesktop notifications: finished, repaired, failed
    bool SpeedInTray = true;
    bool AllowRootnodesSort = false;
    bool DeleteNZBAfterImport = false;
    bool RenameNZBAfterImport = false;
    bool InvertInfo = false;
    int ShutdownMethod = 0;  // 0 power off, 1 hibernate, 2 exit
    bool StatusXML = false;
    bool NLSSAgeing = true;
    bool NLSSExporttoNZB = false;
    bool NLSSExporttoNZBAskforFilename = false;
    bool CorrectPartOffset = false;
    bool MergeNZB = true;

    // ---- [Server]: the legacy single server and the NL SS account ----
    std::string ServerAddress;
    std::string ServerPort = "119";
    std::string Username;
    std::string Password;  // protected in the file
    std::string NumberOfConnections = "4";
    bool ReqAuth = false;
    std::string NLSSLicenseID;  // protected in the file

    // ---- [Log] ----
    bool LogEnabled = true;
    bool LogToFile = true;
    int MaxLines = 200;
    bool DetailedLog = true;
    int Keeplastdays = 7;

    // ---- [Connection] ----
    int NLSSTimeout = 20;             // seconds
    int MaxSpeed = 55;                // kB/s
    int ConnectionRetryDelay = 10;    // seconds
    int ConnectionTimeout = 30;       // seconds
    int XPATConnectionTimeout = 300;  // seconds
    bool ConnectedWhileIdle = true;
    int RetryCount = 0;
    int RetryDelay = 5;               // minutes
    bool Proxy_enabled = false;
    std::string Proxy_address;
    std::string Proxy_port;
    int Proxy_level = 0;  // 0 SOCKS 4, 1 SOCKS 4a, 2 SOCKS 5
    bool Proxy_auth = false;
    std::string Proxy_username;
    std::string Proxy_password;  // protected in the file
    bool HTTPProxy_enabled = false;
    std::string HTTPProxy_address;
    std::string HTTPProxy_port;
    bool HTTPProxy_auth = false;
    std::string HTTPProxy_username;
    std::string HTTPProxy_password;  // protected in the file
    bool AltNLSSPort = false;        // port 23 instead of 119
    int HTTPRequestDeadline = 120;   // seconds one HTTP request may take in all (sites, feeds, indexers, checks)
    int XPATMemoryLimit = 512;       // MB the results of one XPAT search may take

    // ---- [UIMisc] ----
    int MainToolbarButtonWidth = 55;   // read only; the language file may replace it
    int MainToolbarButtonHeight = 50;  // read only; the language file may replace it
    int Theme = 0;
    int RSSFiltersMemoWidth = 200;
    int XpatFavouriteListWidth = 150;
    int ThreadListHeight = 100;
    bool ThreadListVisible = true;
    int ExpFoldersWidth = 250;
    bool ExpFoldersVisible = true;
    bool ShowDragHandlesinToolbars = true;
    bool PromptForName = true;
    bool RlsNameDefault = true;
    bool Ageing = false;
    bool XPATAgeing = true;
    int Ageingtime = 60;  // minutes
    bool Savequeue = true;
    int Savequeuetime = 5;  // minutes
    int AutoCleanupTime = 0;  // minutes, 0 off
    bool CleanupQueue = true;
    bool CleanupPar2 = true;
    bool Uppercasebrokenfile = false;
    bool LowercaseOKfile = false;
    int TransferedBytesMode = 0;
    int QueueBytesMode = 1;
    int DownloadQueueNZBSizeMode = 0;     // 0 KB, 1 MB, 2 GB
    int DownloadQueueNZBSizeDecimal = 0;  // 0..2
    int MainToolbarMode = 0;              // 0 icons and text, 1 icons, 2 text
    bool Autofocus = false;
    bool CaseInsensitiveSubjectfilters = true;
    std::string ExplorerFolder;
    std::string Language;  // lower-case language file name, empty = built-in English
    std::string MainToolbarButtons;  // mask, "1" shown / "0" hidden per toolbar item

    // Search tab settings of [UIMisc] (indexed by SearchTab) and the RSS feed box.
    std::array<TSearchBoxSettings, kSearchTabCount> SearchBoxes;
    int RSSsearchvisiblet = 10;
    int XPATwhat = 0;
    int XPATtype = 0;
    std::string NZLminsize = "0";
    std::string NZLmaxsize = "0";
    int NLZsort = 0;
    int NLZret = 0;
    int BSwhat = 0;  // 0 popular groups, 1 all
    int BSres = 0;
    int BSret = 3;
    int BSsort = 0;
    std::string BSfromsize = "0";
    std::string BStosize = "0";
    bool BScollections = false;
    bool BSnfos = false;
    int BNLdays = 0;
    int NLSSwhat = 0;
    int NLSSdays = 0;
    bool NLSScoll = false;
    bool NLSScollmode1 = true;
    bool NLSScollmode1samples = true;
    bool NLSScollmode2 = true;
    int NZBidxSortby = 3;
    int NZBidxNumResults = 3;
    std::string NZBidxminsize = "0";
    std::string NZBidxmaxsize = "10000";
    bool NZBidxcomplete = false;
    bool NZBidxcrossposts = false;
    int NZBidxmaxage = 0;
    int YabSortby = 0;
    int YabMinMax = 0;
    int YabAge = 0;
    std::string Yabsize = "0";
    bool YabColl = false;
    int AetonNumres = 0;
    int AetonAge = 0;
    int AetonSortBy = 0;
    bool AetonColl = false;

    // ---- [PAR2] ----
    bool PAR2checking = true;
    bool PAR2Repairing = true;
    std::string PAR2cmdpath = "par2";  // found on the PATH unless set to a file
    bool CleanupAfterPAR2Repairing = true;
    bool DeleteSmallPAR2file = false;
    bool SavePAR2info = true;
    bool RecheckPAR2AfterStart = false;

    // ---- [RSS], [GlobalSearch] ----
    TRSSSettings RSS;
    TGlobalSearchSettings GlobalSearch;

    // ---- [Tabs] (indexed by MainTab) ----
    bool Showimages = true;
    bool Smallimages = false;
    std::array<TTabSettings, kMainTabCount> Tabs;

    // ---- [Statusbar]: seven panels; widths are read only ----
    std::array<bool, 7> PanelVisible{true, true, true, true, true, true, true};
    std::array<int, 7> Panelwidth{60, 90, 124, 100, 100, 100, 100};

    // ---- [Startup] ----
    TStartupSettings Startup;

    // ---- [Unrar] ----
    bool AutoUnrar = false;
    bool OverwriteExistingFiles = false;
    bool DeleteUnraredFiles = false;
    bool DeleteSFVFiles = false;
    bool DeleteMD5Files = false;
    bool UnrarToDifferentDir = false;
    std::string UnrarDifferentDir;
    bool CreateDirNZBName = false;
    bool CreateDirArchiveName = false;
    bool DeleteEmptyFolder = false;
    std::string MoveFilesToUnrarDir = "0*.nfo|0*.jpg";  // flag char + mask, "|"-joined

    // ---- [Sound] ----
    bool PlaySound = false;
    std::string OnFinishedDownload;

    // ---- [Schedule]: Mon..Sun, 24 levels each ----
    TSchedule Schedule;

    // ---- [NZBPlay] ----
    std::string PathToPlayerExe;
    bool DeleteRarsAfterExtract = false;

    // ---- [Services] ----
    TServiceSettings Services;

    // ---- [Newznab] and [WebApi] ----
    std::vector<NewznabIndexer> NewznabIndexers;
    TWebApiSettings WebApi;
};

// Key prefix of a search box ("XPAT", "NLZ", ...) and of a main tab ("DQ", "PAR2", ...).
const char* searchTabPrefix(SearchTab t);
const char* mainTabPrefix(MainTab t);

}  // namespace vexlo
