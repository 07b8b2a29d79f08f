#pragma once
// A whole download engine for tests: queue, dispatcher, master thread, workers
// and the decoder thread, with vexlo-nserv instances as the news servers.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestMainThread.h"
#include "config/Options.h"
#include "config/ServerList.h"
#include "engine/Dispatcher.h"
#include "engine/EngineControls.h"
#include "engine/EngineStatus.h"
#include "engine/FinishList.h"
#include "engine/TMasterth.h"
#include "engine/Tct.h"
#include "engine/WorkerContext.h"
#include "postproc/ArrivalFiles.h"
#include "postproc/DecoderThread.h"
#include "queue/Queue.h"
#include "support/NservProcess.h"
#include "support/TestSupport.h"

namespace vexlo::test {

class EngineRig : public DecoderHost {
public:
    EngineRig();
    ~EngineRig() override;

    // Files of `size` bytes of varied data in the served folder.
    void addSourceFile(const std::string& name, std::size_t size, unsigned seed);
    // Starts a server on the source folder with extra options; returns its record.
    Tservers startServer(const std::string& name, const std::vector<std::string>& extra, int connections = 2);
    // Imports the NZB of the source folder (written by vexlo-nserv) as one collection.
    QueueEntry* importNzb(int articleSize);

    // Connect: the master starts the workers.
    void connect();
    void disconnect();
    // Waits until every file was decoded (true) or the time ran out.
    bool waitDecoded(std::size_t files, int seconds);
    // Runs fn on the main thread.
    void onMain(const std::function<void()>& fn) { main.runSync(fn); }
    // True when the decoded output equals the source file.
    bool sameAsSource(const std::string& name) const;
    // Log lines so far (drained from the log queue).
    std::vector<std::string> logLines();

    // DecoderHost
    DecoderOptions decoderOptions() override { return {}; }
    std::filesystem::path secondaryOutputFolder() override { return tmp.path() / "secondary"; }
    void decoderProgress(const std::string&, int) override {}
    void decoderFinished(const DecodeReport& report) override;

    TempDir tmp;
    std::filesystem::path source, downloads, temp;
    TestMainThread main;
    Queue queue;
    TOptions options;
    FinishList finish;
    Tct tct;
    EngineControls controls;
    std::unique_ptr<Dispatcher> dispatcher;
    WorkerContext ctx;
    TMultiservers servers;
    std::vector<std::unique_ptr<NservProcess>> nservs;
    std::unique_ptr<EngineStatus> status;
    ArrivalFiles arrivals;  // the workers decode yEnc articles on arrival, as in the program
    std::unique_ptr<TDecoderThread> decoder;
    std::unique_ptr<TMasterth> master;
    std::vector<std::string> log;

    std::mutex reportsMutex;
    std::vector<DecodeReport> reports;
};

}  // namespace vexlo::test
