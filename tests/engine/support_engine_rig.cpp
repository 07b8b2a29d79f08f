/*
 * Sets up a whole download engine in a temporary folder for end-to-end tests: a source folder of
 * generated files, a download folder and a temp folder, options with retries off and short delays,
 * and a dispatcher wired to a decoder thread, plus vexlo-nserv processes that serve the source
 * files. A test adds source files, starts servers and appends them to servers, imports an NZB that
 * nserv writes for the source folder, then calls connect and polls waitDecoded until the decoder
 * has reported enough files. sameAsSource then compares each result byte for byte with its source.
 * Decoder reports arrive on the decoder thread through decoderFinished and are guarded by
 * reportsMutex. The destructor stops the master thread first, then the decoder, then the servers.
 */
#include <chrono>
#include <random>
#include <thread>

#include "EngineRig.h"
#include "base/Log.h"
#include "queue/NzbCollectionBuilder.h"
#include "queue/NzbReader.h"

namespace fs = std::filesystem;

namespace vexlo::test {

// The ctx fields point into this rig's own members, so whatever reads ctx must be stopped before
// the rig goes, which the destructor does for the master.
EngineRig::EngineRig() {
    source = tmp / "source";
    downloads = tmp / "downloads";
    temp = tmp / "temp";
    fs::create_directories(source);
    fs::create_directories(downloads);
    fs::create_directories(temp);
    // DownloadDir gets a trailing slash, matching the downloadFolder importNzb gives the
    // collection.
    options.TempDir = temp.string();
    options.DownloadDir = downloads.string() + "/";
    options.ConnectionRetryDelay = 1;
    options.ConnectedWhileIdle = true;
    options.ConnectionTimeout = 30;
    // No retries: a failed article is given up at once, so tests never wait out a retry delay.
    options.RetryCount = 0;
    options.RetryDelay = 0;
    dispatcher = std::make_unique<Dispatcher>(queue, options, finish);
    ctx.dispatcher = dispatcher.get();
    ctx.finishList = &finish;
    ctx.tct = &tct;
    ctx.controls = &controls;
    ctx.options = &options;
    ctx.arrivals = &arrivals;
    decoder = std::make_unique<TDecoderThread>(*this);
    decoder->setArrivalFiles(&arrivals);
    decoder->start();
    // Each file the dispatcher finishes is queued on the decoder thread; the lambda captures this,
    // so it reaches the rig's decoder member.
    dispatcher->setDecoder([this](const DecoderJob& j) {
        decoder->AddtoDecoderthread(j.partFolder, j.downloadFolder, j.id, j.name, j.segmentTotal);
    });
    // Drains log lines left in the global queue before this rig, so logLines reports only lines
    // from this rig on.
    LogQueue::instance().takeAll();
}

EngineRig::~EngineRig() {
    // master exists only after connect, so a rig that never connected skips this step.
    if (master) {
        master->Terminate();
        master->WaitFor();
        master.reset();
    }
    decoder->terminate();
    decoder->join();
    decoder.reset();
    for (auto& n : nservs) n->stop();
}

void EngineRig::addSourceFile(const std::string& name, std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string data(size, '\0');
    // About one byte in seven is forced to 0xD4, so every file has bytes yEnc must escape; the
    // same seed always yields the same bytes.
    for (auto& c : data) c = static_cast<char>(rng() % 7 == 0 ? 0xD4 : rng());  // 0xD4 + 42 = NUL: escapes
    writeFile(source / name, data);
}

Tservers EngineRig::startServer(const std::string& name, const std::vector<std::string>& extra, int connections) {
    auto n = std::make_unique<NservProcess>();
    // No NZB here: importNzb writes it with --nzb-only.
    if (const auto started = n->start(tmp.path(), source, {}, extra); !started)
        throw std::runtime_error(started.message());
    // Tservers holds port and connection count as strings, so the numbers are converted.
    Tservers s;
    s.ServerName = name;
    s.ServerAddress = "127.0.0.1";
    s.ServerPort = std::to_string(n->port());
    s.NumberOfConnections = std::to_string(connections);
    // The process is kept in nservs so it lives, and is stopped, with the rig.
    nservs.push_back(std::move(n));
    return s;
}

// Writes the NZB through nserv with the given article size, then parses it and builds the
// collection inside main.runSync, so the queue is changed on the main thread; returns the new
// collection.
QueueEntry* EngineRig::importNzb(int articleSize) {
    const fs::path nzb = tmp / "test.nzb";
    if (!NservProcess::writeNzb(source, nzb, {"--article-size", std::to_string(articleSize)}))
        throw std::runtime_error("vexlo-nserv could not write the NZB");
    QueueEntry* result = nullptr;
    main.runSync([&] {
        std::string doc, error;
        if (!NzbReader::load(nzb, doc, error)) throw std::runtime_error(error);
        ParsedNzb parsed = NzbReader::parse(doc);
        ImportRequest req;
        req.name = "test";
        req.path = nzb.string();
        req.downloadFolder = downloads.string() + "/";
        result = NzbCollectionBuilder(queue, options).build(req, parsed).collection;
    });
    return result;
}

// Connect is set before the master is created so it sees the request when it starts; later calls
// only set the flag, since master is made once.
void EngineRig::connect() {
    controls.Connect.store(true);
    if (!master) master = std::make_unique<TMasterth>(ctx, servers, status.get(), tmp.path().string());
}

void EngineRig::disconnect() { controls.Connect.store(false); }

// Polls every 50 ms until at least files reports have arrived or seconds have passed; it counts
// reports, not distinct files.
bool EngineRig::waitDecoded(std::size_t files, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(reportsMutex);
            if (reports.size() >= files) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool EngineRig::sameAsSource(const std::string& name) const {
    std::error_code ec;
    // A missing download counts as different instead of reading a path that isn't there.
    if (!fs::exists(downloads / name, ec)) return false;
    return readFile(downloads / name) == readFile(source / name);
}

// Moves new lines from the global log queue into log and returns everything gathered so far, so
// each call includes the lines of earlier calls.
std::vector<std::string> EngineRig::logLines() {
    for (auto& n : LogQueue::instance().takeAll()) log.push_back(n.text);
    return log;
}

// Runs on the decoder thread; reportsMutex pairs with the lock in waitDecoded.
void EngineRig::decoderFinished(const DecodeReport& report) {
    std::lock_guard lock(reportsMutex);
    reports.push_back(report);
}

}  // namespace vexlo::test
