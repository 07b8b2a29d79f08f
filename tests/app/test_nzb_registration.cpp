/*
 * Tests two things: registering .nzb files with the desktop, and judging version replies.
 * NzbRegistration takes a data folder, the folder that holds mimeapps.list, and the program path.
 * It writes a desktop entry, an SVG icon and a default-application line. isComplete checks all
 * three against the paused mode asked for, and apply(false, ...) removes them while keeping the
 * other associations. judgeVersionReply compares a reply body with kProgramVersion.
 */
#include <gtest/gtest.h>

#include "app/NzbRegistration.h"
#include "app/VersionCheck.h"
#include "support/TestSupport.h"

using namespace vexlo;

TEST(NzbRegistration, RegisterSwitchModeAndUnregister) {
    test::TempDir dir;
    test::writeFile(dir / "mimeapps.list", "[Default Applications]\ntext/plain=editor.desktop\n[Added Associations]\nx=y\n");
    NzbRegistration reg(dir / "data", dir.path(), "/opt/vexlo/vexlo");
    // Nothing has been written yet, so the registration is incomplete.
    EXPECT_FALSE(reg.isComplete(false));
    reg.apply(true, false);
    EXPECT_TRUE(reg.isComplete(false));
    // isComplete(true) asks for the paused variant, which the unpaused entry written by
    // apply(true, false) does not meet.
    EXPECT_FALSE(reg.isComplete(true));
    EXPECT_NE(test::readFile(reg.desktopFile()).find("Exec=\"/opt/vexlo/vexlo\" %f\n"), std::string::npos);
    // The entry names the program's icon, installed into the user's icon theme.
    EXPECT_NE(test::readFile(reg.desktopFile()).find("Icon=vexlo\n"), std::string::npos);
    EXPECT_EQ(test::readFile(reg.iconFile()).rfind("<svg", 0), 0u);
    std::string apps = test::readFile(reg.mimeAppsFile());
    EXPECT_NE(apps.find("text/plain=editor.desktop"), std::string::npos);
    // The nzb line is added inside the existing [Default Applications] section, directly after the
    // entry already there.
    EXPECT_NE(apps.find("[Default Applications]\ntext/plain=editor.desktop\napplication/x-nzb=vexlo.desktop\n"), std::string::npos);

    reg.apply(true, true);  // double click imports paused
    EXPECT_TRUE(reg.isComplete(true));
    EXPECT_NE(test::readFile(reg.desktopFile()).find(" /p:%f\n"), std::string::npos);
    // Switching mode must rewrite the existing application/x-nzb line rather than add a second
    // one.
    EXPECT_EQ(test::readFile(reg.mimeAppsFile()).find("application/x-nzb=vexlo.desktop\napplication/x-nzb"), std::string::npos);

    std::filesystem::remove(reg.iconFile());  // a missing icon makes the registration incomplete
    EXPECT_FALSE(reg.isComplete(true));
    reg.apply(true, true);
    EXPECT_TRUE(std::filesystem::exists(reg.iconFile()));

    // Unregistering deletes the entry and the icon and strips every x-nzb line, while the other
    // defaults stay.
    reg.apply(false, true);
    EXPECT_FALSE(std::filesystem::exists(reg.desktopFile()));
    EXPECT_FALSE(std::filesystem::exists(reg.iconFile()));
    EXPECT_EQ(test::readFile(reg.mimeAppsFile()).find("x-nzb"), std::string::npos);
    EXPECT_NE(test::readFile(reg.mimeAppsFile()).find("text/plain=editor.desktop"), std::string::npos);
}

TEST(VersionCheck, Replies) {
    struct Case { const char* body; VersionVerdict v; } cases[] = {
        {"1.0.0", VersionVerdict::Newer},  {"0.26.0\r\n", VersionVerdict::Newer}, {"0.25.1", VersionVerdict::Newer},
        {"0.25.0", VersionVerdict::Current}, {"0.9.99", VersionVerdict::Current}, {"", VersionVerdict::Unreadable},
        {"1.2", VersionVerdict::Unreadable}, {"a.b.c", VersionVerdict::Unreadable}, {"<html>", VersionVerdict::Unreadable},
    };
    // These verdicts only hold with kProgramVersion at 0.25.0 and parts compared as numbers:
    // 0.9.99 is Current because 9 < 25. A trailing CRLF is accepted, and anything that is not
    // three numeric parts is Unreadable.
    for (const auto& c : cases) EXPECT_EQ(judgeVersionReply(c.body, kProgramVersion), c.v) << c.body;
}
