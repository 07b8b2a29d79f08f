// The prompt dialog offscreen: its modes, the countdown driven by a fake clock
// (tick() per second) and by its own timer, the name prompt's choices, folders
// and history.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "config/NameHistory.h"
#include "support_ui.h"
#include "ui/shared/PromptDialog.h"

namespace vexlo {
namespace {

struct PromptDialogTest : ::testing::Test {
    void SetUp() override { test::uiApp(); }
    // Finds the label by its object name, so renaming that child breaks every text check below.
    static QString text(const PromptDialog& d) { return d.findChild<QLabel*>(QStringLiteral("prompt_text"))->text(); }
};

TEST_F(PromptDialogTest, ModesCaptionsTextsAndSizes) {
    struct Case {
        PromptDialog::Mode mode;
        const char* caption;
        const char* text;
        QSize size;
    };
    // Both countdown modes share the 272x124 size; Password and Name have a null text, which skips
    // the label check for them.
    const std::vector<Case> cases = {
        {PromptDialog::Mode::Close, "Close", "Close Vexlo?", {376, 129}},
        {PromptDialog::Mode::Delete, "Delete", "Delete files(s) from download queue?", {376, 129}},
        {PromptDialog::Mode::ShutdownCountdown, "Shutting down computer...",
         "Vexlo is shutting down computer. You have 15 seconds to abort.", {272, 124}},
        {PromptDialog::Mode::SleepCountdown, "Going into sleep mode...",
         "Vexlo is putting computer in sleep(hibernate) mode. You have 15 seconds to abort.", {272, 124}},
        {PromptDialog::Mode::Password, "Enter password", nullptr, {666, 90}},
        {PromptDialog::Mode::Name, "Enter name", nullptr, {666, 180}},
    };
    for (const auto& t : cases) {
        PromptDialog d(t.mode);
        EXPECT_EQ(d.windowTitle().toStdString(), t.caption);
        EXPECT_EQ(d.size(), t.size) << t.caption;
        EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(d.isModal());
        if (t.text) {
            EXPECT_EQ(text(d).toStdString(), t.text);
        }
        EXPECT_FALSE(d.dontShowAgain());
    }
    PromptDialog d(PromptDialog::Mode::Delete);
    // findChild returns the first QCheckBox, which must be the do-not-show-again box for
    // dontShowAgain to turn true.
    d.findChild<QCheckBox*>()->setChecked(true);
    EXPECT_TRUE(d.dontShowAgain());
}

TEST_F(PromptDialogTest, CountdownRunsOutOrIsAborted) {
    {
        PromptDialog d(PromptDialog::Mode::ShutdownCountdown);
        d.show();
        EXPECT_EQ(d.abortButton()->text(), "Abort (15)");
        // The countdown starts at 15, so 14 ticks leave 1 and the fifteenth tick closes the dialog
        // itself.
        for (int i = 0; i < 14; ++i) d.tick();
        EXPECT_EQ(d.abortButton()->text(), "Abort (1)");
        EXPECT_TRUE(d.isVisible());
        d.tick();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);  // not aborted
    }
    {
        PromptDialog d(PromptDialog::Mode::SleepCountdown);
        d.show();
        d.tick();
        EXPECT_EQ(d.abortButton()->text(), "Abort (14)");
        // Clicking Abort closes the dialog with the opposite result to running out, which is how
        // callers tell an abort apart.
        d.abortButton()->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);  // aborted at once
    }
    {
        // The dialog's own timer, one "second" every 5 ms.
        PromptDialog d(PromptDialog::Mode::ShutdownCountdown);
        d.show();
        // Fifteen steps at 5 ms each take about 75 ms; the loop processes events until the dialog
        // hides, giving up after five seconds so a stuck timer fails instead of hanging.
        d.startCountdown(5);
        QElapsedTimer t;
        t.start();
        while (d.isVisible() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.secondsLeft(), 0);
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
}

TEST_F(PromptDialogTest, NameChoicesFoldersAndHistory) {
    struct Case {
        const char* name;
        bool releaseDefault;
        std::vector<std::string> items;
        int selected;
    };
    // The box lists the full name first, then a guessed release name, then each space-separated
    // word. The release token appears both at index 1 and among the words. releaseNameDefault
    // alone decides whether index 1 or index 0 is selected.
    const std::vector<Case> cases = {
        {"Some Movie 2007", true, {"Some Movie 2007", "Some", "Movie", "2007"}, 0},
        {"Get Show.S01-LOL now", true, {"Get Show.S01-LOL now", "Show.S01-LOL", "Get", "Show.S01-LOL", "now"}, 1},
        {"Get Show.S01-LOL now", false, {"Get Show.S01-LOL now", "Show.S01-LOL", "Get", "Show.S01-LOL", "now"}, 0},
    };
    for (const auto& t : cases) {
        NameHistory history;
        PromptDialog d(PromptDialog::Mode::Name);
        PromptDialog::NameRequest r;
        r.name = QString::fromLatin1(t.name);
        r.downloadBase = QStringLiteral("/dl");
        r.releaseNameDefault = t.releaseDefault;
        d.setNameRequest(r, history);
        std::vector<std::string> items;
        for (int i = 0; i < d.nameBox()->count(); ++i) items.push_back(d.nameBox()->itemText(i).toStdString());
        EXPECT_EQ(items, t.items) << t.name;
        EXPECT_EQ(d.nameBox()->currentIndex(), t.selected) << t.name;
    }

    NameHistory history;
    history.add("older");
    PromptDialog d(PromptDialog::Mode::Name);
    PromptDialog::NameRequest r;
    // The colon is dropped from the name when it becomes a folder, and with addNameToDownload the
    // name is appended to the base as a subfolder ending in a slash.
    r.name = QStringLiteral("My: Post");
    r.downloadBase = QStringLiteral("/dl/");
    r.unrarBase = QStringLiteral("/un");
    r.addNameToDownload = true;
    d.setNameRequest(r, history);
    EXPECT_EQ(d.downloadFolder(), "/dl/My Post/");
    EXPECT_EQ(d.unrarFolder(), "/dl/My Post/");  // no unrar folder of its own
    d.addNameToDownload()->setChecked(false);
    EXPECT_EQ(d.downloadFolder(), "/dl/");
    // chooseFolder stands in for the folder picker: it receives the current unrar folder, which is
    // "/dl/" once the name subfolder is unchecked, and the dialog adds the trailing slash to the
    // "/x" it returns.
    d.chooseFolder = [](QString& folder) {
        EXPECT_EQ(folder, "/dl/");
        folder = QStringLiteral("/x");
        return true;
    };
    d.chooseUnrarFolder();
    EXPECT_EQ(d.unrarFolder(), "/x/");
    // Once checked, the unrar folder follows the current name, and editing the name text updates
    // it at once.
    d.addNameToUnrar()->setChecked(true);
    EXPECT_EQ(d.unrarFolder(), "/x/My Post/");
    d.nameBox()->setEditText(QStringLiteral("Other"));
    EXPECT_EQ(d.unrarFolder(), "/x/Other/");
    d.pickPreviousName(QStringLiteral("older"));
    EXPECT_EQ(d.nameBox()->currentText(), "older");
    // Picking a previous name leaves the download folder alone because its name checkbox is still
    // unchecked.
    EXPECT_EQ(d.downloadFolder(), "/dl/");
    d.nameBox()->setEditText(QStringLiteral("Final"));
    // Accepting stores the final name at the front of the history, ahead of the earlier entry.
    d.accept();
    EXPECT_EQ(history.names(), (std::vector<std::string>{"Final", "older"}));
}

TEST_F(PromptDialogTest, PasswordEditKeepsTheText) {
    PromptDialog d(PromptDialog::Mode::Password);
    d.passwordEdit()->setText(QStringLiteral("old"));
    d.passwordEdit()->selectAll();
    EXPECT_EQ(d.passwordEdit()->selectedText(), "old");
}

}  // namespace
}  // namespace vexlo
