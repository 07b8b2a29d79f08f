// The setup dialog's Newznab page, offscreen: indexers added, edited and
// removed with keys and clicks, the key shown as dots, OK writing them with
// the key protected in config.vex, and the Newznab tab's indexer list after OK.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "config/ProtectedString.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/search/NewznabTab.h"
#include "ui/setup/NewznabSetupPage.h"
#include "ui/setup/SetupDialog.h"
#include "ui/setup/WebApiSetupPage.h"
#include "ui/window/MainWindow.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// Fixture for both tests. It starts a controller in a temporary folder and puts one indexer,
// "Old", into its options. Only after that does it build the main window and the dialog, so the
// dialog's Newznab page opens with that single entry.
struct NewznabSetup : ::testing::Test {
    // Members are initialized in declaration order, so the application object is reached before
    // any widget member is built.
    QApplication& app = test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;
    // A QPointer becomes null if the dialog is deleted elsewhere, so TearDown only deletes a
    // dialog that still exists.
    QPointer<SetupDialog> d;

    void SetUp() override {
        // Installed before the controller is built and removed only after the controller is gone
        // in TearDown.
        MainThread::install(&mainThread);
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        ASSERT_TRUE(c->start());
        NewznabIndexer old;
        old.Name = "Old";
        old.Url = "https://old.example/api";
        old.ApiKey = "old-key";
        // Set after start and before the window and dialog exist, so both read this list when they
        // are built.
        c->options().NewznabIndexers = {old};
        w = std::make_unique<MainWindow>(*c);
        d = new SetupDialog(*c, *w);
        // Errors are dropped here, so no message box opens during the test.
        d->showError = [](const QString&) {};
        d->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The dialog goes first, while the window and controller it was built on still exist.
        if (d) delete d.data();
        if (c) c->teardown();
        w.reset();
        c.reset();
        MainThread::install(nullptr);
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that
    // returns a value. A missing child is reported with its name, and null is returned.
    template <class T = QWidget>
    T* box(const char* name) {
        T* x = d->findChild<T*>(name);
        EXPECT_NE(x, nullptr) << name;
        return x;
    }
    // Clears the box with select-all and Backspace, then types each character as a key press. The
    // box therefore changes the way it does under a user's hands, and every edit signal fires.
    void type(const char* name, const char* text) {
        QLineEdit* e = box<QLineEdit>(name);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, QString::fromLatin1(text));
    }
};

TEST_F(NewznabSetup, AddsEditsAndRemovesIndexersAndStoresKeysProtected) {
    QTreeWidget* pages = d->pageTree();
    QTreeWidgetItem* page = nullptr;
    // MatchRecursive is needed because the page is not at the top level; it sits under "Servers".
    const auto found = pages->findItems("Newznab indexers", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    page = found[0];
    ASSERT_NE(page->parent(), nullptr);
    EXPECT_EQ(page->parent()->text(0), "Servers") << "beside the news servers; the top level stays as it was";
    pages->setCurrentItem(page);
    EXPECT_EQ(d->headerText(), "Newznab indexers options");
    EXPECT_TRUE(d->newznabPage()->isVisible());

    auto* list = box<QListWidget>("NZNAB_setup_list");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(box<QLineEdit>("NZNAB_setup_key")->echoMode(), QLineEdit::Password) << "the key is shown as dots";
    // In Password mode displayText returns mask characters, so the stored key must not appear in
    // it.
    EXPECT_EQ(box<QLineEdit>("NZNAB_setup_key")->displayText().toStdString().find("old-key"), std::string::npos);

    // Add appends a second row, and the typing that follows fills it, as the name check on row 1
    // shows.
    QTest::mouseClick(box<QPushButton>("NZNAB_setup_add"), Qt::LeftButton);
    ASSERT_EQ(list->count(), 2);
    type("NZNAB_setup_name", "Fresh");
    type("NZNAB_setup_url", "https://fresh.example/api");
    type("NZNAB_setup_key", "fresh-key-123");
    // Typed with a blank after the comma. It is stored as "5000,2000" below.
    type("NZNAB_setup_categories", "5000, 2000");
    EXPECT_EQ(list->item(1)->text(), "Fresh") << "the list follows the name";

    // Selecting row 0 loads Old's values into the boxes, replacing Fresh's.
    list->setCurrentRow(0);
    EXPECT_EQ(box<QLineEdit>("NZNAB_setup_name")->text(), "Old");
    QCheckBox* enabled = box<QCheckBox>("NZNAB_setup_enabled");
    EXPECT_TRUE(enabled->isChecked());
    // Clicked 6 pixels from the left edge, on the check mark.
    QTest::mouseClick(enabled, Qt::LeftButton, {}, QPoint(6, enabled->height() / 2));
    EXPECT_FALSE(enabled->isChecked());
    QTest::mouseClick(box<QPushButton>("NZNAB_setup_add"), Qt::LeftButton);
    type("NZNAB_setup_name", "Gone");
    // Remove takes the selected row, which is the "Gone" row just added, so the count drops back
    // from 3 to 2.
    QTest::mouseClick(box<QPushButton>("NZNAB_setup_remove"), Qt::LeftButton);
    ASSERT_EQ(list->count(), 2);

    ASSERT_TRUE(d->ok());
    const auto& ix = c->options().NewznabIndexers;
    ASSERT_EQ(ix.size(), 2u);
    // Index 0 is Old. It was unchecked above.
    EXPECT_FALSE(ix[0].Enabled);
    EXPECT_EQ(ix[1].Name, "Fresh");
    EXPECT_EQ(ix[1].Url, "https://fresh.example/api");
    EXPECT_EQ(ix[1].ApiKey, "fresh-key-123");
    EXPECT_EQ(ix[1].Categories, "5000,2000");

    const std::string file = test::readFile(dir / "data" / "misc" / "config.vex");
    EXPECT_EQ(file.find("fresh-key-123"), std::string::npos);
    // Keys in the file are numbered from 1, so the second indexer writes Indexer2ApiKey. The key
    // appears there only in its encodeProtected form.
    EXPECT_NE(file.find("Indexer2ApiKey=" + encodeProtected("fresh-key-123")), std::string::npos);
    EXPECT_NE(file.find("Indexer1Enabled=0"), std::string::npos);

    auto* indexers = w->findChild<NewznabTab*>()->findChild<QComboBox*>("NZNAB_indexercombo");
    // The combo has one "All indexers" entry plus one entry per enabled indexer. Old is disabled,
    // so 1 + 1 = 2, and Fresh sits at index 1.
    ASSERT_EQ(indexers->count(), 2) << "All indexers and the one enabled";
    EXPECT_EQ(indexers->itemText(1), "Fresh");
}

}  // namespace

TEST_F(NewznabSetup, TheApiPageTurnsItOnAndMakesANewKey) {
    const auto found = d->pageTree()->findItems("Download client API", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    d->pageTree()->setCurrentItem(found[0]);
    EXPECT_EQ(d->headerText(), "Download client API options");
    const std::string oldKey = c->options().WebApi.ApiKey;
    // The key already exists before the dialog opens, so it can be compared with the one made
    // below.
    ASSERT_EQ(oldKey.size(), 32u) << "made at the first start";
    auto* key = box<QLineEdit>("WAPI_setup_key");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->displayText().toStdString().find(oldKey), std::string::npos);
    // This replaces the key in the dialog. It reaches the options only through the OK below.
    QTest::mouseClick(box<QPushButton>("WAPI_setup_newkey"), Qt::LeftButton);
    QCheckBox* on = box<QCheckBox>("WAPI_setup_enabled");
    // The same left-edge click as for the indexer check box.
    QTest::mouseClick(on, Qt::LeftButton, {}, QPoint(6, on->height() / 2));
    box<QSpinBox>("WAPI_setup_port")->setValue(8090);
    type("WAPI_setup_categories", "tv=TV|movies=Movies");
    ASSERT_TRUE(d->ok());
    const TWebApiSettings& s = c->options().WebApi;
    EXPECT_TRUE(s.Enabled);
    EXPECT_EQ(s.Port, 8090);
    EXPECT_EQ(s.Categories, "tv=TV|movies=Movies");
    EXPECT_EQ(s.ApiKey.size(), 32u);
    EXPECT_NE(s.ApiKey, oldKey) << "a new key";
    const std::string file = test::readFile(dir / "data" / "misc" / "config.vex");
    EXPECT_EQ(file.find(s.ApiKey), std::string::npos) << "stored protected";
    // Enabled must be the first line after the section header for this exact text to be found.
    EXPECT_NE(file.find("[WebApi]\nEnabled=1"), std::string::npos) << file;
}
