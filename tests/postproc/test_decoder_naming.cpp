/*
 * Table-driven checks of the naming helpers used when decoded output is written. outputFileName
 * reduces a header or subject to one plain file name, unusedName finds a free name by appending x,
 * and applyCaseOptions picks the case of the final name from the options and whether the file is
 * broken.
 */
#include <gtest/gtest.h>

#include "postproc/DecoderNaming.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;
using vexlo::test::writeFile;

TEST(DecoderNaming, OutputFileNameIsOnePlainName) {
    // Each row is a raw input and the expected name. The last row shows the 240-character cut
    // comes before trimming: 239 n plus "  .x" is cut to 239 n and one space, and that trailing
    // space is then dropped.
    const std::pair<std::string, std::string> rows[] = {
        {"a:b", "ab"},
        {"  movie.mkv  ", "movie.mkv"},
        {"../../x.bin", "....x.bin"},
        {"/etc/passwd", "etcpasswd"},
        {"dir\\file.bin", "dirfile.bin"},
        {"..", ""},
        {".", ""},
        {"name...", "name"},
        {std::string("a\x01\x1f\xff" "b", 5), "ab"},
        {std::string(300, 'n'), std::string(240, 'n')},
        {std::string(239, 'n') + "  .x", std::string(239, 'n')},
    };
    for (const auto& [raw, want] : rows) EXPECT_EQ(outputFileName(raw), want) << raw;
}

TEST(DecoderNaming, UnusedNameAppendsX) {
    TempDir dir;
    EXPECT_EQ(unusedName(dir.path(), "a.rar"), "a.rar");
    writeFile(dir / "a.rar", "");
    writeFile(dir / "a.rarx", "");
    EXPECT_EQ(unusedName(dir.path(), "a.rar"), "a.rarxx");
    writeFile(dir / "ab.txt", "");
    // With an extension argument the check is made on ab.txt, but the result is the bare stem with
    // x, so the caller adds the extension.
    EXPECT_EQ(unusedName(dir.path(), "ab", ".txt"), "abx");
}

TEST(DecoderNaming, CaseOptions) {
    struct Row {
        bool upper, lower, broken;
        const char* want;
        bool applied;
    };
    const Row rows[] = {
        {true, true, true, "FILE.RAR", true},  {true, true, false, "file.rar", true},
        {true, false, false, "File.Rar", false}, {false, true, true, "File.Rar", false},
        {false, false, true, "File.Rar", false},
    };
    for (const Row& r : rows) {
        DecoderOptions o;
        o.Uppercasebrokenfile = r.upper;
        o.LowercaseOKfile = r.lower;
        // This starts opposite to the expected value, so each row proves applyCaseOptions writes
        // the flag either way.
        bool applied = !r.applied;
        EXPECT_EQ(applyCaseOptions("File.Rar", r.broken, o, applied), r.want);
        EXPECT_EQ(applied, r.applied);
    }
}
