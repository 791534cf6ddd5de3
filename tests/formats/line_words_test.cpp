// The one tokenizer and quoting of the line formats. The expected words are
// what the block format's and the scripts' own tokenizers made of each line
// before they became this one, so every line that read then reads the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/line_words.h"

namespace vx::lines {
namespace {

using List = std::vector<std::string>;

struct LineCase {
    const char* line;
    List raw;    // the words as written (the block format)
    List words;  // their text (workbooks and scripts)
    const char* statement;
};

// Blanks, comments, tabs and CRLF.
const LineCase kBlankCases[] = {
    {"", {}, {}, ""},
    {"   ", {}, {}, ""},
    {"\t", {}, {}, ""},
    {"\r", {}, {}, ""},
    {"a", {"a"}, {"a"}, "a"},
    {"a  b", {"a", "b"}, {"a", "b"}, "a  b"},
    {"a\tb", {"a", "b"}, {"a", "b"}, "a\tb"},
    {"a b\r", {"a", "b"}, {"a", "b"}, "a b"},
    {"a\r b", {"a", "b"}, {"a", "b"}, "a\r b"},
    {"a b  \t \r", {"a", "b"}, {"a", "b"}, "a b"},
    {"# comment", {}, {}, ""},
    {"#a b", {}, {}, ""},
    {"a # comment", {"a"}, {"a"}, "a"},
    {"a #comment", {"a"}, {"a"}, "a"},
    {"a# b", {"a#", "b"}, {"a#", "b"}, "a# b"},
    {"a#b c", {"a#b", "c"}, {"a#b", "c"}, "a#b c"},
    {"a\\nb", {"a\\nb"}, {"a\\nb"}, "a\\nb"},  // a backslash outside quotes is itself
    {"\xC4RGER \"\xE4rger\"", {"\xC4RGER", "\"\xE4rger\""}, {"\xC4RGER", "\xE4rger"}, "\xC4RGER \"\xE4rger\""},
    // The transcripts used to echo these as " a b", "a\t# comment" and "\"a":
    // the statement now leaves out all of the comment and the blanks around.
    {" a b ", {"a", "b"}, {"a", "b"}, "a b"},
    {"a\t# comment", {"a"}, {"a"}, "a"},
    {"\"a # b\" c # end", {"\"a # b\"", "c"}, {"a # b", "c"}, "\"a # b\" c"},
};

// Quotes: where they may stand, empty words, parts of words.
const LineCase kQuoteCases[] = {
    {"\"a#b\" c", {"\"a#b\"", "c"}, {"a#b", "c"}, "\"a#b\" c"},
    {"a \"#\"", {"a", "\"#\""}, {"a", "#"}, "a \"#\""},
    {"\"a b\" # c", {"\"a b\""}, {"a b"}, "\"a b\""},
    {"open \"My File.wbk\"", {"open", "\"My File.wbk\""}, {"open", "My File.wbk"}, "open \"My File.wbk\""},
    {"\"\"", {"\"\""}, {""}, "\"\""},
    {"a \"\" b", {"a", "\"\"", "b"}, {"a", "", "b"}, "a \"\" b"},
    {"\"\"\"\"", {"\"\"\"\""}, {""}, "\"\"\"\""},
    {"\"a\"b", {"\"a\"b"}, {"ab"}, "\"a\"b"},
    {"a\"b c\"d", {"a\"b c\"d"}, {"ab cd"}, "a\"b c\"d"},
    {"\"a\"\"b\"", {"\"a\"\"b\""}, {"ab"}, "\"a\"\"b\""},
    {"x=\"a b\"", {"x=\"a b\""}, {"x=a b"}, "x=\"a b\""},
    {"+K=\"v w\" z", {"+K=\"v w\"", "z"}, {"+K=v w", "z"}, "+K=\"v w\" z"},
    {"x=\"\"", {"x=\"\""}, {"x="}, "x=\"\""},
    {"a\t\"b\tc\"\td", {"a", "\"b\tc\"", "d"}, {"a", "b\tc", "d"}, "a\t\"b\tc\"\td"},
    {"\"x\"\r", {"\"x\""}, {"x"}, "\"x\""},
};

// Escapes inside quotes.
const LineCase kEscapeCases[] = {
    {"\"a\\nb\"", {"\"a\\nb\""}, {"a\nb"}, "\"a\\nb\""},
    {"\"\\r\\t\"", {"\"\\r\\t\""}, {"\r\t"}, "\"\\r\\t\""},
    {"\"\\\"\"", {"\"\\\"\""}, {"\""}, "\"\\\"\""},
    {"\"\\\\\"", {"\"\\\\\""}, {"\\"}, "\"\\\\\""},
    {"\"\\q\"", {"\"\\q\""}, {"q"}, "\"\\q\""},
    {"\"a\\\\\" b", {"\"a\\\\\"", "b"}, {"a\\", "b"}, "\"a\\\\\" b"},
    {"\"\\\\q\" \"\\\\\"", {"\"\\\\q\"", "\"\\\\\""}, {"\\q", "\\"}, "\"\\\\q\" \"\\\\\""},
    {"\"\\\"quoted\\\"\" x", {"\"\\\"quoted\\\"\"", "x"}, {"\"quoted\"", "x"}, "\"\\\"quoted\\\"\" x"},
    {"\"tab\there\"", {"\"tab\there\""}, {"tab\there"}, "\"tab\there\""},
};

void ExpectCases(std::span<const LineCase> cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
        const SplitLine split = Split(c.line);
        EXPECT_EQ(split.raw, c.raw);
        EXPECT_EQ(split.statement, c.statement);
        EXPECT_EQ(Words(c.line), c.words);
    }
}

TEST(LineWords, BlanksCommentsTabsAndCrlf) { ExpectCases(kBlankCases); }
TEST(LineWords, Quotes) { ExpectCases(kQuoteCases); }
TEST(LineWords, Escapes) { ExpectCases(kEscapeCases); }

TEST(LineWords, AQuoteNotClosedIsRefused) {
    for (const char* line : {"\"unterminated", "a \"b", "\"a\\\"", "\"a\\", "x=\"a b"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(Split(line), LineError);
        EXPECT_THROW(Words(line), LineError);
    }
}

// A block's value that begins with a quote: the text between its first and
// last character, with the five escapes only.
TEST(LineWords, QuotedValuesOfTheBlockFormat) {
    struct Case {
        const char* raw;
        const char* text;  // null: refused
    };
    const Case cases[] = {
        {"\"a b\"", "a b"},        {"\"\"", ""},
        {"\"a\\nb\"", "a\nb"},     {"\"\\r\\t\\\"\\\\\"", "\r\t\"\\"},
        {"\"a\"\"b\"", "a\"\"b"},  {"\"a\"b\"c\"", "a\"b\"c"},
        {"\"\\q\"", nullptr},      {"\"a\"b", nullptr},
        {"\"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        if (c.text) {
            EXPECT_EQ(QuotedText(c.raw), c.text);
        } else {
            EXPECT_THROW(QuotedText(c.raw), LineError);
        }
    }
}

TEST(LineWords, QuotedTextReadsBackInEveryFormat) {
    const char* texts[] = {"", "plain", "two words", "say \"hi\"", "back\\slash", "line\nfeed", "cr\rtab\t",
                           "# not a comment", "a #b", "\xC4RGER", "ends with \\"};
    for (const char* text : texts) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_EQ(Words(Quote(text)), List{text});
        EXPECT_EQ(QuotedText(Quote(text)), text);
        EXPECT_EQ(Words("x " + Word(text) + " y"), (List{"x", text, "y"}));
    }
    EXPECT_EQ(Word("Z:\\tmp\\bench.blk"), "Z:\\tmp\\bench.blk") << "a word that reads back stays bare";
    EXPECT_EQ(Word("a#b"), "a#b");
    EXPECT_EQ(Word("#a"), "\"#a\"");
    EXPECT_EQ(Word("My File.wbk"), "\"My File.wbk\"");
}

TEST(LineWords, LinesAreNumberedFromOneAndEndAtLineFeeds) {
    std::vector<std::pair<int, std::string>> lines;
    ForEachLine("a\r\n\nb\nc\n", [&](int number, std::string_view line) { lines.emplace_back(number, line); });
    EXPECT_EQ(lines, (std::vector<std::pair<int, std::string>>{{1, "a\r"}, {2, ""}, {3, "b"}, {4, "c"}}));
    lines.clear();
    ForEachLine("", [&](int number, std::string_view line) { lines.emplace_back(number, line); });
    EXPECT_TRUE(lines.empty());
}

TEST(LineWords, AStatementIsTheVerbWithTheMostKeywordsThatFits) {
    const Verb<int> verbs[] = {
        {"open", 1, 1, 1},      {"close workbook", 0, 1, 2}, {"wizard", 1, kAnyCount, 3},
        {"wizard OK", 0, 0, 4}, {"wizard type", 1, 1, 5},    {"expect not loaded", 1, 1, 6},
        {"expect loaded", 1, 1, 7},
    };
    struct Case {
        List words;
        int action;  // 0: no statement
        List arguments;
    };
    const Case cases[] = {
        {{"open", "a.wbk"}, 1, {"a.wbk"}},
        {{"open"}, 0, {}},
        {{"open", "a", "b"}, 0, {}},
        {{"Open", "a.wbk"}, 0, {}},  // keywords compare exactly
        {{"close", "workbook"}, 2, {}},
        {{"close", "workbook", "B.wbk"}, 2, {"B.wbk"}},
        {{"close"}, 0, {}},
        {{"wizard", "OK"}, 4, {}},
        {{"wizard", "type", "QBLK"}, 5, {"QBLK"}},
        {{"wizard", "type", "two", "words"}, 3, {"type", "two", "words"}},  // wizard type takes one
        {{"wizard"}, 0, {}},
        {{"expect", "not", "loaded", "P.1"}, 6, {"P.1"}},
        {{"expect", "loaded", "P.1"}, 7, {"P.1"}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const Statement<int> statement = FindStatement(verbs, c.words);
        EXPECT_EQ(statement ? statement.verb->action : 0, c.action);
        if (statement) {
            EXPECT_EQ(List(statement.arguments.begin(), statement.arguments.end()), c.arguments);
        }
    }
}

}  // namespace
}  // namespace vx::lines
