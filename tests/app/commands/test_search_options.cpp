/*
 * Checks SearchOptions, which parses a search's arguments through a chain of option declarations,
 * each bound to a variable or a check. Also checks JsonWriter, which builds JSON objects field by
 * field and lists them as rows. A walk fills the bound variables and keeps the words that are not
 * options, in their order. It stops at the first complaint and leaves that message in error.
 */
#include <gtest/gtest.h>

#include "app/commands/JsonWriter.h"
#include "app/commands/SearchOptions.h"

namespace vexlo {
namespace {

struct Parsed {
    bool flag = false;
    std::string text;
    // The default that stays when --number is not given.
    int number = 7;
    std::vector<int> rows;
    SearchOptions::Walk walk;
};

Parsed parse(const std::vector<std::string>& args) {
    Parsed p;
    p.walk = SearchOptions()
                 .flag("--flag", p.flag)
                 .text("--text", p.text)
                 .number("--number", p.number, 1, 10)
                 .rows("--add", p.rows)
                 .value("--even",
                        [](const std::string& v) { return v.size() % 2 ? std::string("--even needs an even length") : std::string(); })
                 .walk(args);
    return p;
}

TEST(SearchOptions, WalksEveryKindOfOptionAndKeepsWordsInOrder) {
    // Row numbers may have spaces after commas and keep the order given.
    const Parsed p = parse({"big", "--flag", "--text", "--not-an-option", "cats", "--number", "10", "--add", "3, 1"});
    EXPECT_EQ(p.walk.error, "");
    EXPECT_TRUE(p.flag);
    EXPECT_EQ(p.text, "--not-an-option");  // a value is taken as it stands, even when it looks like an option
    EXPECT_EQ(p.number, 10);
    EXPECT_EQ(p.rows, (std::vector<int>{3, 1}));
    EXPECT_EQ(p.walk.words, (std::vector<std::string>{"big", "cats"}));
}

TEST(SearchOptions, FirstComplaintStopsTheWalk) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--text"}, "option --text needs a value"},
        {{"a", "--number"}, "option --number needs a value"},
        {{"--number", "0"}, "--number needs a number from 1 to 10"},
        {{"--number", "11"}, "--number needs a number from 1 to 10"},
        {{"--number", "x"}, "--number needs a number from 1 to 10"},
        {{"--add", "1,,2"}, "--add needs row numbers like 1,3,4"},
        {{"--add", "0"}, "--add needs row numbers like 1,3,4"},
        {{"--add", ""}, "--add needs row numbers like 1,3,4"},
        {{"--even", "abc", "--bogus"}, "--even needs an even length"},
        {{"--bogus", "--even", "abc"}, "unknown option --bogus"},
    };
    // The --even case shows the walk ending at its complaint before it reaches --bogus; the last
    // case shows the reverse.
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.walk.error, c.error) << c.args.front();
    }
}

TEST(JsonWriter, ObjectsKeepFieldOrderAndEscapeTexts) {
    const std::string o = JsonObject()
                              .field("name", std::string("a\"b\\c\n\xff"))
                              .field("size", static_cast<std::int64_t>(-5))
                              .flag("ok", true)
                              .raw("list", "[1,2]")
                              .text();
    EXPECT_EQ(o, "{\"name\":\"a\\\"b\\\\c\\u000a\xEF\xBF\xBD\",\"size\":-5,\"ok\":true,\"list\":[1,2]}");
    // Rows go one per line, each indented by a space, with a newline after the closing bracket; no
    // rows give [].
    EXPECT_EQ(jsonRows({}), "[]\n");
    EXPECT_EQ(jsonRows({"{}", "{\"a\":1}"}), "[\n {},\n {\"a\":1}\n]\n");
}

}  // namespace
}  // namespace vexlo
