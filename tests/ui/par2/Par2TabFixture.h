#pragma once
// A PAR2 tab over a started controller, and PAR2 sets made with the par2 tool.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "base/Log.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/par2/Par2Tab.h"

namespace vexlo::test {

struct Par2TabFixture : ::testing::Test {
    QApplication& app = uiApp();
    TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<Par2Tab> tab;

    void SetUp() override {
        if (!haveProgram("par2")) GTEST_FAIL() << "par2 is not installed";
        MainThread::install(&mainThread);
        LogQueue::instance().takeAll();
        ProgramOptions po;
        po.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", po);
        ASSERT_TRUE(c->start());
        c->options().SavePAR2info = false;
        tab = std::make_unique<Par2Tab>(*c);
    }
    void TearDown() override {
        tab.reset();
        if (c) c->teardown();
        c.reset();
        MainThread::install(nullptr);
    }
    bool spinUntil(const std::function<bool()>& done, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // A set of two files with two recovery volumes in its own folder; damage: bytes of a.bin overwritten.
    // Sets of other contents (seed) have other set IDs.
    std::filesystem::path makeSet(const std::string& name, bool damage, unsigned seed = 1) {
        const std::filesystem::path d = dir / name;
        std::filesystem::create_directories(d);
        writeFile(d / "a.bin", randomBytes(70000, seed));
        writeFile(d / "b.bin", randomBytes(30000, seed + 100));
        EXPECT_TRUE(par2Create(d, "-s4096 -c8 -n2", "a.bin b.bin"));
        if (damage) {
            std::fstream f(d / "a.bin", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(5000);
            f.write(std::string(6000, 'x').data(), 6000);
        }
        return d / "set.par2";
    }
};

}  // namespace vexlo::test
