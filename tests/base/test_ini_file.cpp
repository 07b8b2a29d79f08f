/*
 * Checks IniFile parsing, lookup, writing, erasing, saving and loading. Section and key names
 * match ignoring case. Lines before any section and malformed lines are skipped, the first value
 * of a key wins, a repeated section header continues the earlier section, and values are trimmed.
 * Writes keep sections and keys in the order they were first written. text() separates sections
 * with a blank line, and parsing that text reproduces it. save writes through a ".tmp" file with
 * the requested mode and leaves the old file untouched when it fails.
 */
#include "base/IniFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/stat.h>

#include "support/TestSupport.h"

using namespace vexlo;

TEST(IniFile, ParsesSectionsKeysAndSkipsBadLines) {
    IniFile ini;
    ini.parse(
        "orphan=before any section\r\n"
        "; a comment\r\n"
        "\r\n"
        "[First]\r\n"
        "Alpha=1\r\n"
        "  Beta  =two words \r\n"
        "no equals sign here\r\n"
        "=no key\r\n"
        "[Broken\r\n"
        "Lost=1\r\n"
        "[ Second ]\n"
        "Gamma=a=b\n"
        "[first]\n"
        "alpha=ignored, first value wins\n"
        "Delta=3");  // no final line end

    // "[Broken" has no closing bracket, so it opens no section and the following Lost line is
    // dropped; "[ Second ]" is trimmed to Second.
    ASSERT_EQ(ini.sections().size(), 2u);
    EXPECT_EQ(ini.sections()[0].name, "First");
    EXPECT_EQ(ini.sections()[1].name, "Second");
    EXPECT_FALSE(ini.hasKey("Broken", "Lost"));
    EXPECT_FALSE(ini.hasSection("Broken"));
    EXPECT_EQ(ini.readString("FIRST", "ALPHA", "x"), "1");
    EXPECT_EQ(ini.readString("first", "beta", "x"), "two words");  // blanks around the value dropped
    // Only the first '=' splits key from value.
    EXPECT_EQ(ini.readString("second", "gamma", "x"), "a=b");
    EXPECT_EQ(ini.readString("First", "Delta", "x"), "3");  // repeated section continues the first
    EXPECT_EQ(ini.readString("First", "Missing", "dflt"), "dflt");
    // The orphan line came before any section, so no section holds it.
    EXPECT_FALSE(ini.value("", "orphan").has_value());
}

TEST(IniFile, NumbersAndBooleansFallBackToDefault) {
    IniFile ini;
    ini.parse("[S]\nA=42\nB= -7 \nC=12abc\nD=\nE=99999999999\nT=2\nF=0\nX=yes\n");
    struct Case {
        const char* key;
        int def;
        int want;
    } cases[] = {{"A", 5, 42}, {"B", 5, -7}, {"C", 5, 5}, {"D", 5, 5}, {"E", 5, 5}, {"Nope", 5, 5}};
    for (const auto& c : cases) EXPECT_EQ(ini.readInt("S", c.key, c.def), c.want) << c.key;
    // 2 reads as true and 0 as false; a non-number such as yes gives the default.
    EXPECT_TRUE(ini.readBool("S", "T", false));
    EXPECT_FALSE(ini.readBool("S", "F", true));
    EXPECT_TRUE(ini.readBool("S", "X", true));   // invalid -> default
    EXPECT_FALSE(ini.readBool("S", "X", false));
}

TEST(IniFile, WritesInFirstWritingOrderAndReplacesValues) {
    IniFile ini;
    ini.writeString("B", "k1", "v1");
    ini.writeInt("A", "n", -3);
    ini.writeBool("B", "flag", true);
    ini.writeString("b", "K1", "v2");  // same key, other case: replaced in place
    ini.writeString("A", "multi", "line1\r\nline2");
    // CR LF inside a value becomes two spaces, true is written as 1, and a blank line separates
    // sections but does not follow the last one.
    EXPECT_EQ(ini.text(), "[B]\nk1=v2\nflag=1\n\n[A]\nn=-3\nmulti=line1  line2\n");

    IniFile back;
    back.parse(ini.text());
    EXPECT_EQ(back.text(), ini.text());
}

TEST(IniFile, EraseKeepsLookupsRight) {
    IniFile ini;
    ini.parse("[A]\nx=1\ny=2\nz=3\n[B]\nq=4\n");
    ini.eraseKey("a", "X");
    EXPECT_FALSE(ini.hasKey("A", "x"));
    EXPECT_EQ(ini.readString("A", "z", ""), "3");
    ini.eraseSection("A");
    EXPECT_FALSE(ini.hasSection("A"));
    EXPECT_EQ(ini.readString("B", "q", ""), "4");
    ini.writeString("A", "x", "new");
    // After section A is erased, writing to A recreates it after B.
    EXPECT_EQ(ini.text(), "[B]\nq=4\n\n[A]\nx=new\n");
}

TEST(IniFile, SaveIsAtomicWithModeAndLoadRoundTrips) {
    test::TempDir dir;
    const auto path = dir / "s.ini";
    IniFile ini;
    // High bytes and control characters must survive the save and load unchanged.
    ini.writeString("Sec", "Key", "\xE4\xF6 \x01 bytes");
    ASSERT_TRUE(ini.save(path, 0600));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(dir / "s.ini.tmp"));

    IniFile back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.readString("sec", "key", ""), "\xE4\xF6 \x01 bytes");

    // A save that cannot complete leaves the old file as it was.
    std::filesystem::create_directory(dir / "s.ini.tmp");
    IniFile other;
    other.writeString("Other", "K", "V");
    // A directory at the temporary path makes the save fail before the target is touched.
    EXPECT_FALSE(other.save(path));
    EXPECT_EQ(test::readFile(path), ini.text());

    IniFile missing;
    EXPECT_FALSE(missing.load(dir / "absent.ini"));
    // A failed load leaves the object empty.
    EXPECT_TRUE(missing.empty());
}

TEST(IniFile, RandomTextParsesAndRewritesStably) {
    const char alphabet[] = {'[', ']', '=', ';', '\n', '\r', ' ', 'a', 'B', '\0', '\xff', '\t'};
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed yields 15-bit values, so every run sees
    // the same 2000 documents.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 2000; ++round) {
        std::string doc;
        const int len = static_cast<int>(next() % 80);
        for (int i = 0; i < len; ++i) doc += alphabet[next() % sizeof alphabet];
        IniFile first;
        first.parse(doc);
        IniFile second;
        second.parse(first.text());
        // After one parse, the rendered text must be stable under a second parse and render.
        EXPECT_EQ(second.text(), first.text()) << "round " << round;
    }
}
