// Every box of the setup dialog's box pages changed alone through the dialog
// (a click on a check box, keys in a text box or a drop-down list): OK changes
// exactly the settings key of that box, and Cancel changes nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <map>
#include <sstream>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "config/SettingsFile.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/setup/SetupDialog.h"
#include "ui/setup/SetupPages.h"
#include "ui/window/MainWindow.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// "Section/Key" -> value of every line settingsText writes.
std::map<std::string, std::string> settingsKeys(const TOptions& o) {
    // Rebuilds the settings as a map by parsing settingsText's output line by line. For example,
    // "[Startup]" followed by "Connect=1" gives "Startup/Connect" mapped to "1".
    std::map<std::string, std::string> keys;
    std::istringstream in(settingsText(o));
    std::string line, section;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return, so CRLF lines parse the same as LF lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 1 && line.front() == '[') {
            // Takes everything between the first and the last character as the section name, so
            // "[UIMisc]" gives "UIMisc". A lone "[" is too short to count as a header.
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        // Splits at the first '=', so a value may itself contain '='. Lines without '=' are
        // ignored, and a repeated key keeps its last value.
        if (eq != std::string::npos) keys[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// Lists the keys of b that are missing from a or have a different value, with the "Section/"
// prefix cut off. Keys that exist only in a are not reported. The result follows the map's order
// of full keys.
std::vector<std::string> changedKeys(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::vector<std::string> out;
    for (const auto& [k, v] : b) {
        const auto it = a.find(k);
        if (it == a.end() || it->second != v) out.push_back(k.substr(k.find('/') + 1));
    }
    return out;
}

// Boxes whose settings key is not their control's name.
const std::map<std::string, std::string> kKeyOfBox = {
    {"StartupConnect", "Connect"}, {"StartupPause", "Pause"},     {"StartupScheduler", "Scheduler"},
    {"StartupVersion", "Version"}, {"StartupRSSTimer", "RSSTimer"},
};

// Fixture that opens a fresh dialog for each change. Every dialog is built from the options that
// are current at that moment.
struct SetupChoices : ::testing::Test {
    QApplication& app = test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;
    QPointer<SetupDialog> d;

    void SetUp() override {
        MainThread::install(&mainThread);
        // The misc folder exists before start, so the first OK has somewhere to write config.vex.
        fs::create_directories(dir / "data" / "misc");
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        ASSERT_TRUE(c->start());
        // Every box that another box enables is enabled, so each can be changed alone.
        for (int p = 0; p < kSetupPageCount; ++p)
            for (const SetupField& f : setupPageTable(static_cast<SetupPage>(p)))
                if (*f.enabledBy) enabler(f.enabledBy) = true;
        w = std::make_unique<MainWindow>(*c);
        // The window is shown so the dialogs built on it are shown too, and isEnabled reflects the
        // check boxes that control each box.
        w->show();
    }
    void TearDown() override {
        if (d) delete d.data();
        if (c) c->teardown();
        w.reset();
        c.reset();
        MainThread::install(nullptr);
    }
    // Looks through every page's table for the field with this name and returns the flag it is
    // bound to inside the controller's options. std::get throws if that field is not bound by
    // FlagRef. When no field matches, a static dummy is returned, so the caller still has
    // something to write to after the failure is recorded.
    bool& enabler(const char* name) {
        for (int p = 0; p < kSetupPageCount; ++p)
            for (const SetupField& f : setupPageTable(static_cast<SetupPage>(p)))
                if (std::string(f.name) == name) return std::get<FlagRef>(f.ref)(c->options());
        ADD_FAILURE() << "no check box " << name;
        static bool none = false;
        return none;
    }
    void open(SetupPage page) {
        // A new dialog each time, because press deletes the previous one.
        d = new SetupDialog(*c, *w);
        // Any error the dialog would show fails the test, so no change made here may be rejected.
        d->showError = [](const QString& e) { ADD_FAILURE() << e.toStdString(); };
        d->show();
        d->selectPage(page);
        QApplication::processEvents();
    }
    void press(const char* button) {
        QPushButton* b = d->findChild<QPushButton*>(button);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
        // The dialog may have deleted itself (null) or only hidden itself. Either way it must no
        // longer be on screen.
        ASSERT_TRUE(d.isNull() || !d->isVisible()) << button << " left the dialog open: " << d->lastError().toStdString();
        // Deleted so the next open starts from the options as they are now.
        if (d) delete d.data();
    }
    // Changes the box as a user would; false when it cannot be changed.
    bool change(const SetupField& f) {
        QWidget* box = d->findChild<QWidget*>(f.name);
        if (!box) {
            ADD_FAILURE() << "no control " << f.name;
            return false;
        }
        EXPECT_TRUE(box->isEnabled()) << f.name;
        if (auto* check = qobject_cast<QCheckBox*>(box)) {
            QStyleOptionButton opt;
            opt.initFrom(check);
            // The style reports where the indicator is drawn, so the click lands on the mark
            // whatever the widget style is.
            const QRect mark = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, check);
            QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, mark.center());
            return true;
        }
        if (auto* combo = qobject_cast<QComboBox*>(box)) {
            // A list with fewer than two entries cannot change. The field is then skipped and not
            // counted.
            if (combo->count() < 2) return false;
            combo->setFocus();
            // Moves to the next entry, or to the previous one when the last is selected. For
            // example, with 3 entries and index 2 selected, Up selects index 1.
            QTest::keyClick(combo, combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
            return true;
        }
        auto* edit = qobject_cast<QLineEdit*>(box);
        if (!edit) {
            ADD_FAILURE() << f.name << " is neither a check box, a list nor a text box";
            return false;
        }
        QString text;
        if (f.kind == FieldKind::Number) {
            const int shown = edit->text().toInt();
            // The lower bound is min only when the field has a range, otherwise 0. The box gets lo
            // + 1, or lo + 2 if it already shows lo + 1. Example: min 1, max 999, shown 2: lo + 1
            // = 2 equals the shown value, so "3" is typed.
            const int lo = f.max > f.min ? f.min : 0;
            text = QString::number(shown == lo + 1 ? lo + 2 : lo + 1);
        } else if (f.kind == FieldKind::Folder) {
            // Each folder box gets its own folder under "chosen", created on disk, with a trailing
            // slash.
            fs::create_directories(dir / "chosen" / f.name);
            text = QString::fromStdString((dir / "chosen" / f.name).string() + "/");
        } else {
            // Example: "NLSSLicenseID" gives "typedNLSSLi", since left(6) is "NLSSLi".
            text = QStringLiteral("typed") + QString::fromLatin1(f.name).left(6);
        }
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        return true;
    }
};

TEST_F(SetupChoices, EachBoxAloneChangesOnlyItsOwnKeyAndCancelNone) {
    open(SetupPage::Download);
    // OK with no change records what the dialog itself writes on an untouched pass. Later
    // comparisons then show only the changes the test made.
    press("setupok");  // what OK writes with nothing changed
    const TOptions base = c->options();
    const auto baseline = settingsKeys(base);
    int boxes = 0;
    for (int p = 0; p < kSetupPageCount; ++p) {
        const auto page = static_cast<SetupPage>(p);
        SCOPED_TRACE(setupPageCaption(page));
        // Cancel after every box of the page was changed keeps everything.
        c->options() = base;
        open(page);
        for (const SetupField& f : setupPageTable(page))
            if (QWidget* box = d->findChild<QWidget*>(f.name); box && box->isEnabled()) change(f);
        press("setupcancel");
        EXPECT_EQ(changedKeys(baseline, settingsKeys(c->options())), std::vector<std::string>{}) << "after Cancel";

        for (const SetupField& f : setupPageTable(page)) {
            SCOPED_TRACE(f.name);
            const auto it = kKeyOfBox.find(f.name);
            const std::string key = it == kKeyOfBox.end() ? f.name : it->second;
            // Reset before each field, so every OK compares a single change against the baseline.
            c->options() = base;
            open(page);
            const bool changed = change(f);
            press("setupok");
            // OK was still pressed, so the dialog is closed and deleted before the next field.
            if (!changed) continue;
            ++boxes;
            // Exactly one key differs, and it is the field's own key, or its kKeyOfBox name for
            // the Startup boxes.
            EXPECT_EQ(changedKeys(baseline, settingsKeys(c->options())), std::vector<std::string>{key});
        }
    }
    // Guards against most fields being skipped without notice. At least 101 boxes must have been
    // changed and checked.
    EXPECT_GT(boxes, 100);
}

}  // namespace
