/*
 * Describes the numbered setup pages: their captions, how they nest in the page tree and, for
 * pages made of table rows, the rows themselves. Each page function returns a SetupTable whose
 * order is the on-page layout order, with OPT binding each row to one TOptions field and enabledBy
 * naming a check box by its control name. setupPageTable builds all tables once into a static
 * array, leaving Servers, Scheduler and Tabs empty because the dialog builds those pages itself.
 * kCaptions and that array are both indexed by the SetupPage number, so their order has to follow
 * the enum.
 */
#include "ui/setup/SetupPages.h"

#include <array>

namespace vexlo {

namespace {

using K = FieldKind;

// Indexed by SetupPage number, 16 entries; the dialog shows each as the tree text, appends "
// options" for the page header and derives page object names from it.
const char* const kCaptions[kSetupPageCount] = {
    "Download", "NZB", "NZB #2", "Servers", "Log", "Connection", "Proxy", "Scheduler", "Par2", "Unrar",
    "Miscellaneous", "Miscellaneous #2", "User interface", "Tabs", "NL SS", "NZB Play",
};

// Rows without .kind are check boxes, the FieldKind default. LowFreeSpace has no range (min and
// max both 0), so OK does not clamp it and only requires a whole number; DownloadHistoryDays is
// clamped to 0..120, so "200" becomes 120 and a non-number becomes 0. Folder rows use .items as
// the chooser's title.
SetupTable downloadPage() {
    return {
        {.name = "LowFreeSpace", .caption = "If free space on destination drive gets below", .kind = K::Number,
         .ref = OPT(LowFreeSpace), .suffix = " MB", .group = "Pause downloading"},
        {.name = "DownloadDir", .caption = "Default download folder", .kind = K::Folder, .ref = OPT(DownloadDir),
         .group = "Folders", .items = "Download folder"},
        {.name = "BasedOnNZBName", .caption = "Create subfolders based on NZB/root node name", .ref = OPT(BasedOnNZBName),
         .group = "Folders"},
        {.name = "TempDir", .caption = "Temporary folder", .kind = K::Folder, .ref = OPT(TempDir), .group = "Folders",
         .items = "Temporary folder"},
        {.name = "Uppercasebrokenfile", .caption = "Uppercase corrupted files", .ref = OPT(Uppercasebrokenfile),
         .group = "File naming"},
        {.name = "LowercaseOKfile", .caption = "Lowercase OK files", .ref = OPT(LowercaseOKfile), .group = "File naming"},
        {.name = "CorrectPartOffset", .caption = "When incomplete, position parts on correct position in file (yenc only)",
         .ref = OPT(CorrectPartOffset), .group = "File naming"},
        {.name = "DownloadHistoryDays", .caption = "Keep download history for last", .kind = K::Number,
         .ref = OPT(DownloadHistoryDays), .suffix = "days", .min = 0, .max = 120, .group = "Downloaded articles",
         .hint = "0 to disable [0-120]"},
        {.name = "ImportAlreadyDownloadedAsPaused", .caption = "Import already downloaded as paused",
         .ref = OPT(ImportAlreadyDownloadedAsPaused), .group = "Downloaded articles"},
    };
}

// The six "Import as paused" rows share one group caption. MonitorFolder has no caption and
// follows the MonitorFolderForNZBfiles check box, so it is enabled only while that box is checked.
SetupTable nzbPage() {
    return {
        {.name = "NZBDir", .caption = "Default NZB folder", .kind = K::Folder, .ref = OPT(NZBDir), .items = "Import NZBs"},
        {.name = "RegisterNZBextension", .caption = "Register NZB extension to Vexlo", .ref = OPT(RegisterNZBextension)},
        {.name = "PausePar2RecoveryFiles", .caption = "par2 recovery files", .ref = OPT(PausePar2RecoveryFiles),
         .group = "Import as paused"},
        {.name = "PauseSampleFiles", .caption = "sample files", .ref = OPT(PauseSampleFiles), .group = "Import as paused"},
        {.name = "PauseNZBFiles", .caption = "nzb files", .ref = OPT(PauseNZBFiles), .group = "Import as paused"},
        {.name = "PauseSmallPar2File", .caption = "small par2 file", .ref = OPT(PauseSmallPar2File), .group = "Import as paused"},
        {.name = "PauseSamplePar2", .caption = "sample.par2 file", .ref = OPT(PauseSamplePar2), .group = "Import as paused"},
        {.name = "PauseNFOFiles", .caption = "nfo files", .ref = OPT(PauseNFOFiles), .group = "Import as paused"},
        {.name = "NewzbinMsgIdDelete", .caption = "Delete newzbin msgid part from NZB name", .ref = OPT(NewzbinMsgIdDelete)},
        {.name = "UnderscoreReplace", .caption = "Replace underscore with space when importing NZB",
         .ref = OPT(UnderscoreReplace)},
        {.name = "MonitorFolderForNZBfiles", .caption = "Autoimport NZB files from folder",
         .ref = OPT(MonitorFolderForNZBfiles)},
        {.name = "MonitorFolder", .caption = "", .kind = K::Folder, .ref = OPT(MonitorFolder),
         .enabledBy = "MonitorFolderForNZBfiles", .items = "Monitor folder"},
        {.name = "DeleteNZBAfterImport", .caption = "Delete NZB file after importing", .ref = OPT(DeleteNZBAfterImport)},
        {.name = "RenameNZBAfterImport", .caption = "Add IMPORT prefix to NZB after importing", .ref = OPT(RenameNZBAfterImport)},
        {.name = "DblClickNZBPaused", .caption = "Import as paused on dbl click", .ref = OPT(DblClickNZBPaused)},
        {.name = "MergeNZB", .caption = "Merge collections with same name on import", .ref = OPT(MergeNZB)},
    };
}

// Four independent check boxes, with neither group nor dependency.
SetupTable nzb2Page() {
    return {
        {.name = "MoveSmallPar2FileAhead", .caption = "Move small par2 file in front of the queue",
         .ref = OPT(MoveSmallPar2FileAhead)},
        {.name = "MoveNFOFileAhead", .caption = "Move .nfo file in front of the queue", .ref = OPT(MoveNFOFileAhead)},
        {.name = "MoveSFVFileAhead", .caption = "Move .sfv file in front of the queue", .ref = OPT(MoveSFVFileAhead)},
        {.name = "SortNZBWhileImporting", .caption = "Sort by subject while importing", .ref = OPT(SortNZBWhileImporting)},
    };
}

// A two-level chain: LogEnabled enables MaxLines, DetailedLog and LogToFile, and LogToFile enables
// Keeplastdays. As enabling follows chains, unchecking LogEnabled also disables Keeplastdays while
// LogToFile stays checked. MaxLines has no range and is only checked for being a number.
SetupTable logPage() {
    return {
        {.name = "LogEnabled", .caption = "Enable logging", .ref = OPT(LogEnabled)},
        {.name = "MaxLines", .caption = "Maximum visible lines in Log tab", .kind = K::Number, .ref = OPT(MaxLines),
         .enabledBy = "LogEnabled"},
        {.name = "DetailedLog", .caption = "Detailed logging", .ref = OPT(DetailedLog), .enabledBy = "LogEnabled"},
        {.name = "LogToFile", .caption = "Log to file", .ref = OPT(LogToFile), .enabledBy = "LogEnabled"},
        {.name = "Keeplastdays", .caption = "Keep log files for previous", .kind = K::Number, .ref = OPT(Keeplastdays),
         .suffix = " days", .min = 0, .max = 999, .enabledBy = "LogToFile"},
    };
}

// Every number here except RetryCount and RetryDelay must be at least 1; MaxSpeed turns "0" into 1
// and "70000" into 50000. The asterisks in two captions refer to the note the dialog adds below
// this page's rows.
SetupTable connectionPage() {
    // Used as .group by both retry rows, so they share one group caption; their hints repeat the
    // ranges for the user.
    const char* g = "[423,430] Article not found / [502]";
    return {
        {.name = "MaxSpeed", .caption = "Maximum download speed", .kind = K::Number, .ref = OPT(MaxSpeed),
         .suffix = " kB/s", .min = 1, .max = 50000},
        {.name = "ConnectionTimeout", .caption = "Global connection timeout", .kind = K::Number,
         .ref = OPT(ConnectionTimeout), .suffix = " seconds", .min = 1, .max = 999},
        {.name = "ConnectionRetryDelay", .caption = "Delay between connection retries *", .kind = K::Number,
         .ref = OPT(ConnectionRetryDelay), .suffix = " seconds", .min = 1, .max = 999},
        {.name = "XPATConnectionTimeout", .caption = "XPAT connection timeout", .kind = K::Number,
         .ref = OPT(XPATConnectionTimeout), .suffix = " seconds", .min = 1, .max = 999},
        {.name = "ConnectedWhileIdle", .caption = "Connected while idle *", .ref = OPT(ConnectedWhileIdle)},
        {.name = "RetryCount", .caption = "Retry count", .kind = K::Number, .ref = OPT(RetryCount), .min = 0, .max = 999,
         .group = g, .hint = "0-999"},
        {.name = "RetryDelay", .caption = "Delay between retries", .kind = K::Number, .ref = OPT(RetryDelay),
         .suffix = " minutes", .min = 0, .max = 1440, .group = g, .hint = "0-1440"},
        {.name = "HTTPRequestDeadline", .caption = "Web search, feed and version requests end after",
         .kind = K::Number, .ref = OPT(HTTPRequestDeadline), .suffix = " seconds", .min = 1, .max = 3600,
         .group = "Searches", .hint = "1-3600"},
        {.name = "XPATMemoryLimit", .caption = "XPAT search results may take up to", .kind = K::Number,
         .ref = OPT(XPATMemoryLimit), .suffix = " MB", .min = 1, .max = 65536, .group = "Searches",
         .hint = "1-65536"},
    };
}

// Two independent blocks, each a chain: the enable box controls address, port, level or
// authentication, and the authentication box controls username and password. Ports are Text rows,
// so OK does not check them as numbers; the firstLine rows are cut to their first line and
// trimmed. Proxy_level stores the index of its item, so "Socks 5" stores 2. In the caption, "&&"
// is how Qt shows one literal ampersand, since a single one marks a shortcut key.
SetupTable proxyPage() {
    // enabledBy values are looked up by control name, so these must equal the names of the two
    // enable check boxes exactly.
    const char* socks = "Proxy_enabled";
    const char* http = "HTTPProxy_enabled";
    return {
        {.name = "Proxy_enabled", .caption = "Proxy / Firewall (nntp connections && NL SS)", .ref = OPT(Proxy_enabled)},
        {.name = "Proxy_address", .caption = "Address", .kind = K::Text, .ref = OPT(Proxy_address), .enabledBy = socks,
         .firstLine = true},
        {.name = "Proxy_port", .caption = "Port", .kind = K::Text, .ref = OPT(Proxy_port), .enabledBy = socks,
         .firstLine = true},
        {.name = "Proxy_level", .caption = "Level", .kind = K::Choice, .ref = OPT(Proxy_level), .enabledBy = socks,
         .items = "Socks 4|Socks 4a|Socks 5"},
        {.name = "Proxy_auth", .caption = "Requires authentication", .ref = OPT(Proxy_auth), .enabledBy = socks},
        {.name = "Proxy_username", .caption = "Username", .kind = K::Text, .ref = OPT(Proxy_username),
         .enabledBy = "Proxy_auth", .firstLine = true},
        {.name = "Proxy_password", .caption = "Password", .kind = K::Secret, .ref = OPT(Proxy_password),
         .enabledBy = "Proxy_auth", .firstLine = true},
        {.name = "HTTPProxy_enabled", .caption = "HTTP Proxy / Firewall (search engines)", .ref = OPT(HTTPProxy_enabled)},
        {.name = "HTTPProxy_address", .caption = "Address", .kind = K::Text, .ref = OPT(HTTPProxy_address),
         .enabledBy = http, .firstLine = true},
        {.name = "HTTPProxy_port", .caption = "Port", .kind = K::Text, .ref = OPT(HTTPProxy_port), .enabledBy = http,
         .firstLine = true},
        {.name = "HTTPProxy_auth", .caption = "Requires authentication", .ref = OPT(HTTPProxy_auth), .enabledBy = http},
        {.name = "HTTPProxy_username", .caption = "Username", .kind = K::Text, .ref = OPT(HTTPProxy_username),
         .enabledBy = "HTTPProxy_auth", .firstLine = true},
        {.name = "HTTPProxy_password", .caption = "Password", .kind = K::Secret, .ref = OPT(HTTPProxy_password),
         .enabledBy = "HTTPProxy_auth", .firstLine = true},
    };
}

// PAR2checking heads the chain: it enables repairing, small-file deletion and info saving;
// PAR2Repairing then enables cleanup and SavePAR2info the recheck on start, three levels in all.
SetupTable par2Page() {
    const char* on = "PAR2checking";
    return {
        {.name = "PAR2checking", .caption = "PAR2 checking", .ref = OPT(PAR2checking)},
        {.name = "PAR2Repairing", .caption = "PAR2 repairing", .ref = OPT(PAR2Repairing), .enabledBy = on},
        {.name = "CleanupAfterPAR2Repairing", .caption = "Cleanup after PAR2 repair", .ref = OPT(CleanupAfterPAR2Repairing),
         .enabledBy = "PAR2Repairing", .hint = "Delete corrupted files, par2 recovery blocks after succesuful repair"},
        {.name = "DeleteSmallPAR2file", .caption = "Delete small par2 file", .ref = OPT(DeleteSmallPAR2file), .enabledBy = on,
         .hint = "Delete small par2 file after PAR2 set was checked and is OK"},
        {.name = "SavePAR2info", .caption = "Save PAR2 tab info on exit", .ref = OPT(SavePAR2info), .enabledBy = on},
        {.name = "RecheckPAR2AfterStart", .caption = "Recheck all PAR2 sets on start", .ref = OPT(RecheckPAR2AfterStart),
         .enabledBy = "SavePAR2info"},
    };
}

// Only UnrarDifferentDir depends on another row: the folder box, without a caption, follows
// UnrarToDifferentDir. The dialog adds the unrar mask editor below these rows.
SetupTable unrarPage() {
    return {
        {.name = "AutoUnrar", .caption = "AutoUnrar", .ref = OPT(AutoUnrar),
         .hint = "Enable autounraring. PAR2 checking must be enabled."},
        {.name = "UnrarToDifferentDir", .caption = "Unrar to a different folder", .ref = OPT(UnrarToDifferentDir)},
        {.name = "UnrarDifferentDir", .caption = "", .kind = K::Folder, .ref = OPT(UnrarDifferentDir),
         .enabledBy = "UnrarToDifferentDir", .items = "Unrar folder"},
        {.name = "DeleteUnraredFiles", .caption = "Delete archives after successful unraring", .ref = OPT(DeleteUnraredFiles)},
        {.name = "CreateDirArchiveName", .caption = "Create subfolder based on archive name", .ref = OPT(CreateDirArchiveName)},
        {.name = "CreateDirNZBName", .caption = "Create subfolder based on NZB name", .ref = OPT(CreateDirNZBName)},
        {.name = "DeleteSFVFiles", .caption = "Delete *.sfv after successful unraring", .ref = OPT(DeleteSFVFiles)},
        {.name = "DeleteMD5Files", .caption = "Delete *.md5 after successful unraring", .ref = OPT(DeleteMD5Files)},
        {.name = "OverwriteExistingFiles", .caption = "Overwrite existing files", .ref = OPT(OverwriteExistingFiles)},
        {.name = "DeleteEmptyFolder", .caption = "Delete empty folder after successful unraring", .ref = OPT(DeleteEmptyFolder)},
    };
}

// OPT also reaches nested fields, as the Startup rows show. Ageingtime has no caption of its own
// and follows Ageing. SpeedLimit stores the item index: "No limit" is 0 and "50%" is 5.
// AutoCleanupTime accepts 0..500000, with 0 meaning disabled per its hint.
SetupTable miscPage() {
    return {
        {.name = "Savequeue", .caption = "Autosave queue", .ref = OPT(Savequeue)},
        {.name = "Savequeuetime", .caption = "Autosave download queue every", .kind = K::Number, .ref = OPT(Savequeuetime),
         .suffix = " minutes", .min = 1, .max = 999, .enabledBy = "Savequeue"},
        {.name = "Ageing", .caption = "Age files in download queue every", .ref = OPT(Ageing)},
        {.name = "Ageingtime", .caption = "", .kind = K::Number, .ref = OPT(Ageingtime), .suffix = " minutes", .min = 1,
         .max = 999, .enabledBy = "Ageing"},
        {.name = "XPATAgeing", .caption = "Age XPAT search result files every minute", .ref = OPT(XPATAgeing)},
        {.name = "PromptForName", .caption = "Prompt for name when importing from search engines", .ref = OPT(PromptForName)},
        {.name = "CaseInsensitiveSubjectfilters", .caption = "Case insensitive subject filters",
         .ref = OPT(CaseInsensitiveSubjectfilters)},
        {.name = "RlsNameDefault", .caption = "Release name as default in Entername dialog", .ref = OPT(RlsNameDefault)},
        {.name = "StartupConnect", .caption = "Autopush Connect button", .ref = OPT(Startup.Connect), .group = "Start"},
        {.name = "StartupPause", .caption = "Autopush Pause button", .ref = OPT(Startup.Pause), .group = "Start"},
        {.name = "StartupScheduler", .caption = "Autopush Scheduler button", .ref = OPT(Startup.Scheduler), .group = "Start"},
        {.name = "StartupVersion", .caption = "Autopush Version button", .ref = OPT(Startup.Version), .group = "Start"},
        {.name = "StartupRSSTimer", .caption = "Autopush RSS Timer button", .ref = OPT(Startup.RSSTimer), .group = "Start"},
        {.name = "SpeedLimit", .caption = "Speed limit", .kind = K::Choice, .ref = OPT(Startup.SpeedLimit), .group = "Start",
         .items = "No limit|90%|80%|70%|60%|50%|40%|30%|20%|10%"},
        {.name = "AutoCleanupTime", .caption = "Auto cleanup every", .kind = K::Number, .ref = OPT(AutoCleanupTime),
         .suffix = " minutes", .min = 0, .max = 500000, .group = "Cleanup", .hint = "0 to disable"},
        {.name = "CleanupQueue", .caption = "Download queue", .ref = OPT(CleanupQueue), .group = "Cleanup",
         .hint = "Remove all 100% entries with size 0"},
        {.name = "CleanupPar2", .caption = "Par2 list", .ref = OPT(CleanupPar2), .group = "Cleanup",
         .hint = "Remove all complete par2 sets (and successfuly unrared if enabled)"},
    };
}

// CheckForNewVersionMinutes stores minutes but, with scale 60, its box shows hours: a stored 1440
// shows as 24. The 1..999 clamp acts on the box, so it limits hours. The dialog adds a Play button
// under these rows whose casts depend on PlaySound being a Check row and OnFinishedDownload a File
// row; the .items filter limits that chooser to .wav files.
SetupTable misc2Page() {
    return {
        {.name = "ShutdownMethod", .caption = "Shutdown method", .kind = K::Choice, .ref = OPT(ShutdownMethod),
         .items = "Shutdown Windows|Go to standby (hibernate)|Exit Vexlo"},
        {.name = "CheckForNewVersion", .caption = "Check for new Vexlo version", .ref = OPT(CheckForNewVersion)},
        {.name = "CheckForNewVersionMinutes", .caption = "every", .kind = K::Number, .ref = OPT(CheckForNewVersionMinutes),
         .suffix = " hours", .min = 1, .max = 999, .enabledBy = "CheckForNewVersion", .scale = 60},
        {.name = "StatusXML", .caption = "Enable status in XML file", .ref = OPT(StatusXML)},
        {.name = "SaveViewedNFOFile", .caption = "Save viewed NFO file", .ref = OPT(SaveViewedNFOFile)},
        {.name = "PlaySound", .caption = "Play sound", .ref = OPT(PlaySound)},
        {.name = "OnFinishedDownload", .caption = "on finished download", .kind = K::File, .ref = OPT(OnFinishedDownload),
         .enabledBy = "PlaySound", .items = "Wav file|*.wav"},
    };
}

// DownloadQueueNZBSizeDecimal stores the chosen index, which for "0|1|2" equals the number of
// decimal places; the size mode stores 0, 1 or 2 for KB, MB or GB. The dialog adds the language
// box below these rows.
SetupTable userInterfacePage() {
    return {
        {.name = "Autofocus", .caption = "Auto focus on main control in tabs", .ref = OPT(Autofocus)},
        {.name = "ShowDragHandlesinToolbars", .caption = "Show drag handle in toolbars", .ref = OPT(ShowDragHandlesinToolbars)},
        {.name = "ShowInfoInApplicationsCaption", .caption = "Show ETA/speed info in applications caption",
         .ref = OPT(ShowInfoInApplicationsCaption)},
        {.name = "ShowInfoInTaskbar", .caption = "Show ETA/speed info on taskbar", .ref = OPT(ShowInfoInTaskbar)},
        {.name = "MinimizeToTray", .caption = "Minimize to tray", .ref = OPT(MinimizeToTray)},
        {.name = "AllowRootnodesSort", .caption = "Allow collections sort in download queue", .ref = OPT(AllowRootnodesSort)},
        {.name = "InvertInfo", .caption = "Invert ETA/speed and vexlo ver. info", .ref = OPT(InvertInfo)},
        {.name = "DownloadQueueNZBSizeMode", .caption = "Display download queue NZB size in", .kind = K::Choice,
         .ref = OPT(DownloadQueueNZBSizeMode), .items = "KB|MB|GB"},
        {.name = "DownloadQueueNZBSizeDecimal", .caption = "with", .kind = K::Choice, .ref = OPT(DownloadQueueNZBSizeDecimal),
         .suffix = "decimal places", .items = "0|1|2"},
        {.name = "SpeedInTray", .caption = "Display speed in tray", .ref = OPT(SpeedInTray)},
        {.name = "TrayBalloon", .caption = "Tray balloon hints on complete download", .ref = OPT(TrayBalloon)},
        {.name = "DesktopNotifications", .caption = "Desktop notifications when a download finishes, is repaired or fails",
         .ref = OPT(DesktopNotifications)},
    };
}

// NLSSLicenseID is a Secret row, its text shown as dots, and unlike the proxy secrets it is not
// cut to one line. NLSSTimeout is clamped to 1..120.
SetupTable nlssPage() {
    return {
        {.name = "NLSSLicenseID", .caption = "Account identifier", .kind = K::Secret, .ref = OPT(NLSSLicenseID)},
        {.name = "NLSSAgeing", .caption = "Age NL SS file list every minute", .ref = OPT(NLSSAgeing)},
        {.name = "NLSSExporttoNZB", .caption = "Export to NZB file when importing to queue", .ref = OPT(NLSSExporttoNZB)},
        {.name = "NLSSExporttoNZBAskforFilename", .caption = "Ask for filename", .ref = OPT(NLSSExporttoNZBAskforFilename),
         .enabledBy = "NLSSExporttoNZB"},
        {.name = "AltNLSSPort", .caption = "Use port 23 instead of 119  for Supersearch", .ref = OPT(AltNLSSPort)},
        {.name = "NLSSTimeout", .caption = "Supersearch service timeout", .kind = K::Number, .ref = OPT(NLSSTimeout),
         .suffix = " seconds", .min = 1, .max = 120, .hint = "[1-120]"},
    };
}

// PathToPlayerExe has no .items, so its chooser filters executables first, then all files.
SetupTable nzbPlayPage() {
    return {
        {.name = "PathToPlayerExe", .caption = "Path to players exe file", .kind = K::File, .ref = OPT(PathToPlayerExe),
         .hint = "Leave empty to use system defaults"},
        {.name = "DeleteRarsAfterExtract", .caption = "Delete rars after successful extracting",
         .ref = OPT(DeleteRarsAfterExtract)},
    };
}

}  // namespace

// Reads kCaptions at the page's enum value; the tree, header and page object name all use this
// text.
const char* setupPageCaption(SetupPage p) { return kCaptions[static_cast<int>(p)]; }

// Returns the page under which p sits in the tree, or SetupPage::Count for a top-level page. Every
// parent named here has a lower number than its child (Nzb2 under Nzb, Unrar under Par2, Tabs
// under User interface and so on), which the dialog needs because it attaches each child to an
// already created item.
SetupPage setupPageParent(SetupPage p) {
    switch (p) {
        case SetupPage::Nzb2: return SetupPage::Nzb;
        case SetupPage::Proxy: return SetupPage::Connection;
        case SetupPage::Unrar: return SetupPage::Par2;
        case SetupPage::Misc2: return SetupPage::Misc;
        case SetupPage::Tabs: return SetupPage::UserInterface;
        default: return SetupPage::Count;
    }
}

// The tables are built on the first call only, since C++ initialises a function-local static once;
// the returned references stay valid for the rest of the program.
const SetupTable& setupPageTable(SetupPage p) {
    // Positions follow the enum: the empty tables at 3, 7 and 13 belong to Servers, Scheduler and
    // Tabs, whose pages the dialog builds without the binder.
    static const std::array<SetupTable, kSetupPageCount> tables = {
        downloadPage(), nzbPage(),  nzb2Page(),  SetupTable{}, logPage(),           connectionPage(), proxyPage(),
        SetupTable{},   par2Page(), unrarPage(), miscPage(),   misc2Page(),         userInterfacePage(),
        SetupTable{},   nlssPage(), nzbPlayPage(),
    };
    // The page number indexes the array directly, so only the 16 numbered pages have a table.
    return tables[static_cast<std::size_t>(p)];
}

}  // namespace vexlo
