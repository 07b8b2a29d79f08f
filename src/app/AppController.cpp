/*
 * Runs the program's core on the main thread: start loads settings and servers, builds the import,
 * decoder and PAR2 threads and the engine (dispatcher, worker context, master thread), loads the
 * queue and history, and starts three timers. The one-second tick refreshes free space, panels and
 * the status file; the minute tick runs cleanup, version checks, autosave, ageing, the scheduler,
 * RSS and folder monitoring; a 250 ms check saves the queue after changes settle. Commands arrive
 * from the window, a second instance, control payloads and the status file, and mostly end in the
 * shared EngineControls. deferredStart must follow start, and teardown runs once, stopping every
 * thread before the final saves.
 */
#include "app/AppController.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <cmath>
#include <cstring>

#include "app/webapi/WebApiKey.h"
#include "app/webapi/WebApiJobs.h"
#include "app/webapi/WebApiServer.h"
#include "app/ControllerDecoderHooks.h"
#include "app/NzbRegistration.h"
#include "app/SingleInstance.h"
#include "app/VersionCheck.h"
#include "base/BinaryFile.h"
#include "base/FreeSpace.h"
#include "base/Strings.h"
#include "config/LanguageFile.h"
#include "config/SettingsFile.h"
#include "engine/Dispatcher.h"
#include "engine/EngineControls.h"
#include "engine/EngineStatus.h"
#include "engine/ServerTable.h"
#include "engine/SpeedLimit.h"
#include "engine/FinishList.h"
#include "engine/TMasterth.h"
#include "engine/Tct.h"
#include "engine/WorkerContext.h"
#include "postproc/Par2Tool.h"
#include "postproc/ArrivalFiles.h"
#include "postproc/ArrivalRecovery.h"
#include "postproc/DecoderQueueHost.h"
#include "postproc/DecoderTempFolders.h"
#include "postproc/DecoderThread.h"
#include "postproc/Par2Thread.h"
#include "postproc/Par2View.h"
#include "queue/DownloadHistory.h"
#include "queue/ImportnzbThread.h"
#include "queue/NzbImportFiles.h"
#include "queue/NzbNaming.h"
#include "queue/QueueFile.h"
#include "queue/QueueText.h"
#include "search/rss/RssClient.h"
#include "search/server/ServerSearch.h"
#include "postproc/ToolRunner.h"
#include "postproc/PlayWhileDownloading.h"
#include "app/QueueCleanup.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {
std::string versionString() { return versionText(kProgramVersion); }

// Milliseconds since a steady-clock point, used only for the timings written to the log.
std::int64_t elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// The log file buffer is written on the drains at most this often (and by the minute
// housekeeping and at close), so a crash keeps nearly all of its log.
constexpr auto kLogWriteInterval = std::chrono::milliseconds(500);
// A change of the queue's structure is saved once no further change came for kSaveQuiet,
// at the latest kSaveLatest after the first; checked every kSaveCheckMs on the main thread.
constexpr auto kSaveQuiet = std::chrono::milliseconds(500);
constexpr auto kSaveLatest = std::chrono::seconds(5);
constexpr int kSaveCheckMs = 250;

// Free megabytes of the file system holding a folder, or -1.
double freeMegabytes(const std::string& folder) {
    const std::int64_t bytes = freeBytes(folder);
    // Negative free bytes mean unknown and give -1; otherwise bytes over 1024 * 1024, e.g.
    // 5368709120 bytes gives 5120.0.
    return bytes < 0 ? -1 : static_cast<double>(bytes) / (1024.0 * 1024.0);
}
}  // namespace

// Only the data folder, log, status file and controls are made here; threads and the engine wait
// for start().
AppController::AppController(fs::path programPath, ProgramOptions options, QObject* parent)
    : QObject(parent), programPath_(std::move(programPath)), programOptions_(std::move(options)) {
    data_ = DataFolder::choose(programPath_.parent_path(), programOptions_.dataDir);
    log_ = std::make_unique<LogFacility>(data_.log());
    statusFile_ = std::make_unique<StatusFile>(data_.root);
    // An NZB found by the folder monitor is imported with an empty mode and move "1".
    monitor_.requestImport = [this](const fs::path& nzb) { importNzb(nzb.string(), "", "1"); };
    controls_ = std::make_unique<EngineControls>();
    controls_->onChanged = [this] { emit buttonsChanged(); };
    // The caption is kept for later callers and logged highlighted when a newer version is
    // reported.
    connect(&version_, &VersionRequest::finished, this, [this](const QString& caption, bool newer) {
        versionCaption_ = caption;
        logMain("Version check: " + caption.toStdString(), newer ? LogHighlight : LogNormal, true);
        emit versionCaptionChanged(caption, newer);
    });
}

void AppController::versionCheck() {
    // Without an address the check is off.
    if (options_.Services.VersionUrl.empty() || version_.running()) return;
    // A check already running is left alone; the deadline comes from the options.
    if (version_.start(QString::fromStdString(options_.Services.VersionUrl), HttpFetcher::deadlineFor(options_)))
        emit versionCheckStarted();
}

bool AppController::versionCheckRunning() const { return version_.running(); }

// Method 0 powers off and 1 hibernates through a detached systemctl, leaving this controller
// running; any other value tears down and asks the window to close.
void AppController::executeShutdown(int method) {
    switch (method) {
        case 0: QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("poweroff")}); break;
        case 1: QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("hibernate")}); break;
        default:
            teardown();
            emit closeRequested();
            break;
    }
}

// teardown sets tornDown_, so the destructor after a shutdown teardown does nothing more.
AppController::~AppController() { teardown(); }

void AppController::logMain(const std::string& text, std::uint8_t level, bool detail) {
    logMsg(LogTag::Main, text, level, detail);
}

bool AppController::start() {
    // The information block for chat-client scripts.
    if (!infoBlock_.create()) logMain("Cannot create the information block: " + infoBlock_.errorText(), LogError);

    logMain("");
    logMain("Vexlo " + versionString() + " [" + kVersionDate + "] started.", LogHighlight);

    // Timers are set up here but started only at the end of start, once the queue and engine
    // exist.
    statusTimer_.setInterval(1000);
    housekeepingTimer_.setInterval(60000);
    connect(&statusTimer_, &QTimer::timeout, this, &AppController::statusTick);
    connect(&housekeepingTimer_, &QTimer::timeout, this, &AppController::housekeepingTick);
    changeSaveTimer_.setInterval(kSaveCheckMs);
    connect(&changeSaveTimer_, &QTimer::timeout, this, &AppController::saveAfterChangeStep);

    std::error_code ec;
    fs::create_directories(data_.root, ec);
    // create_directories may fail quietly through ec, so the folder is checked; without it start
    // returns false, the only failure it reports.
    if (!fs::is_directory(data_.root, ec)) {
        logMain("Cannot create the data folder " + data_.root.string(), LogError);
        drainLog();
        return false;
    }
    // A status file left from an earlier run is removed before anything writes a new one.
    statusFile_->remove();
    fs::create_directories(data_.misc(), ec);

    // The load result is not checked; start goes on with whatever options were read.
    CFG_load(data_.misc() / "config.vex", options_, data_.root);
    // The same five log settings are copied in applySettings; both places must list the same
    // fields.
    log_->settings().logEnabled = options_.LogEnabled;
    log_->settings().logToFile = options_.LogToFile;
    log_->settings().detailedLog = options_.DetailedLog;
    log_->settings().maxLines = options_.MaxLines;
    log_->settings().keepLastDays = options_.Keeplastdays;
    // The language file of the setting; a name without a file is cleared.
    applyLanguageSetting(languageFolder(), language_, options_);

    // Threads: import, decoder, PAR2.
    import_ = std::make_unique<TImportnzbThread>(queue_, options_);
    import_->start();
    par2View_ = std::make_unique<Par2View>();
    par2View_->onRepairEnded = [this](const Par2ViewRow& row, bool repaired) {
        if (!options_.DesktopNotifications) return;
        emit desktopNotice(repaired ? QStringLiteral("Repair successful") : QStringLiteral("Repair failed"),
                           QString::fromStdString(row.name), !repaired);
    };
    par2_ = std::make_unique<TPar2thread>(options_, *par2View_, &queue_, data_.misc() / "par2info.vex");
    par2_->onCollectionEvent = [this](const Par2CollectionEvent& e) {
        if (webApi_) webApi_->jobs().par2Event(e);
    };
    play_ = std::make_unique<PlayWhileDownloading>(queue_, options_);
    // The web API is created later in startWebApi and may be off, so each hook checks webApi_ for
    // null.
    decoderHooks_ = std::make_unique<ControllerDecoderHooks>(
        [this](const std::string& title, const std::string& text, int seconds) {
            emit balloonRequested(QString::fromStdString(title), QString::fromStdString(text), seconds);
        },
        [this](const std::string& name) {
            if (webApi_) webApi_->jobs().downloadComplete(name, options_.PAR2checking);
            if (options_.DesktopNotifications)
                emit desktopNotice(QStringLiteral("Download complete"), QString::fromStdString(name), false);
        },
        [this](const QueueEntry& file) {
            if (webApi_) webApi_->jobs().fileDecoded(file);
        },
        *play_);
    // The host takes raw pointers to the hooks and the PAR2 thread, so both are made before it.
    decoderHost_ = std::make_unique<DecoderQueueHost>(queue_, options_, programPath_.parent_path(), decoderHooks_.get(),
                                                      par2_.get());
    arrivals_ = std::make_unique<ArrivalFiles>();
    decoder_ = std::make_unique<TDecoderThread>(*decoderHost_);
    decoder_->setArrivalFiles(arrivals_.get());
    // Decoder and PAR2 threads run before the queue loads, so files found mid-decode are handed
    // straight to a running decoder.
    decoder_->start();
    par2_->Start();

    if (fs::exists(data_.misc() / "servers.vex", ec)) loadServerList(data_.misc() / "servers.vex", servers_);
    // A legacy group is added only when servers.vex is missing or holds no groups.
    if (servers_.empty() && addLegacyServerGroup(servers_, options_))
        logMain("Server group made from the [Server] settings", LogNormal, true);

    // The engine: dispatcher, workers' shared state, master thread.
    finishList_ = std::make_unique<FinishList>();
    tct_ = std::make_unique<Tct>();
    dispatcher_ = std::make_unique<Dispatcher>(queue_, options_, *finishList_);
    dispatcher_->attach();
    // The dispatcher passes each job's part folder, download folder, id, name and segment total on
    // to the decoder thread.
    dispatcher_->setDecoder([this](const DecoderJob& j) {
        decoder_->AddtoDecoderthread(j.partFolder, j.downloadFolder, j.id, j.name, j.segmentTotal);
    });
    status_ = std::make_unique<EngineStatus>(queue_, options_, *controls_, versionString());
    status_->onConnectClick = [this] { connectClickAction(); };
    // The context holds raw pointers to objects owned here; they are not reset in teardown, while
    // master_ is, so they outlive the master thread.
    workerContext_ = std::make_unique<WorkerContext>();
    workerContext_->dispatcher = dispatcher_.get();
    workerContext_->finishList = finishList_.get();
    workerContext_->tct = tct_.get();
    workerContext_->controls = controls_.get();
    workerContext_->options = &options_;
    workerContext_->arrivals = arrivals_.get();
    workerContext_->rowChanged = [this](int slot) { emit threadRowChanged(slot); };
    master_ = std::make_unique<TMasterth>(*workerContext_, servers_, status_.get(), data_.root.string());
    master_->Updatelog = [this] { drainLog(); };
    serverSearch_ = std::make_unique<ServerSearch>(queue_, options_, *controls_);
    serverSearch_->attach(*workerContext_, *dispatcher_, *master_);

    if (fs::exists(data_.misc() / "queue.vex", ec)) {
        // A load result that is not ok is not checked; only its decoding list is used below.
        QueueFileLoad loaded = downloadtreeLoad(queue_, data_.misc() / "queue.vex");
        // Segments decoded on arrival after the last journal went with a crash: fetched again.
        if (const int lost = requeueUnjournalledSegments(queue_, options_.TempDir))
            logMain(std::to_string(lost) + " segments not saved before the last stop are fetched again", LogNormal, true);
        for (QueueEntry* f : loaded.decoding) {
            if (!f->Decoding) continue;  // its lost segments come first
            // The queue file does not keep a file's temp folder: its parts lie in TempDir.
            if (f->TempFolder.empty()) f->TempFolder = options_.TempDir;
            // The part folder is TempFolder, a slash and the id, e.g. "/tmp/v" and "a1" give
            // "/tmp/v/a1"; a file without a parent gets an empty download folder.
            decoder_->AddtoDecoderthread(f->TempFolder + "/" + f->Id, f->Parent ? f->Parent->DownloadFolder : "", f->Id,
                                         f->Name, static_cast<int>(f->segmentCount()));
        }
    }
    rss_ = std::make_unique<RssClient>(options_, data_.misc(), data_.root / "nzb");
    rss_->setImportSink([this](const ImportRequest& r) {
        // RSS imports skip requestTextsForFile and pass their own name and folders to the import
        // thread.
        import_->AddtoNZBThread(r.name, r.path, r.mode, r.move, r.downloadFolder, r.unrarFolder);
    });
    rss_->loadList();

    // The free-space check may already pause downloading before the first tick.
    showFreeSpace();
    applyRegistration();
    rss_->loadFilters();

    // The PAR2 tool is found through PAR2cmdpath or the PATH.
    std::string toolMessage;
    if (!CheckPar2Tool(options_, toolMessage)) logMain(toolMessage, LogError);

    loadHistory();
    startWebApi();
    log_->ChangeDayLogCleanup(options_.Keeplastdays, dateOnly(nowLocal()));

    // What was loaded is saved already.
    savedChanges_ = seenChanges_ = queueChanges();
    savedStructure_ = queue_.structureChanges();
    statusTimer_.start();
    housekeepingTimer_.start();
    changeSaveTimer_.start();
    drainLog();
    return true;
}

void AppController::startWebApi() {
    // The key is made at the first start, whether or not the API is on.
    if (ensureWebApiKey(options_)) {
        std::error_code ec;
        fs::create_directories(data_.misc(), ec);
        // A new key is written to config.vex at once, before the API is started or skipped.
        CFG_save(data_.misc(), "config.vex", options_);
    }
    if (!options_.WebApi.Enabled) return;
    webApi_ = std::make_unique<WebApiServer>(*this);
    // A failed start leaves webApi_ null, which every user treats as the API being off.
    if (!webApi_->start()) webApi_.reset();
}

void AppController::loadHistory() {
    const fs::path path = data_.misc() / "dhistory.vex";
    std::error_code ec;
    if (fs::exists(path, ec)) {
        const std::int64_t ms = loadDownloadHistory(queue_.Downlist, path);
        logMain(std::to_string(queue_.Downlist.count()) + " items loaded into download history list in " +
                    std::to_string(ms) + "ms.",
                LogNormal, true);
    }
    // Pruning runs even without a history file, on an empty list.
    pruneDownloadHistory(queue_.Downlist, options_.DownloadHistoryDays, nowLocal());
}

void AppController::applyRegistration() {
    NzbRegistration::forCurrentUser(programPath_.string()).apply(options_.RegisterNZBextension, options_.DblClickNZBPaused);
}

void AppController::setInstance(SingleInstance* instance) {
    instance_ = instance;
    if (!instance_) return;
    // Both callbacks capture this, so the instance must not call them after this controller is
    // gone.
    instance_->onCommandLine = [this](const std::string& text) { OneInstance(text); };
    instance_->onControl = [this](const std::string& payload) { return controlCommand(payload); };
}

void AppController::deferredStart() {
    // The window, made after start(), has taken the start lines from the file buffer.
    drainWrites_ = true;
    const auto& s = options_.Startup;
    // Connect and pause are applied before the speed level, the scheduler and the command-line
    // imports.
    if (s.Connect) setConnected(true);
    if (s.Pause) setPaused(true);
    // The start-up level goes first, so that a schedule entry of this hour overrides it.
    if (status_) {
        status_->ManualLevel = startupLevel(s.SpeedLimit);
        status_->SetspeedLimit(status_->ManualLevel);
    }
    if (s.Scheduler) setScheduler(true);
    if (s.Version) versionCheck();
    if (s.RSSTimer && rss_) rss_->switchTimerOn(options_.RSS.URL, rssIntervalMinutes(options_.RSS.Timermin));
    // The rest of the command line is handled last, after the start-up switches.
    processCommandLine(programOptions_.rest);
    drainLog();
}

void AppController::importNzb(const std::string& path, const std::string& mode, const std::string& move,
                              const std::string& password) {
    if (!import_) return;
    // Name and folders are derived from the file path and the options; the move flag and password
    // pass through unchanged.
    const NzbRequestTexts t = requestTextsForFile(path, false, options_);
    import_->AddtoNZBThread(t.name, path, mode, move, t.downloadFolder, t.unrarFolder, password);
}

void AppController::importChosenFiles(const std::vector<std::string>& paths, bool dropped, bool paused) {
    if (!import_) return;
    std::vector<fs::path> chosen(paths.begin(), paths.end());
    queueNzbImportFiles(*import_, collectNzbImportFiles(chosen, dropped, options_), paused, options_);
}

void AppController::playCollectionDeleted() {
    if (play_) play_->markedCollectionLeft();
}

// A relative path is made absolute; if that fails the path is used as given. Imports from the
// command line pass an empty move flag.
void AppController::processCommandLine(const std::vector<std::string>& args) {
    for (const auto& act : parseImportArguments(args)) {
        switch (act.kind) {
            case CommandLineAction::Minimize: emit minimizeRequested(false); break;
            case CommandLineAction::Tray: emit minimizeRequested(true); break;
            case CommandLineAction::Import: {
                std::error_code ec;
                const fs::path p = fs::absolute(act.path, ec);
                importNzb(ec ? act.path : p.string(), act.mode, std::string(), act.password);
                break;
            }
        }
    }
}

void AppController::OneInstance(const std::string& text) {
    // The first part is dropped, so "x|a.nzb|b.nzb" imports a.nzb and b.nzb; with one part only
    // the window is shown.
    std::vector<std::string> parts = split(text, '|');
    if (parts.size() <= 1) {
        emit showWindowRequested();
        return;
    }
    parts.erase(parts.begin());
    processCommandLine(parts);
}

int AppController::controlCommand(const std::string& payload) {
    const auto cmd = parseControlPayload(payload);
    // An unknown payload is rejected before anything is logged or changed.
    if (!cmd) return kControlRejected;
    logMain(controlLogLine(*cmd), LogNormal, true);
    switch (*cmd) {
        case ControlCommand::Minf: fillInfoBlock(); break;
        // Connect and disconnect first run connectClickAction, which removes the status file when
        // StatusXML is on.
        case ControlCommand::Disc:
            connectClickAction();
            setConnected(false);
            break;
        case ControlCommand::Conn:
            connectClickAction();
            setConnected(true);
            break;
        case ControlCommand::Paus: setPaused(true); break;
        case ControlCommand::Unpa: setPaused(false); break;
        case ControlCommand::Sche:
            setScheduler(true);  // logs "Scheduler enabled"
            drainLog();
            break;
        case ControlCommand::Unsc:
            setScheduler(false);  // logs "Scheduler disabled"
            drainLog();
            break;
        case ControlCommand::Shut: setShutdown(true); break;
        case ControlCommand::Unsh: setShutdown(false); break;
    }
    return kControlAccepted;
}

// Panels are refreshed first so the block carries current values; the last collection is filled
// only while bytes remain in the queue.
void AppController::fillInfoBlock() {
    updatePanels();
    MircInfo info;
    info.requestTime = nowLocal();
    info.version = versionString();
    info.connected = connected();
    info.paused = paused();
    info.scheduler = scheduler();
    info.shutdown = shutdown_;
    info.panels = panels_;
    if (queue_.QueueRemainingBytes != 0) info.lastCollection = lastCollection_;
    infoBlock_.fill(info);
}

bool AppController::connected() const { return controls_->Connect.load(); }
bool AppController::paused() const { return controls_->Pause.load(); }
bool AppController::scheduler() const { return controls_->Scheduler.load(); }

void AppController::connectClick() {
    // The connect state flips first; the status file is removed after.
    setConnected(!connected());
    connectClickAction();
}

// A server counts as enabled when planWorkers makes at least one worker from the table.
bool AppController::anyServerEnabled() const { return !planWorkers(servers_).empty(); }

void AppController::connectClickAction() {
    if (options_.StatusXML) statusFile_->remove();
}

void AppController::setConnected(bool on) {
    // The warning is given only when switching on with no usable server; the connect flag is set
    // all the same.
    if (on && !connected() && !anyServerEnabled()) {
        const char* const text = "No news server is set up: open Setup, Servers";
        logMain(text, LogError);
        emit statusMessage(QString::fromLatin1(text));
    }
    controls_->setConnect(on);
}

void AppController::setPaused(bool on) { controls_->setPause(on); }

void AppController::setScheduler(bool on) {
    // An unchanged state returns early; with status_ present it applies the hour's entry, before
    // start only the flag is set.
    if (scheduler() == on) return;
    // Logs the change and applies the hour's entry (or restores the manual level).
    if (status_) status_->setScheduler(on);
    else controls_->setScheduler(on);
}

void AppController::setShutdown(bool on) {
    // Setting the same state again emits nothing.
    if (shutdown_ == on) return;
    shutdown_ = on;
    emit buttonsChanged();
}

void AppController::showFreeSpace() {
    const double mb = freeMegabytes(options_.DownloadDir);
    // With unknown free space nothing changes, the panel included.
    if (mb < 0) return;
    if (mb < options_.LowFreeSpace) {
        // lowSpaceReported_ makes the pause happen once per drop below LowFreeSpace; rising above
        // clears it, so a later drop pauses again.
        if (!lowSpaceReported_) {
            logMain("Error! Free space on destination drive is under configured value. Downloading will be paused.",
                    LogError);
            if (controls_->setScheduler(false)) logMain("Sheduler disabled.", LogError);
            setPaused(true);
            logMain("Downloading paused.", LogError);
            lowSpaceReported_ = true;
        }
    } else {
        lowSpaceReported_ = false;
    }
    panels_.freeSpace = formatFreeSpacePanel(mb);
    if (decoder_) {
        const auto wait = decoder_->diskSpaceWait();
        // A decoder held back for lack of disk space is rechecked on each call while it is
        // suspended.
        if (wait.suspended) decoder_->checkDiskSpace();
    }
}

void AppController::updatePanels() {
    if (!status_) return;
    status_->SpeedETA();
    panels_.limit = status_->LimitPanel;
    panels_.speed = status_->speedPanelText();
    panels_.queueSize = status_->QueuePanel;
    panels_.eta = status_->EtaPanel;
    panels_.transferred = status_->TransferredPanel;
    if (dispatcher_) lastCollection_ = dispatcher_->CurrentCollection();
}

// The file's command connects or disconnects only when it differs from the current state; the file
// is written on every tick.
void AppController::statusFileStep() {
    if (!options_.StatusXML) return;
    if (auto cmd = statusFile_->readCommand()) {
        if (*cmd && !connected()) setConnected(true);
        else if (!*cmd && connected()) setConnected(false);
    }
    statusFile_->write(panels_, connected());
}

void AppController::statusTick() {
    // Free space and the second tick run before the panels are read, so the status file gets this
    // second's values.
    showFreeSpace();
    if (status_) status_->secondTick();
    updatePanels();
    statusFileStep();
    drainLog();
    emit statusTicked();
}

bool AppController::saveQueue(bool logIt) {
    const auto t0 = std::chrono::steady_clock::now();
    std::error_code ec;
    fs::create_directories(data_.misc(), ec);
    // The journals first: the queue may count a segment decoded on arrival only once it is journalled.
    if (arrivals_) {
        // Arrival records for ids no longer in the queue are dropped before the journals are
        // written.
        arrivals_->forgetUnless([this](const std::string& id) { return queue_.idInUse(id); });
        fs::path failed;
        if (!arrivals_->saveJournals(&failed)) {
            // The queue on disk keeps its last state, which counts only journalled segments.
            logMain("Download queue not saved: cannot write the journal in " + failed.string(), LogError);
            // On a journal failure queue.vex is not written at all.
            return false;
        }
    }
    const bool ok = downloadtreeSave(queue_, data_.misc(), "queue.vex");
    if (ok && logIt) logMain("Download queue autosaved in " + std::to_string(elapsedMs(t0)) + "ms", LogNormal, true);
    return ok;
}

// Sum of structure changes and decoded files, e.g. 10 and 3 give 13; either one moving counts as a
// change.
std::uint64_t AppController::queueChanges() const { return queue_.structureChanges() + queue_.decodedFiles(); }

void AppController::autosave(bool logIt) {
    // The counters are set before saving, so a failed save is not retried until the queue changes
    // again or the minute autosave runs.
    savedChanges_ = seenChanges_ = queueChanges();
    savedStructure_ = queue_.structureChanges();
    saveQueue(logIt);
    if (par2_ && options_.SavePAR2info) par2_->RequestCacheSave();
}

// Example with 250 ms checks: a single change seen at 0 sets both times, and with no more changes
// it is saved at the 500 ms check; changes on every check are saved at the first check 5 s after
// the first one.
void AppController::saveAfterChangeStep() {
    const std::uint64_t changes = queueChanges();
    if (changes == savedChanges_) return;
    // Decoded files alone wait until no segment is in flight: the save syncs the working
    // files of the files still downloading, and the main thread must not stall on that.
    if (queue_.structureChanges() == savedStructure_)
        for (const auto& c : queue_.collections())
            if (c->ActiveSegments > 0) return;
    const auto now = std::chrono::steady_clock::now();
    // seen equal to saved means no unsaved change was pending, so this is the first one of a new
    // run.
    if (seenChanges_ == savedChanges_) firstUnsaved_ = now;
    if (changes != seenChanges_) {
        seenChanges_ = changes;
        lastUnsaved_ = now;
    }
    if (now - lastUnsaved_ >= kSaveQuiet || now - firstUnsaved_ >= kSaveLatest) autosave(false);
}

void AppController::drainLog() {
    // The window's log is drained on every call; file writes wait for deferredStart and come at
    // most every 500 ms.
    log_->Updatelog();
    if (!drainWrites_ || !options_.LogEnabled || !options_.LogToFile || log_->fileBuffer().empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLogWrite_ < kLogWriteInterval) return;
    lastLogWrite_ = now;
    log_->Savelogbuffer();
}

void AppController::housekeepingTick() {
    // ticks_ counts minutes; each job runs once at least its own interval has passed since its
    // last run, which is kept per job.
    ++ticks_;
    if (options_.AutoCleanupTime > 0 && ticks_ - lastCleanup_ >= options_.AutoCleanupTime) {
        lastCleanup_ = ticks_;
        const auto t0 = std::chrono::steady_clock::now();
        cleanup();
        logMain("Auto cleanup done in " + std::to_string(elapsedMs(t0)) + "ms", LogNormal, true);
    }
    if (options_.CheckForNewVersion && ticks_ - lastVersion_ >= options_.CheckForNewVersionMinutes) {
        lastVersion_ = ticks_;
        versionCheck();
    }
    // The periodic save goes through autosave, so it also resets the change counters and asks for
    // the PAR2 cache save.
    if (options_.Savequeue && ticks_ - lastSave_ >= options_.Savequeuetime) {
        lastSave_ = ticks_;
        autosave(true);
        const auto t0 = std::chrono::steady_clock::now();
        if (rss_ && rss_->saveList())
            logMain("RSS tree autosaved in " + std::to_string(elapsedMs(t0)) + "ms", LogNormal, true);
    }
    if (options_.Ageing && ticks_ - lastAgeing_ >= options_.Ageingtime) {
        lastAgeing_ = ticks_;
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& c : queue_.collections()) {
            // Age texts are recomputed from post dates so they keep moving while the list stays
            // open.
            for (const auto& f : c->Children) f->AgeText = FormatAge(f->PostDate);
            c->AgeText = FormatAge(c->PostDate);
        }
        logMain("Download queue list ageing done in " + std::to_string(elapsedMs(t0)) + "ms", LogNormal, true);
    }
    if (scheduler() && status_) status_->schedulerchecking();
    // The log buffer is written every minute, apart from the throttle in drainLog.
    if (options_.LogEnabled && options_.LogToFile && !log_->fileBuffer().empty()) log_->Savelogbuffer();
    if (rss_ && rss_->timerOn()) rss_->minuteTick();
    if (options_.MonitorFolderForNZBfiles)
        monitor_.scan(options_.MonitorFolder, options_.NZBDir, options_.DeleteNZBAfterImport);
    autoShutdownStep();
    // History is pruned every 360 minutes, once every six hours.
    if (ticks_ % 360 == 0) pruneDownloadHistory(queue_.Downlist, options_.DownloadHistoryDays, nowLocal());
    emit housekeepingTicked();
}

bool AppController::applySettings(const TOptions& edited, const TMultiservers& servers) {
    const int maxSpeed = options_.MaxSpeed;
    options_ = edited;
    // The active level is a share of MaxSpeed: a new line speed changes its limit now.
    if (status_ && options_.MaxSpeed != maxSpeed) status_->SetspeedLimit(status_->LimitLevel);
    log_->settings().logEnabled = options_.LogEnabled;
    log_->settings().logToFile = options_.LogToFile;
    log_->settings().detailedLog = options_.DetailedLog;
    log_->settings().maxLines = options_.MaxLines;
    log_->settings().keepLastDays = options_.Keeplastdays;
    std::error_code ec;
    fs::create_directories(data_.misc(), ec);
    bool ok = CFG_save(data_.misc(), "config.vex", options_);
    // Servers are replaced, and the master thread told, only when the table differs.
    if (servers != servers_) {
        servers_ = servers;
        if (master_) master_->serversChanged();
    }
    // saveServerList comes first in the expression, so it runs even when the settings save failed.
    ok = saveServerList(data_.misc() / "servers.vex", servers_) && ok;
    if (!ok) logMain("Cannot write the settings into " + data_.misc().string(), LogError);
    pruneDownloadHistory(queue_.Downlist, options_.DownloadHistoryDays, nowLocal());
    // TempDir is checked after CFG_save, so config.vex keeps the edited value while the running
    // options get a folder under the data root.
    if (!fs::is_directory(options_.TempDir, ec)) options_.TempDir = checkedFolder(options_.TempDir, data_.root, "temp");
    applyRegistration();
    emit settingsApplied();
    if (rss_) rss_->applyOptions();
    return ok;
}

void AppController::clearSearchHistories(TOptions& o) {
    for (auto& box : o.SearchBoxes) box.searchstrings.clear();
    o.GlobalSearch.GSsearchstrings.clear();
}

bool AppController::togglePlayWhileDownloading(QueueEntry* collection) {
    return play_ && play_->toggle(collection);
}

void AppController::cleanup() {
    if (options_.CleanupQueue) cleanupFinishedCollections(queue_, play_.get());
    if (options_.CleanupPar2 && par2_) par2_->CleanupSets();
}

// Busy while any thread works or any unpaused file in an unpaused collection has waiting or active
// segments.
bool AppController::nothingLeftToDo() const {
    if (import_ && !import_->idle()) return false;
    if (decoder_ && !decoder_->idle()) return false;
    if (par2_ && !par2_->Idle()) return false;
    for (const auto& c : queue_.collections()) {
        if (c->Status == CollectionPaused) continue;
        for (const auto& f : c->Children)
            if (f->Status != FilePaused && (f->WaitingSegments > 0 || f->ActiveSegments > 0)) return false;
    }
    return true;
}

void AppController::autoShutdownStep() {
    if (!shutdown_ || !queue_.QueueExhausted) return;
    if ((decoder_ && !decoder_->idle()) || (par2_ && !par2_->Idle())) return;
    // The flag is cleared before the prompt, so the prompt comes once and shutdown must be set
    // again for another.
    setShutdown(false);
    emit shutdownPrompt(options_.ShutdownMethod);
}

void AppController::teardown() {
    if (tornDown_) return;
    tornDown_ = true;
    emit teardownStarted();
    webApi_.reset();  // no requests while the threads stop
    statusTimer_.stop();
    housekeepingTimer_.stop();
    changeSaveTimer_.stop();
    std::error_code ec;
    // Every thread: ask it to stop, keep serving its hand-overs to the main thread until
    // it has finished, then join it.
    if (master_) master_->Terminate();
    if (decoder_) decoder_->terminate();
    if (import_) import_->terminate();
    if (par2_) par2_->Terminate();
    // Pumps events for 20 ms and sleeps 5 ms per round until all four threads report finished.
    while ((master_ && !master_->finished()) || (decoder_ && !decoder_->finished()) ||
           (import_ && !import_->finished()) || (par2_ && !par2_->Finished())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    if (decoder_) decoder_->join();
    if (play_) play_->stop();
    if (par2_) {
        par2_->Join();
        // With SavePAR2info off the cache file is deleted instead of saved.
        if (options_.SavePAR2info) par2_->SaveCache();
        else fs::remove(data_.misc() / "par2info.vex", ec);
    }
    if (dispatcher_) dispatcher_->updatefinishlist();
    // Temp folders of files no longer in the queue.
    if (!options_.TempDir.empty()) DeleteOrphanTempFolders(options_.TempDir, queue_);
    // The closing line is logged before drainLog so the window and the file buffer both get it.
    logMain("Vexlo " + versionString() + " [" + kVersionDate + "] closed.", LogHighlight);
    drainLog();
    fs::create_directories(data_.misc(), ec);
    // The queue is saved only after the threads have stopped, so no segment is in flight while it
    // is written.
    saveQueue(false);
    if (rss_ && !rss_->saveList()) logMain("rsstree.vex cannot be saved", LogError);
    CFG_save(data_.misc(), "config.vex", options_);
    saveDownloadHistory(queue_.Downlist, data_.misc() / "dhistory.vex");
    if (serverSearch_ && !serverSearch_->saveGroupsIfChanged(data_.misc() / "allgroups.vex"))
        logMain("allgroups.vex cannot be saved", LogError);
    if (!log_->fileBuffer().empty()) log_->Savelogbuffer();
    if (rss_ && rss_->rulesKnown() && !rss_->saveFilters()) logMain("rssfilters.vex cannot be saved", LogError);
    // The master thread is waited for after the saves; then the threads are destroyed in the order
    // master, decoder, PAR2, import.
    if (master_) master_->WaitFor();
    master_.reset();
    decoder_.reset();
    par2_.reset();
    import_.reset();
    infoBlock_.close();
}

}  // namespace vexlo
