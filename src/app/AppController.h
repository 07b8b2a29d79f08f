#pragma once
// The application controller shared by the GUI and the headless front-end: the
// start sequence, the command line and second-instance hand-over, the control
// commands, the 1 s status and 60 s housekeeping ticks, and the teardown.
// Everything here runs on the main (Qt) thread.
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ControlCommand.h"
#include "app/DataFolder.h"
#include "app/MircInfoBlock.h"
#include "app/MonitoredFolder.h"
#include "app/StatusFile.h"
#include "app/StatusPanels.h"
#include "app/VersionRequest.h"
#include "base/Log.h"
#include "config/LanguageTexts.h"
#include "config/Options.h"
#include "config/ServerList.h"
#include "queue/Queue.h"

namespace vexlo {

class TImportnzbThread;
class TDecoderThread;
class ArrivalFiles;
class DecoderQueueHost;
class ControllerDecoderHooks;
class PlayWhileDownloading;
class TPar2thread;
class Par2View;
class SingleInstance;
class Dispatcher;
class FinishList;
class Tct;
class TMasterth;
class ServerSearch;
class WebApiServer;
class RssClient;
class EngineStatus;
struct EngineControls;
struct WorkerContext;

class AppController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kVersionDate = "27.09.2007";

    AppController(std::filesystem::path programPath, ProgramOptions options, QObject* parent = nullptr);
    ~AppController() override;

    // Start sequence: data folder, settings, threads, saved files. Returns false
    // (with a level-2 log line) only when the data folder cannot be created.
    bool start();
    // Serves the instance socket (command lines of later instances, control commands).
    void setInstance(SingleInstance* instance);
    // The deferred start: start actions, then the command line of this process.
    void deferredStart();
    // Close and teardown (runs once).
    void teardown();
    bool tornDown() const { return tornDown_; }

    // processcmdlineparametars: the arguments after the program path.
    void processCommandLine(const std::vector<std::string>& args);
    // A second instance's "|"-joined command line.
    void OneInstance(const std::string& text);
    // A control payload; answers 1337 or -1.
    int controlCommand(const std::string& payload);

    // The toolbar buttons.
    // The states live in the engine's controls; every change goes through these.
    bool connected() const;
    bool paused() const;
    bool scheduler() const;
    bool shutdownArmed() const { return shutdown_; }
    void connectClick();        // a click on the Connect button: flips it, then its click action
    void connectClickAction();  // the click action alone (deletes the status file)
    void setConnected(bool on);
    // Some enabled server group has connections to open.
    bool anyServerEnabled() const;
    void setPaused(bool on);
    void setScheduler(bool on);
    void setShutdown(bool on);

    // Asks the version page (a second call while one runs does nothing; no address: nothing).
    void versionCheck();
    bool versionCheckRunning() const;
    const QString& versionCaption() const { return versionCaption_; }
    // Carries out the automatic shutdown after its prompt: 0 power off, 1 hibernate, 2 exit.
    void executeShutdown(int method);

    void statusTick();
    void housekeepingTick();
    // True when nothing is left to do: no imports, nothing to fetch from an enabled
    // server, decoder and PAR2 thread idle.
    bool nothingLeftToDo() const;

    Queue& queue() { return queue_; }
    // The files the workers decode on arrival.
    ArrivalFiles* arrivalFiles() { return arrivals_.get(); }
    TOptions& options() { return options_; }
    TMultiservers& servers() { return servers_; }
    // The window's texts: built-in English with the language file of `Language` applied.
    LanguageTexts& languageTexts() { return language_; }
    // The lang folder beside the program.
    std::filesystem::path languageFolder() const { return programPath_.parent_path() / "lang"; }
    LogFacility& logFacility() { return *log_; }
    const DataFolder& dataFolder() const { return data_; }
    const StatusPanels& panels() const { return panels_; }
    // Free space is below LowFreeSpace (the free-space panel shows its warning colour).
    bool lowFreeSpace() const { return lowSpaceReported_; }
    TImportnzbThread* importThread() { return import_.get(); }
    EngineStatus* engineStatus() { return status_.get(); }
    // The download-client API; nullptr while it is off.
    WebApiServer* webApi() { return webApi_.get(); }
    EngineControls& controls() { return *controls_; }
    TMasterth* master() { return master_.get(); }
    TPar2thread* par2Thread() { return par2_.get(); }
    // The PAR2 tab's rows, null before start().
    Par2View* par2View() { return par2View_.get(); }
    // The connection table with the thread-list rows (main thread), null before start().
    Tct* connectionTable() { return tct_.get(); }
    // XPAT search and newsgroup list on the user's server, null before start().
    ServerSearch* serverSearch() { return serverSearch_.get(); }
    // The RSS tab's list, timer and requests, null before start().
    RssClient* rss() { return rss_.get(); }

    // The queue's "Play" toggle on a collection (play while downloading); false when
    // nothing changed (another collection is marked, or this one opens when done).
    bool togglePlayWhileDownloading(QueueEntry* collection);
    // Play while downloading: the play-active flag and the play thread, null before start().
    PlayWhileDownloading* playWhileDownloading() { return play_.get(); }
    // The "Cleanup" button and the AutoCleanupTime timer: finished collections leave the
    // queue (CleanupQueue), complete sets leave the PAR2 view (CleanupPar2).
    void cleanup();

    // Imports an NZB path with a mode ("", "p", "f", "fp") as the command line does.
    void importNzb(const std::string& path, const std::string& mode, const std::string& move = std::string(),
                   const std::string& password = std::string());
    // Files chosen in the import dialog or dropped on the window: archives are
    // unpacked first (a drop ignores other files than .nzb, .zip, .gz, .rar).
    void importChosenFiles(const std::vector<std::string>& paths, bool dropped, bool paused);
    // A queue command (delete, join, split) removed the collection marked for play:
    // the play thread stops.
    void playCollectionDeleted();
    // Saves the queue now; logs how long it took when `log` is set.
    bool saveQueue(bool log);

    // The setup dialog's OK: takes the edited settings and server groups, writes
    // config.vex and servers.vex, prunes the history, checks the temporary folder
    // and registers the NZB file type. False when a file could not be written.
    bool applySettings(const TOptions& edited, const TMultiservers& servers);
    // Empties the search histories of the search boxes and of the global search box.
    static void clearSearchHistories(TOptions& o);

    // Test hooks: the current time in minutes for the housekeeping counters.
    void setTickCounter(long long ticks) { ticks_ = ticks; }

signals:
    void showWindowRequested();
    void minimizeRequested(bool toTray);
    void buttonsChanged();
    void closeRequested();
    void shutdownPrompt(int method);
    void versionCaptionChanged(const QString& caption, bool newer);
    // A version request went out (button, start-up or timer); versionCaptionChanged ends it.
    void versionCheckStarted();
    // The 1 s status tick has updated the panels, the speed graph and the log.
    void statusTicked();
    // After each 60 s housekeeping tick (the window ages its search lists).
    void housekeepingTicked();
    // The setup dialog's settings were taken (the search clients apply the HTTP proxy again).
    void settingsApplied();
    // The teardown begins: views store their state into the options before they are saved.
    void teardownStarted();
    // A worker's thread-list row texts changed (main thread).
    void threadRowChanged(int slot);
    // A collection finished, a set was repaired or could not be: the desktop notification.
    void desktopNotice(const QString& summary, const QString& body, bool failure);
    // A short message for the window's status bar.
    void statusMessage(const QString& text);
    // A finished collection: the tray's "Download complete" message.
    void balloonRequested(const QString& title, const QString& text, int seconds);

private:
    void logMain(const std::string& text, std::uint8_t level = LogNormal, bool detail = false);
    // Drains the log queue; the file buffer is written at most every half second.
    void drainLog();
    // The queue file and the PAR2 sets; the autosave and the save after a change.
    void autosave(bool logIt);
    // Saves the queue soon after a change of its structure or a decoded file (debounced).
    void saveAfterChangeStep();
    std::uint64_t queueChanges() const;
    void showFreeSpace();
    void updatePanels();
    void statusFileStep();
    void autoShutdownStep();
    void fillInfoBlock();
    void applyRegistration();
    void loadHistory();
    void startWebApi();

    std::filesystem::path programPath_;
    ProgramOptions programOptions_;
    DataFolder data_;
    TOptions options_;
    LanguageTexts language_;
    TMultiservers servers_;
    Queue queue_;
    std::unique_ptr<LogFacility> log_;
    std::unique_ptr<TImportnzbThread> import_;
    std::unique_ptr<PlayWhileDownloading> play_;
    std::unique_ptr<ControllerDecoderHooks> decoderHooks_;
    std::unique_ptr<DecoderQueueHost> decoderHost_;
    std::unique_ptr<ArrivalFiles> arrivals_;  // files decoded on arrival; outlives workers and decoder
    std::unique_ptr<TDecoderThread> decoder_;
    std::unique_ptr<Par2View> par2View_;
    std::unique_ptr<TPar2thread> par2_;
    std::unique_ptr<EngineControls> controls_;
    std::unique_ptr<FinishList> finishList_;
    std::unique_ptr<Tct> tct_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<EngineStatus> status_;
    std::unique_ptr<WorkerContext> workerContext_;
    std::unique_ptr<ServerSearch> serverSearch_;  // goes after the master and its workers
    std::unique_ptr<TMasterth> master_;
    std::unique_ptr<RssClient> rss_;
    std::unique_ptr<WebApiServer> webApi_;  // the download-client API, when enabled
    MircInfoBlock infoBlock_;
    std::unique_ptr<StatusFile> statusFile_;
    MonitoredFolder monitor_;
    StatusPanels panels_;
    QTimer statusTimer_, housekeepingTimer_, changeSaveTimer_;
    SingleInstance* instance_ = nullptr;
    VersionRequest version_;
    QString versionCaption_ = QStringLiteral("Version?");

    bool shutdown_ = false;
    bool lowSpaceReported_ = false;
    std::string lastCollection_;
    bool tornDown_ = false;
    long long ticks_ = 0;
    long long lastCleanup_ = 0, lastVersion_ = 0, lastSave_ = 0, lastAgeing_ = 0;
    bool drainWrites_ = false;  // the drains write the log file (from the deferred start on)
    std::chrono::steady_clock::time_point lastLogWrite_{};
    // Changes of the queue (structure and decoded files): as saved, as last seen, when first
    // and last seen unsaved; the structure count as saved.
    std::uint64_t savedChanges_ = 0, seenChanges_ = 0, savedStructure_ = 0;
    std::chrono::steady_clock::time_point firstUnsaved_{}, lastUnsaved_{};
};

}  // namespace vexlo
