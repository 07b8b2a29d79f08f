/*
 * Tests StatusFile. build renders the status panels and the connection state as a fixed XML
 * document with CRLF line ends. parseConnect reads the first connect element, accepting only
 * lowercase true or false. A StatusFile object writes, reads back and removes that document in a
 * folder. The free-space panel formatting is checked as well.
 */
#include <gtest/gtest.h>

#include "app/StatusFile.h"
#include "support/TestSupport.h"

using namespace vexlo;

TEST(StatusFile, DocumentLayout) {
    StatusPanels p{"No limit", "1.5 MB/s", "700 MB", "0:07:47", "1 GB", "Free: 12.5GB"};
    const std::string expected =
        "<?xml version = \"1.0\" encoding = \"utf-8\"?>\r\n"
        "<vexlo>\r\n"
        "  <title>vexlo status</title>\r\n"
        "  <description>Stats from vexlo</description>\r\n"
        "  <limit>No limit</limit>\r\n"
        "  <CurrentSpeed>1.5 MB/s</CurrentSpeed>\r\n"
        "  <QueueSize>700 MB</QueueSize>\r\n"
        "  <ETA>0:07:47</ETA>\r\n"
        "  <FreeSpace>12.5GB</FreeSpace>\r\n"
        "  <connect>true</connect>\r\n"
        "</vexlo>\r\n";
    // The fifth panel does not appear in the document, and FreeSpace holds the last panel without
    // its Free: prefix.
    EXPECT_EQ(StatusFile::build(p, true), expected);
    EXPECT_NE(StatusFile::build(p, false).find("  <connect>false</connect>\r\n"), std::string::npos);
}

TEST(StatusFile, ConnectCommandValues) {
    struct Case { const char* text; std::optional<bool> want; } cases[] = {
        {"<connect>true</connect>", true},
        {"x<connect>false</connect><connect>true</connect>", false},
        {"<connect>TRUE</connect>", std::nullopt},
        {"<connect>maybe</connect>", std::nullopt},
        {"<vexlo></vexlo>", std::nullopt},
        {"", std::nullopt},
    };
    // With two connect elements the first one decides. Any other case, a wrong value or a missing
    // element gives nullopt.
    for (const auto& c : cases) EXPECT_EQ(StatusFile::parseConnect(c.text), c.want) << c.text;
}

TEST(StatusFile, WriteReadAndRemove) {
    test::TempDir dir;
    StatusFile f(dir.path());
    EXPECT_EQ(f.readCommand(), std::nullopt);
    ASSERT_TRUE(f.write({}, true));
    EXPECT_EQ(f.readCommand(), true);
    // Replacing the first true with false stands for an outside edit of the connect command.
    test::writeFile(f.path(), test::readFile(f.path()).replace(test::readFile(f.path()).find("true"), 4, "false"));
    EXPECT_EQ(f.readCommand(), false);
    f.remove();
    EXPECT_FALSE(std::filesystem::exists(f.path()));
}

TEST(StatusPanels, FreeSpaceText) {
    // The argument is divided by 1024: 12800 gives 12.5, 1024 prints as a whole 1, and 1234 gives
    // about 1.205, shown as 1.21.
    EXPECT_EQ(formatFreeSpacePanel(12800), "Free: 12.5GB");
    EXPECT_EQ(formatFreeSpacePanel(1024), "Free: 1GB");
    EXPECT_EQ(formatFreeSpacePanel(1234), "Free: 1.21GB");
    EXPECT_EQ(stripFreePrefix("Free: 1GB"), "1GB");
}
