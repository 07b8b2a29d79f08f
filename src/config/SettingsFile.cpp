/*
 * Loads and saves the settings record TOptions as an INI file by walking one shared key list in
 * both directions. visitSettings names every section and key once. It runs either with a Reader,
 * which fills fields from a parsed IniFile, or with a Writer, which copies fields into an empty
 * IniFile. Both visitors have the same method names, so load and save share the list and its
 * order. CFG_load resets the record, runs the Reader, reads the Newznab settings and then replaces
 * unusable download, NZB and temp folders through checkedFolder; CFG_save writes the text that
 * settingsText renders from the same walk.
 */
#include "config/SettingsFile.h"

#include <system_error>

#include "base/BinaryFile.h"
#include "base/IniFile.h"
#include "base/Log.h"
#include "base/NormalizePath.h"
#include "config/FormEncoding.h"
#include "config/NewznabSettings.h"
#include "config/ProtectedString.h"
#include "config/ScheduleDay.h"
#include "config/SearchHistory.h"

namespace vexlo {

namespace {

// Reads keys into the record.
class Reader {
public:
    // The Reader only refers to the IniFile, so the IniFile must outlive it. section() must be
    // called before any key, because every later call reads from sec_.
    explicit Reader(const IniFile& ini) : ini_(ini) {}
    void section(const std::string& name) { sec_ = name; }
    // Each field's current value is passed as the third argument. After CFG_load has reset the
    // record, that value is the TOptions default.
    void i(const std::string& key, int& v) { v = ini_.readInt(sec_, key, v); }
    void b(const std::string& key, bool& v) { v = ini_.readBool(sec_, key, v); }
    void s(const std::string& key, std::string& v) { v = ini_.readString(sec_, key, v); }
    // Reads exactly like i(), but the Writer's readOnlyInt writes nothing. These keys are loaded
    // yet never saved by CFG_save.
    void readOnlyInt(const std::string& key, int& v) { i(key, v); }
    // The field is assigned only when the key is present. An absent key keeps its default instead
    // of being split, decoded or parsed from an empty text.
    void list(const std::string& key, std::vector<std::string>& v) {
        if (auto t = ini_.value(sec_, key)) v = splitSearchHistory(*t);
    }
    void secret(const std::string& key, std::string& v) {
        if (auto t = ini_.value(sec_, key)) v = decodeProtected(*t);
    }
    void caption(const std::string& key, std::string& v) {
        if (auto t = ini_.value(sec_, key)) v = formDecode(*t);
    }
    void day(const std::string& key, ScheduleDay& v) {
        if (auto t = ini_.value(sec_, key)) {
            // A malformed schedule is logged and loading goes on with the remaining keys; it does
            // not fail CFG_load.
            if (!parseScheduleDay(*t, v))
                logMsg(LogTag::Main, "Schedule for " + key + " is malformed; hours after the last valid one run without limit.",
                       LogNormal, true);
        }
    }

private:
    const IniFile& ini_;
    std::string sec_;
};

// Writes keys from the record, in the order they are visited.
class Writer {
public:
    // The Writer mirrors the Reader's method names but takes values by value or const reference.
    // This lets visitSettings be instantiated with a const TOptions.
    explicit Writer(IniFile& ini) : ini_(ini) {}
    void section(const std::string& name) { sec_ = name; }
    void i(const std::string& key, int v) { ini_.writeInt(sec_, key, v); }
    void b(const std::string& key, bool v) { ini_.writeBool(sec_, key, v); }
    void s(const std::string& key, const std::string& v) { ini_.writeString(sec_, key, v); }
    // Deliberately empty, which keeps read-only keys out of the written file.
    void readOnlyInt(const std::string&, int) {}
    // Each of these four encodes with the counterpart of the decoder the Reader uses for the same
    // key type, so a saved value reads back through the matching Reader method.
    void list(const std::string& key, const std::vector<std::string>& v) { s(key, joinSearchHistory(v)); }
    void secret(const std::string& key, const std::string& v) { s(key, encodeProtected(v)); }
    void caption(const std::string& key, const std::string& v) { s(key, formEncode(v)); }
    void day(const std::string& key, const ScheduleDay& v) { s(key, formatScheduleDay(v)); }

private:
    IniFile& ini_;
    std::string sec_;
};

// Decimal text of n, used to build the numbered status bar keys.
std::string num(int n) { return std::to_string(n); }

// Every section and key in the order the file is written. O is TOptions or const TOptions.
template <class V, class O>
void visitSettings(V& v, O& o) {
    // Visits the keys that the NFO and Notes windows share. Only the NFO form passes centered as
    // true, so only its section gets a Centered key.
    auto textWindow = [&](const char* section, auto& w, bool centered) {
        v.section(section);
        v.i("Width", w.Width);
        v.i("Height", w.Height);
        v.i("Left", w.Left);
        v.i("Top", w.Top);
        if (centered) v.b("Centered", w.Centered);
        v.s("FontName", w.FontName);
        v.i("FontCharSet", w.FontCharSet);
        v.i("FontColor", w.FontColor);
        v.i("FontSize", w.FontSize);
        v.i("FontStyle", w.FontStyle);
        v.b("WordWrap", w.WordWrap);
    };
    textWindow("NFO form", o.NFOForm, true);
    textWindow("Notes form", o.NotesForm, false);

    // Main form keys are visited in the order Left, Top, Height, Width, State, which is not the
    // order textWindow uses. Reordering any key here changes the order of the written file.
    v.section("Main form");
    v.i("Left", o.MainForm.Left);
    v.i("Top", o.MainForm.Top);
    v.i("Height", o.MainForm.Height);
    v.i("Width", o.MainForm.Width);
    v.i("State", o.MainForm.State);

    v.section("Dialogs");
    v.b("Close", o.Dialogs.Close);
    v.b("Delete", o.Dialogs.Delete);

    // The section name and the number of columns come from each view's own data. Keys are numbered
    // from zero, so a three-column view gets Column0Width through Column2Position.
    for (auto& view : o.Views) {
        v.section(view.Section);
        for (std::size_t n = 0; n < view.Columns.size(); ++n) {
            auto& c = view.Columns[n];
            const std::string col = "Column" + std::to_string(n);
            v.i(col + "Width", c.Width);
            v.i(col + "Position", c.Position);
            v.b(col + "Visible", c.Visible);
        }
        // Views without HasSort get no sort keys, so on load their sort fields keep their
        // defaults.
        if (view.HasSort) {
            v.i("SortColumn", view.SortColumn);
            v.b("SortDirection", view.SortDirection);
        }
    }

    v.section("Basic");
    v.b("SaveViewedNFOFile", o.SaveViewedNFOFile);
    v.i("DownloadHistoryDays", o.DownloadHistoryDays);
    v.b("ImportAlreadyDownloadedAsPaused", o.ImportAlreadyDownloadedAsPaused);
    v.b("CheckForNewVersion", o.CheckForNewVersion);
    v.i("CheckForNewVersionMinutes", o.CheckForNewVersionMinutes);
    v.b("MoveSmallPar2FileAhead", o.MoveSmallPar2FileAhead);
    v.b("MoveSFVFileAhead", o.MoveSFVFileAhead);
    v.b("SortNZBWhileImporting", o.SortNZBWhileImporting);
    v.b("MoveNFOFileAhead", o.MoveNFOFileAhead);
    v.b("PauseSmallPar2File", o.PauseSmallPar2File);
    v.b("PausePar2RecoveryFiles", o.PausePar2RecoveryFiles);
    v.b("PauseNZBFiles", o.PauseNZBFiles);
    v.b("PauseNFOFiles", o.PauseNFOFiles);
    v.b("PauseSampleFiles", o.PauseSampleFiles);
    v.b("PauseSamplePar2", o.PauseSamplePar2);
    v.s("DownloadDir", o.DownloadDir);
    v.s("NZBDir", o.NZBDir);
    v.s("TempDir", o.TempDir);
    v.b("BasedOnNZBName", o.BasedOnNZBName);
    v.i("LowFreeSpace", o.LowFreeSpace);
    v.b("RegisterNZBextension", o.RegisterNZBextension);
    v.b("DblClickNZBPaused", o.DblClickNZBPaused);
    v.b("NewzbinMsgIdDelete", o.NewzbinMsgIdDelete);
    v.b("UnderscoreReplace", o.UnderscoreReplace);
    v.b("MonitorFolderForNZBfiles", o.MonitorFolderForNZBfiles);
    v.s("MonitorFolder", o.MonitorFolder);
    v.b("ShowInfoInApplicationsCaption", o.ShowInfoInApplicationsCaption);
    v.b("ShowInfoInTaskbar", o.ShowInfoInTaskbar);
    v.b("MinimizeToTray", o.MinimizeToTray);
    v.b("TrayBalloon", o.TrayBalloon);
    v.b("DesktopNotifications", o.DesktopNotifications);
    v.b("SpeedInTray", o.SpeedInTray);
    v.b("AllowRootnodesSort", o.AllowRootnodesSort);
    v.b("DeleteNZBAfterImport", o.DeleteNZBAfterImport);
    v.b("RenameNZBAfterImport", o.RenameNZBAfterImport);
    v.b("InvertInfo", o.InvertInfo);
    v.i("ShutdownMethod", o.ShutdownMethod);
    v.b("StatusXML", o.StatusXML);
    v.b("NLSSAgeing", o.NLSSAgeing);
    v.b("NLSSExporttoNZB", o.NLSSExporttoNZB);
    v.b("NLSSExporttoNZBAskforFilename", o.NLSSExporttoNZBAskforFilename);
    v.b("CorrectPartOffset", o.CorrectPartOffset);
    v.b("MergeNZB", o.MergeNZB);

    // The single-server keys, which addLegacyServerGroup turns into a group when the server table
    // is empty. The password and the license ID go through secret, so the file holds the encoded
    // form and the record holds clear text.
    v.section("Server");
    v.s("ServerAddress", o.ServerAddress);
    v.s("ServerPort", o.ServerPort);
    v.s("Username", o.Username);
    v.secret("Password", o.Password);
    v.s("NumberOfConnections", o.NumberOfConnections);
    v.b("ReqAuth", o.ReqAuth);
    v.secret("NLSSLicenseID", o.NLSSLicenseID);

    v.section("Log");
    v.b("LogEnabled", o.LogEnabled);
    v.b("LogToFile", o.LogToFile);
    v.i("MaxLines", o.MaxLines);
    v.b("DetailedLog", o.DetailedLog);
    v.i("Keeplastdays", o.Keeplastdays);

    v.section("Connection");
    v.i("NLSSTimeout", o.NLSSTimeout);
    v.i("MaxSpeed", o.MaxSpeed);
    v.i("ConnectionRetryDelay", o.ConnectionRetryDelay);
    v.i("ConnectionTimeout", o.ConnectionTimeout);
    v.i("XPATConnectionTimeout", o.XPATConnectionTimeout);
    v.b("ConnectedWhileIdle", o.ConnectedWhileIdle);
    v.i("RetryCount", o.RetryCount);
    v.i("RetryDelay", o.RetryDelay);
    v.b("Proxy_enabled", o.Proxy_enabled);
    v.s("Proxy_address", o.Proxy_address);
    v.s("Proxy_port", o.Proxy_port);
    v.i("Proxy_level", o.Proxy_level);
    v.b("Proxy_auth", o.Proxy_auth);
    v.s("Proxy_username", o.Proxy_username);
    v.secret("Proxy_password", o.Proxy_password);
    v.b("HTTPProxy_enabled", o.HTTPProxy_enabled);
    v.s("HTTPProxy_address", o.HTTPProxy_address);
    v.s("HTTPProxy_port", o.HTTPProxy_port);
    v.b("HTTPProxy_auth", o.HTTPProxy_auth);
    v.s("HTTPProxy_username", o.HTTPProxy_username);
    v.secret("HTTPProxy_password", o.HTTPProxy_password);
    v.b("AltNLSSPort", o.AltNLSSPort);
    v.i("HTTPRequestDeadline", o.HTTPRequestDeadline);
    v.i("XPATMemoryLimit", o.XPATMemoryLimit);

    v.section("UIMisc");
    // The button sizes are loaded but never written back, because Writer::readOnlyInt does
    // nothing.
    v.readOnlyInt("MainToolbarButtonWidth", o.MainToolbarButtonWidth);
    v.readOnlyInt("MainToolbarButtonHeight", o.MainToolbarButtonHeight);
    v.i("Theme", o.Theme);
    v.i("RSSFiltersMemoWidth", o.RSSFiltersMemoWidth);
    v.i("XpatFavouriteListWidth", o.XpatFavouriteListWidth);
    v.i("ThreadListHeight", o.ThreadListHeight);
    v.b("ThreadListVisible", o.ThreadListVisible);
    v.i("ExpFoldersWidth", o.ExpFoldersWidth);
    v.b("ExpFoldersVisible", o.ExpFoldersVisible);
    v.b("ShowDragHandlesinToolbars", o.ShowDragHandlesinToolbars);
    v.b("PromptForName", o.PromptForName);
    v.b("RlsNameDefault", o.RlsNameDefault);
    v.b("Ageing", o.Ageing);
    v.b("XPATAgeing", o.XPATAgeing);
    v.i("Ageingtime", o.Ageingtime);
    v.b("Savequeue", o.Savequeue);
    v.i("Savequeuetime", o.Savequeuetime);
    v.i("AutoCleanupTime", o.AutoCleanupTime);
    v.b("CleanupQueue", o.CleanupQueue);
    v.b("CleanupPar2", o.CleanupPar2);
    v.b("Uppercasebrokenfile", o.Uppercasebrokenfile);
    v.b("LowercaseOKfile", o.LowercaseOKfile);
    v.i("TransferedBytesMode", o.TransferedBytesMode);
    v.i("QueueBytesMode", o.QueueBytesMode);
    v.i("DownloadQueueNZBSizeMode", o.DownloadQueueNZBSizeMode);
    v.i("DownloadQueueNZBSizeDecimal", o.DownloadQueueNZBSizeDecimal);
    v.i("MainToolbarMode", o.MainToolbarMode);
    v.b("Autofocus", o.Autofocus);
    v.b("CaseInsensitiveSubjectfilters", o.CaseInsensitiveSubjectfilters);
    v.s("ExplorerFolder", o.ExplorerFolder);
    v.s("Language", o.Language);
    // Each search tab gets three keys made from its prefix plus a fixed suffix. The saved strings
    // are stored as one value that splitSearchHistory and joinSearchHistory convert.
    for (int t = 0; t < kSearchTabCount; ++t) {
        const std::string prefix = searchTabPrefix(static_cast<SearchTab>(t));
        auto& box = o.SearchBoxes[static_cast<std::size_t>(t)];
        v.i(prefix + "searchcount", box.searchcount);
        v.i(prefix + "searchvisiblet", box.searchvisiblet);
        v.list(prefix + "searchstrings", box.searchstrings);
    }
    v.i("RSSsearchvisiblet", o.RSSsearchvisiblet);
    v.i("XPATwhat", o.XPATwhat);
    v.i("XPATtype", o.XPATtype);
    v.s("NZLminsize", o.NZLminsize);
    v.s("NZLmaxsize", o.NZLmaxsize);
    v.i("NLZsort", o.NLZsort);
    v.i("NLZret", o.NLZret);
    v.i("BSwhat", o.BSwhat);
    v.i("BSres", o.BSres);
    v.i("BSret", o.BSret);
    v.i("BSsort", o.BSsort);
    v.s("BSfromsize", o.BSfromsize);
    v.s("BStosize", o.BStosize);
    v.b("BScollections", o.BScollections);
    v.b("BSnfos", o.BSnfos);
    v.i("BNLdays", o.BNLdays);
    v.i("NLSSwhat", o.NLSSwhat);
    v.i("NLSSdays", o.NLSSdays);
    v.b("NLSScoll", o.NLSScoll);
    v.b("NLSScollmode1", o.NLSScollmode1);
    v.b("NLSScollmode1samples", o.NLSScollmode1samples);
    v.b("NLSScollmode2", o.NLSScollmode2);
    v.i("NZBidxSortby", o.NZBidxSortby);
    v.i("NZBidxNumResults", o.NZBidxNumResults);
    v.s("NZBidxminsize", o.NZBidxminsize);
    v.s("NZBidxmaxsize", o.NZBidxmaxsize);
    v.b("NZBidxcomplete", o.NZBidxcomplete);
    v.b("NZBidxcrossposts", o.NZBidxcrossposts);
    v.i("NZBidxmaxage", o.NZBidxmaxage);
    v.i("YabSortby", o.YabSortby);
    v.i("YabMinMax", o.YabMinMax);
    v.i("YabAge", o.YabAge);
    v.s("Yabsize", o.Yabsize);
    v.b("YabColl", o.YabColl);
    v.i("AetonNumres", o.AetonNumres);
    v.i("AetonAge", o.AetonAge);
    v.i("AetonSortBy", o.AetonSortBy);
    v.b("AetonColl", o.AetonColl);

    v.section("PAR2");
    v.b("PAR2checking", o.PAR2checking);
    v.b("PAR2Repairing", o.PAR2Repairing);
    v.s("PAR2cmdpath", o.PAR2cmdpath);
    v.b("CleanupAfterPAR2Repairing", o.CleanupAfterPAR2Repairing);
    v.b("DeleteSmallPAR2file", o.DeleteSmallPAR2file);
    v.b("SavePAR2info", o.SavePAR2info);
    v.b("RecheckPAR2AfterStart", o.RecheckPAR2AfterStart);

    v.section("RSS");
    v.i("Timermin", o.RSS.Timermin);
    v.s("URL", o.RSS.URL);
    v.b("FirstinQueue", o.RSS.FirstinQueue);
    v.b("Paused", o.RSS.Paused);
    v.b("RlsName", o.RSS.RlsName);
    v.list("Favorites", o.RSS.Favorites);

    // Dock keys are numbered from one and prefixed with the section name. For a bar whose section
    // is S, dock 0 is S1DockPos and S1DockRow, plus S1 followed by WidthSuffix only when HasWidth
    // is set.
    for (auto& bar : o.Toolbars) {
        v.section(bar.Section);
        for (std::size_t n = 0; n < bar.Docks.size(); ++n) {
            auto& d = bar.Docks[n];
            const std::string key = bar.Section + std::to_string(n + 1);
            v.i(key + "DockPos", d.DockPos);
            v.i(key + "DockRow", d.DockRow);
            if (d.HasWidth) v.i(key + bar.WidthSuffix, d.Width);
        }
    }

    v.section("GlobalSearch");
    v.s("GSsearchstrings", o.GlobalSearch.GSsearchstrings);
    v.b("GSNewzleech", o.GlobalSearch.GSNewzleech);
    v.b("GSBinsearch", o.GlobalSearch.GSBinsearch);
    v.b("GSYabse", o.GlobalSearch.GSYabse);
    v.b("GSNZBIndex", o.GlobalSearch.GSNZBIndex);
    v.b("GSAeton", o.GlobalSearch.GSAeton);
    v.b("GSBBNL", o.GlobalSearch.GSBBNL);

    v.section("Tabs");
    v.b("Showimages", o.Showimages);
    v.b("Smallimages", o.Smallimages);
    // All captions are visited first, then all visibility flags, then all indexes, so the keys of
    // one tab are not adjacent in the file.
    for (int t = 0; t < kMainTabCount; ++t)
        v.caption(std::string(mainTabPrefix(static_cast<MainTab>(t))) + "TabCaption", o.Tabs[static_cast<std::size_t>(t)].Caption);
    for (int t = 0; t < kMainTabCount; ++t)
        v.b(std::string(mainTabPrefix(static_cast<MainTab>(t))) + "TabVisible", o.Tabs[static_cast<std::size_t>(t)].Visible);
    for (int t = 0; t < kMainTabCount; ++t) {
        const auto tab = static_cast<MainTab>(t);
        // The DQ tab's index key is spelled TabIndex while every other tab uses Tabindex. The
        // spelling must stay as it is for existing files to load.
        v.i(std::string(mainTabPrefix(tab)) + (tab == MainTab::DQ ? "TabIndex" : "Tabindex"),
            o.Tabs[static_cast<std::size_t>(t)].Index);
    }

    v.section("Statusbar");
    // Seven panels, Panel0Visible through Panel6Visible, are read and written. Panel widths are
    // read only.
    for (int p = 0; p < 7; ++p) v.b("Panel" + num(p) + "Visible", o.PanelVisible[static_cast<std::size_t>(p)]);
    for (int p = 0; p < 7; ++p) v.readOnlyInt("Panel" + num(p) + "width", o.Panelwidth[static_cast<std::size_t>(p)]);

    v.section("Startup");
    v.b("Connect", o.Startup.Connect);
    v.b("Pause", o.Startup.Pause);
    v.b("Scheduler", o.Startup.Scheduler);
    v.b("Version", o.Startup.Version);
    v.b("RSSTimer", o.Startup.RSSTimer);
    v.i("SpeedLimit", o.Startup.SpeedLimit);

    v.section("Unrar");
    v.b("AutoUnrar", o.AutoUnrar);
    v.b("OverwriteExistingFiles", o.OverwriteExistingFiles);
    v.b("DeleteUnraredFiles", o.DeleteUnraredFiles);
    v.b("DeleteSFVFiles", o.DeleteSFVFiles);
    v.b("DeleteMD5Files", o.DeleteMD5Files);
    v.b("UnrarToDifferentDir", o.UnrarToDifferentDir);
    v.s("UnrarDifferentDir", o.UnrarDifferentDir);
    v.b("CreateDirNZBName", o.CreateDirNZBName);
    v.b("CreateDirArchiveName", o.CreateDirArchiveName);
    v.b("DeleteEmptyFolder", o.DeleteEmptyFolder);
    v.s("MoveFilesToUnrarDir", o.MoveFilesToUnrarDir);

    v.section("Sound");
    v.b("PlaySound", o.PlaySound);
    v.s("OnFinishedDownload", o.OnFinishedDownload);

    v.section("Schedule");
    // Schedule indexes 0 to 6 map to Mon through Sun, so o.Schedule[0] is Monday.
    static const char* days[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int d = 0; d < 7; ++d) v.day(days[d], o.Schedule[static_cast<std::size_t>(d)]);

    // Returns to UIMisc for one more key. section() only sets the current name, so revisiting a
    // section needs nothing more from either visitor.
    v.section("UIMisc");
    v.s("MainToolbarButtons", o.MainToolbarButtons);

    v.section("NZBPlay");
    v.s("PathToPlayerExe", o.PathToPlayerExe);
    v.b("DeleteRarsAfterExtract", o.DeleteRarsAfterExtract);

    v.section("Services");
    v.s("NewzleechRoot", o.Services.NewzleechRoot);
    v.s("BinsearchRoot", o.Services.BinsearchRoot);
    v.s("BNLRoot", o.Services.BNLRoot);
    v.s("NZBidxRoot", o.Services.NZBidxRoot);
    v.s("YabRoot", o.Services.YabRoot);
    v.s("AetonRoot", o.Services.AetonRoot);
    v.s("BinindexNZBUrl", o.Services.BinindexNZBUrl);
    v.s("NLSSGeneralHost", o.Services.NLSSGeneralHost);
    v.s("NLSSEroticaHost", o.Services.NLSSEroticaHost);
    v.s("NLSSStatusUrl", o.Services.NLSSStatusUrl);
    v.s("NLSSKey", o.Services.NLSSKey);
    v.s("NLSSIV", o.Services.NLSSIV);
    v.s("VersionUrl", o.Services.VersionUrl);
    v.s("HomepageUrl", o.Services.HomepageUrl);
    v.s("ForumUrl", o.Services.ForumUrl);
}

// Appends a slash unless one is already there. For example, "" becomes "/", "a" becomes "a/" and
// "a/" is unchanged.
std::string withTrailingSlash(std::string p) {
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

// An empty path is rejected before the filesystem is asked. Filesystem errors give false instead
// of an exception because the error_code overload is used.
bool isFolder(const std::string& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_directory(p, ec);
}

}  // namespace

// An existing stored folder is returned as it is, with no slash added. Only the fallbacks get one.
// For example, stored "" with dataFolder "/d" gives "/d/download/" when that folder exists or can
// be created, and "/d/" otherwise.
std::string checkedFolder(const std::string& stored, const std::filesystem::path& dataFolder, const char* sub) {
    if (isFolder(stored)) return stored;
    const std::filesystem::path fallback = dataFolder / sub;
    std::error_code ec;
    // The creation error is ignored. The isFolder check that follows decides which fallback is
    // used.
    std::filesystem::create_directories(fallback, ec);
    if (isFolder(fallback.string())) return withTrailingSlash(fallback.string());
    return withTrailingSlash(dataFolder.string());
}

bool CFG_load(const std::filesystem::path& path, TOptions& opts, const std::filesystem::path& dataFolder) {
    // The reset makes every key missing from the file, or the whole file when it is missing, end
    // up as the TOptions default.
    opts = TOptions();
    IniFile ini;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    // Loading is attempted only when the file exists. When it is missing or unreadable, ini stays
    // empty and the walk below leaves all defaults in place.
    const bool loaded = exists && ini.load(path);
    if (exists && !loaded) {
        // Keep the unreadable file so the next save cannot overwrite it.
        const std::filesystem::path aside = keepAside(path);
        logMsg(LogTag::Main,
               "Could not read settings file " + path.string() + "; using defaults" +
                   (aside.empty() ? std::string(".") : ", the file was kept as " + aside.string()),
               LogError);
    }

    Reader reader(ini);
    visitSettings(reader, opts);
    // The Newznab indexers and the web API settings are read from the same IniFile after the main
    // walk, outside visitSettings.
    readNewznabSettings(ini, opts.NewznabIndexers, opts.WebApi);

    // The folders are checked even when the file failed to load, so the defaults are also replaced
    // with usable folders.
    opts.DownloadDir = checkedFolder(opts.DownloadDir, dataFolder, "download");
    opts.NZBDir = checkedFolder(opts.NZBDir, dataFolder, "nzb");
    // Only TempDir passes through NormalizePath before the check; DownloadDir and NZBDir are
    // checked as stored.
    opts.TempDir = checkedFolder(NormalizePath(opts.TempDir), dataFolder, "temp");
    // Returns false for a missing or unreadable file even though opts has been fully set up.
    return loaded;
}

// Starts from an empty IniFile, so the text holds only the keys visited here and the Newznab keys,
// in visit order.
std::string settingsText(const TOptions& opts) {
    IniFile ini;
    Writer writer(ini);
    visitSettings(writer, opts);
    writeNewznabSettings(ini, opts.NewznabIndexers, opts.WebApi);
    return ini.text();
}

bool CFG_save(const std::filesystem::path& folder, const std::string& name, const TOptions& opts) {
    const std::filesystem::path path = folder / name;
    // The text is written with mode 0600. On failure only a log line is added and the previous
    // file is left as it was.
    if (!saveFileAtomic(path, settingsText(opts), 0600)) {
        logMsg(LogTag::Main, "Could not write settings file " + path.string(), LogError);
        return false;
    }
    return true;
}

}  // namespace vexlo
