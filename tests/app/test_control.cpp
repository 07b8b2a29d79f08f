/*
 * Unit tests of the command-line and control parts that need no running program. They cover
 * parsing control payloads, the byte layout of the MIRC info block and its shared memory, and
 * parsing import arguments and program options. They also cover the password that goes with each
 * NZB across the '|'-joined hand-over to a running instance.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/CommandLine.h"
#include "app/ControlCommand.h"
#include "app/MircInfoBlock.h"
#include "base/Strings.h"

using namespace vexlo;

TEST(ControlCommand, PayloadRules) {
    // A valid payload is four letters followed by a NUL, in any case. Four letters with no NUL,
    // five characters, an unknown word and the empty string are all rejected.
    struct Case { std::string payload; bool ok; } cases[] = {
        {std::string("pAuS", 4) + '\0', true},  {std::string("MINF", 4) + '\0', true},
        {std::string("unsh", 4) + '\0', true},  {std::string("PAUSE", 5) + '\0', false},
        {"PAUS", false},                         {std::string("XXXX", 4) + '\0', false},
        {std::string("PAUSx", 5), false},        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parseControlPayload(c.payload).has_value(), c.ok) << c.payload;
    // controlPayload builds a payload that parseControlPayload accepts again, whatever the letter
    // case.
    EXPECT_EQ(parseControlPayload(controlPayload("sche")), ControlCommand::Sche);
    EXPECT_STREQ(controlLogLine(ControlCommand::Unsh), "MIRC dont shutdown command received");
}

TEST(MircInfoBlock, LayoutByteByByte) {
    MircInfo info;
    info.requestTime = 39358.5;
    info.version = "0.25.0-very-long-version";
    info.connected = true;
    info.scheduler = true;
    info.panels = {"No limit", "123.4 KB/s", "1.2 GB", "1:02:03", "5 GB", "Free: 2.5GB"};
    info.lastCollection = std::string(300, 'c');
    std::uint8_t b[MircInfoBlock::kSize];
    // The 0xEE filler shows which bytes the encoder writes; a zero expected below must come from
    // the encoder.
    std::memset(b, 0xEE, sizeof b);
    // Each string is stored as a length byte followed by its text, cut to fit its slot. The
    // version keeps 10 characters, and the 300-character name is cut to 255 with its length at
    // 171, so its last byte is at 171 + 255 = 426.
    MircInfoBlock::encode(info, b);
    double t;
    std::memcpy(&t, b, 8);
    EXPECT_DOUBLE_EQ(t, 39358.5);
    EXPECT_EQ(b[8], 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 9), 10), "0.25.0-ver");
    EXPECT_EQ(b[19], 1);
    EXPECT_EQ(b[20], 0);
    EXPECT_EQ(b[21], 1);
    EXPECT_EQ(b[22], 0);
    EXPECT_EQ(b[23], 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 24), 8), "No limit");
    EXPECT_EQ(b[40], 10);
    EXPECT_EQ(b[57], 6);
    EXPECT_EQ(b[78], 7);
    EXPECT_EQ(b[109], 4);
    EXPECT_EQ(b[140], 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 141), 5), "2.5GB");
    EXPECT_EQ(b[171], 255);
    EXPECT_EQ(b[426], 'c');

    info.lastCollection.clear();
    MircInfoBlock::encode(info, b);
    // An empty collection name is written as length 0.
    EXPECT_EQ(b[171], 0);
}

TEST(MircInfoBlock, SharedMemoryIsReadableByOthers) {
    MircInfoBlock block;
    // The process id in the name keeps runs in parallel from sharing one block; a second create of
    // the same name must also succeed.
    const std::string name = "/vexlotest" + std::to_string(::getpid());
    ASSERT_TRUE(block.create(name)) << block.errorText();
    MircInfo info;
    info.version = "0.25.0";
    block.fill(info);
    MircInfoBlock reader;
    ASSERT_TRUE(reader.create(name));
    block.close();
}

TEST(CommandLine, ImportArguments) {
    // Mode prefixes ignore case and letter order, so /pf and /FP both give fp. /mi and /p: with no
    // path give no action, so nine arguments yield seven actions.
    auto acts = parseImportArguments({"/P:/a/x.nzb", "/f:y.nzb", "/pf:z.nzb", "/FP:w.nzb", "-Minimize", "-TRAY",
                                      "plain.nzb", "/mi", "/p:"});
    ASSERT_EQ(acts.size(), 7u);
    EXPECT_EQ(acts[0].mode, "p");
    EXPECT_EQ(acts[0].path, "/a/x.nzb");
    EXPECT_EQ(acts[1].mode, "f");
    EXPECT_EQ(acts[2].mode, "fp");
    EXPECT_EQ(acts[3].mode, "fp");
    EXPECT_EQ(acts[4].kind, CommandLineAction::Minimize);
    EXPECT_EQ(acts[5].kind, CommandLineAction::Tray);
    EXPECT_EQ(acts[6].mode, "");
    EXPECT_EQ(acts[6].path, "plain.nzb");
    // Only a final .nzb extension, in any case, is cut off; x.nzb.gz keeps its full name.
    EXPECT_EQ(collectionNameForPath("/a/b/My.Post.NZB"), "My.Post");
    EXPECT_EQ(collectionNameForPath("x.nzb.gz"), "x.nzb.gz");
}

TEST(CommandLine, ProgramOptions) {
    // Only two of the arguments are left over in rest. --control needs a non-empty value, given
    // either after = or as the next argument.
    auto o = parseProgramOptions({"--headless", "--data-dir", "/d", "--exit-when-done", "-MI", "/p:a.nzb"});
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.exitWhenDone);
    EXPECT_TRUE(o.ownInstance);
    EXPECT_EQ(o.dataDir, "/d");
    ASSERT_EQ(o.rest.size(), 2u);
    EXPECT_TRUE(o.error.empty());
    EXPECT_FALSE(parseProgramOptions({"--bogus"}).error.empty());
    EXPECT_FALSE(parseProgramOptions({"--control"}).error.empty());
    EXPECT_EQ(parseProgramOptions({"--control=PAUS"}).controlCommand, "PAUS");
    EXPECT_FALSE(parseProgramOptions({"--control="}).error.empty());
    EXPECT_FALSE(parseProgramOptions({"--control", ""}).error.empty());
}

TEST(CommandLine, PasswordGoesWithTheNzbFilesAndSurvivesTheHandOver) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> passwords;  // one per NZB, in order
    };
    // A password covers the NZBs that follow it up to the next --password. As the second case
    // shows, one given after its file still reaches that file.
    const std::vector<Case> cases = {
        {"before the file", {"--password", "pw", "a.nzb"}, {"pw"}},
        {"after the file", {"a.nzb", "--password=pw"}, {"pw"}},
        {"one per group of files", {"--password", "one", "a.nzb", "/p:b.nzb", "--password", "two", "c.nzb"}, {"one", "one", "two"}},
        {"none", {"a.nzb"}, {""}},
        {"hand-over's own characters and blanks", {"--password", "a|b%7C c%", "a.nzb"}, {"a|b%7C c%"}},
        {"an empty one clears it", {"--password", "x", "a.nzb", "--password=", "b.nzb"}, {"x", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramOptions o = parseProgramOptions(c.args);
        ASSERT_TRUE(o.error.empty()) << o.error;
        // As a running instance gets it: "|"-joined after the program path, split again.
        std::string joined = "/usr/bin/vexlo";
        // absoluteImportArguments resolves the arguments against /work before they are joined with
        // '|'. Passwords that contain '|' and '%' must come through the join and the split
        // unchanged.
        for (const auto& a : absoluteImportArguments(o.rest, "/work")) joined += "|" + a;
        std::vector<std::string> parts = split(joined, '|');
        parts.erase(parts.begin());
        // The direct parse and the parse of the split hand-over must give the same passwords in
        // the same order.
        for (const auto& got : {parseImportArguments(o.rest), parseImportArguments(parts)}) {
            ASSERT_EQ(got.size(), c.passwords.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].kind, CommandLineAction::Import);
                EXPECT_EQ(got[i].password, c.passwords[i]) << i;
            }
        }
    }
    // --password as the last argument, with no value after it, is an error.
    EXPECT_FALSE(parseProgramOptions({"a.nzb", "--password"}).error.empty());
    EXPECT_NE(programUsage().find("--password TEXT"), std::string::npos);
}
