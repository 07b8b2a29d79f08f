/*
 * Unit tests for the queue's standalone helpers: key hashing, part-counter parsing in subjects,
 * file-name cleaning, size and age formatting, file classification against options, identity
 * strings, and deriving names and folders. Most tests are tables of inputs with expected outputs,
 * and SCOPED_TRACE tags each failure with the input that caused it. ParsePartCount and
 * CleanFileName are also checked on every short string over a chosen alphabet. ParsePartCount is
 * compared with a regex-based reference, and CleanFileName with a direct restatement of its rules.
 * everyString drives both exhaustive checks by depth-first enumeration.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <regex>

#include "config/Options.h"
#include "queue/ClassifyFile.h"
#include "queue/Identity.h"
#include "queue/MakeKey.h"
#include "queue/NzbNaming.h"
#include "queue/ParsePartCount.h"
#include "queue/QueueText.h"

using namespace vexlo;

// Blanks and double quotes are dropped before hashing, so "a b\"c\" " keys the same as "abc", and
// the empty string keys to 0. The fileKey lines expect the name to be lowercased, its blanks
// dropped and the segment count appended as decimal text, so different counts give different keys.
TEST(MakeKey, CrcWithoutInversionIgnoringBlanksAndQuotes) {
    EXPECT_EQ(MakeKey("abc"), 0xCA6598D0u);
    EXPECT_EQ(MakeKey("a b\"c\" "), 0xCA6598D0u);
    EXPECT_EQ(MakeKey(""), 0u);
    EXPECT_EQ(MakeKey("myfile.rar10"), 0xCBBE5841u);
    EXPECT_EQ(fileKey("My File.RAR", 10), 0xCBBE5841u);
    EXPECT_NE(fileKey("myfile.rar", 1), fileKey("myfile.rar", 10));
}

// Only the last "(digits/digits)" counts, and only when total is at least 1 and not below part;
// otherwise the result is 1/1 with the subject untouched. A counter at the start or after a blank
// is cut together with that blank. A counter glued to a word, as in "bar(3/10)", sets part and
// total but leaves the text alone. A part of 0 becomes " (0part)" with 1/1. The two big rows
// expect 2147483647 to be accepted and larger totals to be rejected.
TEST(ParsePartCount, Cases) {
    struct Case {
        const char* subject;
        std::int64_t part, total;
        const char* rewritten;
    } cases[] = {
        {"foo bar (3/10)", 3, 10, "foo bar"},
        {"foo bar(3/10)", 3, 10, "foo bar(3/10)"},
        {"foo (0/5)", 1, 1, "foo (0part)"},
        {"foo (7/5)", 1, 1, "foo (7/5)"},
        {"foo (1/0)", 1, 1, "foo (1/0)"},
        {"a (1/2) b (1/3)", 1, 3, "a (1/2) b"},
        {"(2/4) name", 2, 4, " name"},
        {"x (3/10) tail", 3, 10, "x tail"},
        {"x ((3/10))", 3, 10, "x ((3/10))"},
        {"no counter", 1, 1, "no counter"},
        {"bad (a/10) (2/3x)", 1, 1, "bad (a/10) (2/3x)"},
        {"huge (1/99999999999)", 1, 1, "huge (1/99999999999)"},
        {"big (1/2147483647)", 1, 2147483647, "big"},
        {"later (1/5) x (2/)", 1, 5, "later x (2/)"},
        {"", 1, 1, ""},
        {")))((((", 1, 1, ")))(((("},
    };
    // A failing row is otherwise hard to tell apart, so the trace carries its subject.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        const PartCount r = ParsePartCount(c.subject);
        EXPECT_EQ(r.part, c.part);
        EXPECT_EQ(r.total, c.total);
        EXPECT_EQ(r.subject, c.rewritten);
    }
}

TEST(ParsePartCount, LongSubjectIsLinear) {
    // The subject is 1,048,576 characters alternating '1' and ')' with no '(', so no counter can
    // start anywhere, and it must come back whole with total 1.
    std::string s(1 << 20, '1');
    for (std::size_t i = 1; i < s.size(); i += 2) s[i] = ')';
    const PartCount r = ParsePartCount(s);
    EXPECT_EQ(r.total, 1);
    EXPECT_EQ(r.subject.size(), s.size());
}

TEST(CleanFileName, Cases) {
    // Blanks are trimmed first, then control bytes and the forbidden characters are dropped, then
    // trailing dots go. "  a:b*c?.. " trims to "a:b*c?..", drops to "abc.." and ends as "abc".
    EXPECT_EQ(CleanFileName("  a:b*c?.. "), "abc");
    EXPECT_EQ(CleanFileName("x\x01y\xffz"), "xyz");
    EXPECT_EQ(CleanFileName("name..."), "name");
    EXPECT_EQ(CleanFileName("a|b<c>d\"e/f\\g"), "abcdefg");
    EXPECT_EQ(CleanFileName("..."), "");
    // Bytes of 128 and above other than 0xFF are kept, so UTF-8 names survive unchanged.
    EXPECT_EQ(CleanFileName("K\xc3\xa4se.nzb"), "K\xc3\xa4se.nzb");
}

namespace {

// Calls fn with every string of length 0..maxLen over the alphabet.
void everyString(const std::string& alphabet, std::size_t maxLen, const std::function<void(const std::string&)>& fn) {
    std::string s;
    // extend reports the current string, stops at maxLen, and otherwise appends each alphabet
    // character in turn, recurses, then removes it. Each string is visited exactly once, which
    // gives 1 + k + k^2 + ... + k^maxLen calls for an alphabet of k characters.
    std::function<void()> extend = [&] {
        fn(s);
        if (s.size() == maxLen) return;
        for (char c : alphabet) {
            s.push_back(c);
            extend();
            s.pop_back();
        }
    };
    extend();
}

// The counter rules over the last regular-expression match of "(" digits "/" digits ")".
PartCount partCountReference(const std::string& subject) {
    static const std::regex counter(R"(\((\d+)/(\d+)\))");
    PartCount r;
    r.subject = subject;
    std::smatch last;
    bool found = false;
    // Walking every match to the end keeps only the last one, matching the rule that a later
    // counter wins.
    for (auto it = std::sregex_iterator(subject.begin(), subject.end(), counter); it != std::sregex_iterator(); ++it) {
        last = *it;
        found = true;
    }
    if (!found) return r;
    std::int64_t part = std::stoll(last[1].str()), total = std::stoll(last[2].str());
    // A total of zero or a part above the total rejects the counter; r still holds the input with
    // the default part and total.
    if (total < 1 || total < part) return r;
    // The replacement text is chosen before part is overwritten, because the zero test reads the
    // original part.
    std::string replacement = part == 0 ? " (0part)" : "";
    if (part == 0) part = total = 1;
    r.part = part;
    r.total = total;
    // Cutting the text: at the start there is nothing before the counter to remove. After a blank,
    // the blank goes as well. In any other case r.subject stays the input, although part and total
    // are already set.
    const auto open = static_cast<std::size_t>(last.position(0));
    const std::string after = subject.substr(open + static_cast<std::size_t>(last.length(0)));
    if (open == 0) r.subject = replacement + after;
    else if (subject[open - 1] == ' ') r.subject = subject.substr(0, open - 1) + replacement + after;
    return r;
}

}  // namespace

// Every subject of up to 6 characters over the characters that matter.
TEST(ParsePartCount, ExhaustiveAgainstAReference) {
    std::size_t checked = 0;
    // The alphabet has 8 characters, so lengths 0 to 6 give 1+8+64+512+4096+32768+262144 = 299,593
    // subjects. Numbers stay at most four digits long, so stoll in the reference cannot overflow.
    everyString("()/012 x", 6, [&](const std::string& s) {
        const PartCount got = ParsePartCount(s), want = partCountReference(s);
        ++checked;
        if (got.part != want.part || got.total != want.total || got.subject != want.subject)
            ADD_FAILURE() << "'" << s << "': got " << got.part << "/" << got.total << " '" << got.subject << "', want "
                          << want.part << "/" << want.total << " '" << want.subject << "'";
    });
    // A bound just under 299,593 shows that the enumeration really reached depth 6.
    EXPECT_GT(checked, 290000u);
}

// Every name of up to 4 characters over blanks, dots, control and forbidden characters.
TEST(CleanFileName, ExhaustiveAgainstTheRules) {
    // 0xFF is appended separately so that it joins the nine punctuation characters in the
    // forbidden set.
    const std::string forbidden = std::string("\"*/:<>?\\|") + '\xff';
    std::size_t checked = 0;
    // There are 13 characters: blank, dot, a letter, three control bytes, 0xFF, five forbidden
    // marks and the UTF-8 lead byte 0xC3.
    everyString(std::string(" .a\x01\x1f\t\xff\"*:\\|\xc3"), 4, [&](const std::string& s) {
        std::string want = s;
        const auto first = want.find_first_not_of(' ');
        // An all-blank name trims to empty. Trimming runs before dropping, so a blank next to a
        // dropped edge byte survives: "\x01 a" yields " a".
        want = first == std::string::npos ? "" : want.substr(first, want.find_last_not_of(' ') - first + 1);
        std::string kept;
        for (char c : want)
            if (static_cast<unsigned char>(c) >= 32 && forbidden.find(c) == std::string::npos) kept += c;
        while (!kept.empty() && kept.back() == '.') kept.pop_back();
        const std::string got = CleanFileName(s);
        ++checked;
        if (got != kept) ADD_FAILURE() << "'" << s << "': got '" << got << "', want '" << kept << "'";
    });
    // 13 characters over lengths 0 to 4 make 30,941 names, and every one must be checked.
    EXPECT_EQ(checked, 1u + 13 + 13 * 13 + 13 * 13 * 13 + 13 * 13 * 13 * 13);
}

TEST(FormatSize, Cases) {
    // Bytes are shown as KB by dividing by 1024 and rounding, so 1023 gives "1 KB" and 1536 with
    // one decimal gives "1.5 KB". Thousands take commas and a negative size keeps its sign. The MB
    // rows divide by 1024^2, so 5 * 524288 = 2,621,440 bytes is "2.50 MB".
    EXPECT_EQ(FormatSize(0, 0), "0 KB");
    EXPECT_EQ(FormatSize(1023, 0), "1 KB");
    EXPECT_EQ(FormatSize(1234 * 1024LL, 0), "1,234 KB");
    EXPECT_EQ(FormatSize(1234567 * 1024LL, 0), "1,234,567 KB");
    EXPECT_EQ(FormatSize(1536, 1), "1.5 KB");
    EXPECT_EQ(FormatSize(-2048, 0), "-2 KB");
    EXPECT_EQ(FormatSizeMB(5 * 524288LL, 2), "2.50 MB");
    EXPECT_EQ(FormatSizeGB(3LL << 30, 1), "3.0 GB");
    EXPECT_EQ(FormatSizeTB(1LL << 40, 0), "1 TB");
    EXPECT_EQ(FormatSizeMB(1048576LL * 1000, 2), "1,000.00 MB");
}

TEST(FormatAge, Cases) {
    // TDateTime counts days, so m minutes is m/1440. Under an hour, whole minutes are truncated
    // (59.9 gives "59m"). Under a day, hours show one decimal (210 minutes gives "3.5h"). From 24
    // hours on, days show one decimal (293 hours = 12.208 days gives "12.2d"). A date ten days
    // ahead also gives "10.0d".
    const TDateTime now = 45000.5;
    auto minutes = [&](double m) { return now - m / 1440.0; };
    EXPECT_EQ(FormatAge(minutes(0), now), "0m");
    EXPECT_EQ(FormatAge(minutes(45), now), "45m");
    EXPECT_EQ(FormatAge(minutes(59.9), now), "59m");
    EXPECT_EQ(FormatAge(minutes(60), now), "1.0h");
    EXPECT_EQ(FormatAge(minutes(210), now), "3.5h");
    EXPECT_EQ(FormatAge(minutes(24 * 60), now), "1.0d");
    EXPECT_EQ(FormatAge(minutes(293 * 60), now), "12.2d");
    EXPECT_EQ(FormatAge(now + 10, now), "10.0d");
}

TEST(FormatAge, AbsurdDatesFromDamagedFiles) {
    const TDateTime now = 45000.5;
    // Infinities, NaN and out-of-range values must still print as a day count that starts with a
    // digit, never a sign or a word.
    for (double date : {1e300, -1e300, 2e85, std::numeric_limits<double>::infinity(), std::nan("")}) {
        const std::string text = FormatAge(date, now);
        ASSERT_FALSE(text.empty()) << date;
        EXPECT_TRUE(text[0] >= '0' && text[0] <= '9') << date << " gives " << text;
        EXPECT_EQ(text.back(), 'd') << date << " gives " << text;
    }
}

// Each row starts status at 1 and gives the status and move-ahead result that ClassifyFile must
// produce. Rows with an empty setter show what default TOptions do. "x.nfox" and "x.nzbs" don't
// match the shorter extensions, while "x.nzb yenc" does. The last sfv row shows a .sfv name with a
// .par2 text still moving ahead when moving small par2 files is off.
TEST(ClassifyFile, Rules) {
    struct Case {
        const char* subject;
        void (*set)(TOptions&);
        std::uint8_t status;
        bool moveAhead;
    } cases[] = {
        {"\"x.vol01+02.par2\"", [](TOptions&) {}, 2, false},
        {"\"x.vol01+02.par2\"", [](TOptions& o) { o.PausePar2RecoveryFiles = false; }, 1, false},
        {"\"x.par2\" yenc", [](TOptions&) {}, 1, true},
        {"\"x.par2\" yenc", [](TOptions& o) { o.PauseSmallPar2File = true; o.MoveSmallPar2FileAhead = false; }, 2, false},
        {"x.nfo", [](TOptions& o) { o.PauseNFOFiles = true; }, 2, false},
        {"\"x.nfo\"", [](TOptions& o) { o.MoveNFOFileAhead = true; }, 1, true},
        {"x.nfox", [](TOptions& o) { o.PauseNFOFiles = true; o.MoveNFOFileAhead = true; }, 1, false},
        {"x.nzb yenc", [](TOptions&) {}, 2, false},
        {"x.nzbs", [](TOptions&) {}, 1, false},
        {"sample.avi", [](TOptions&) {}, 2, false},
        {"sample.avi", [](TOptions& o) { o.PauseSampleFiles = false; }, 1, false},
        {"sample.par2", [](TOptions& o) { o.PauseSamplePar2 = true; o.MoveSmallPar2FileAhead = false; }, 2, false},
        {"x.sfv", [](TOptions& o) { o.MoveSFVFileAhead = true; }, 1, true},
        {"x.sfv\" \"x.par2", [](TOptions& o) { o.MoveSFVFileAhead = true; o.MoveSmallPar2FileAhead = false; }, 1, true},
        {"movie.mkv", [](TOptions&) {}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        TOptions o;
        c.set(o);
        std::uint8_t status = 1;
        EXPECT_EQ(ClassifyFile(c.subject, status, o), c.moveAhead);
        EXPECT_EQ(status, c.status);
    }
}

TEST(Identity, Md5OfIndexSecondsAndText) {
    // A fixed 32-character lowercase hex string is expected for this index, seconds and text. The
    // two-argument form is only checked for the same shape.
    EXPECT_EQ(makeIdentity(3, 1700000000, "/tmp/a.nzb"), "6c2f9b74ea9cbfd89fefe92217bab38a");
    const std::string id = makeIdentity(0, "x");
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// With NewzbinMsgIdDelete on, a leading "msgid_" (lower or upper case) followed by digits and "_",
// or a leading digit run followed by "_", is removed. A non-digit in the run, or an empty run,
// leaves the name as is. UnderscoreReplace then turns the remaining underscores into blanks.
TEST(Newzbinunderscore, Cases) {
    struct Case {
        const char* in;
        bool del, repl;
        const char* out;
    } cases[] = {
        {"msgid_123_My_Post", true, false, "My_Post"},
        {"MSGID_123_My_Post", true, true, "My Post"},
        {"msgid_12a_My_Post", true, false, "msgid_12a_My_Post"},
        {"msgid__x", true, false, "msgid__x"},
        {"4711_My_Post", true, false, "My_Post"},
        {"_x", true, false, "_x"},
        {"4711_My_Post", false, true, "4711 My Post"},
        {"plain", true, true, "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        TOptions o;
        o.NewzbinMsgIdDelete = c.del;
        o.UnderscoreReplace = c.repl;
        EXPECT_EQ(Newzbinunderscore(c.in, o), c.out);
    }
}

TEST(NzbNaming, FoldersAndNames) {
    TOptions o;
    o.DownloadDir = "/dl/";
    o.BasedOnNZBName = true;
    // With BasedOnNZBName on, the download folder is DownloadDir plus the cleaned name, so the
    // colon in "My: Post" is dropped; with it off, the folder is DownloadDir alone. The unrar
    // folder follows the download folder unless UnrarToDifferentDir is on. In that case it is
    // UnrarDifferentDir, with the name added as a subfolder only when CreateDirNZBName is on.
    auto f = collectionFolders("My: Post", o);
    EXPECT_EQ(f.download, "/dl/My Post");
    EXPECT_EQ(f.unrar, "/dl/My Post");
    o.UnrarToDifferentDir = true;
    o.UnrarDifferentDir = "/ex";
    o.CreateDirNZBName = false;
    EXPECT_EQ(collectionFolders("x", o).unrar, "/ex");
    o.CreateDirNZBName = true;
    EXPECT_EQ(collectionFolders("x", o).unrar, "/ex/x");
    o.BasedOnNZBName = false;
    EXPECT_EQ(collectionFolders("x", o).download, "/dl/");

    // The folder part is dropped and ".NZB" is removed in any letter case. Other extensions stay
    // unless the second argument is true, and with the fourth argument true the trailing dot
    // stays.
    EXPECT_EQ(collectionNameFromFile("/a/b/Some.Post.NZB", false, o), "Some.Post");
    EXPECT_EQ(collectionNameFromFile("/a/b/Some.Post.txt", false, o), "Some.Post.txt");
    EXPECT_EQ(collectionNameFromFile("/a/b/Some.Post.txt", true, o), "Some.Post");
    EXPECT_EQ(collectionNameFromFile("/a/b/post.nzb", true, o, true), "post.");
    o.UnderscoreReplace = true;
    // Both cleaning and underscore replacement apply, so "post_x:y" becomes "post xy".
    const auto t = requestTextsForFile("/a/post_x:y.nzb", true, o);
    EXPECT_EQ(t.name, "post xy");
}
