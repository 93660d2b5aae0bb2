#include "string_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(StringUtils, CStringToText) {
    std::string s(8, 'x');
    stringutils::cstring2text("abc", s);
    EXPECT_EQ(s, "abc     ");
    stringutils::cstring2text("", s);
    EXPECT_EQ(s, std::string(8, ' '));
    // A string longer than the text gives the first characters that fit; no
    // byte beyond them is read, so no terminator is needed.
    const char unterminated[5] = {'1', '2', '3', '4', '5'};
    std::string t(3, ' ');
    stringutils::cstring2text(unterminated, t);
    EXPECT_EQ(t, "123");
    EXPECT_EQ(stringutils::cstring2text("v2.16.0", 10), "v2.16.0   ");
}

TEST(StringUtils, TextToCString) {
    // All 50 bytes of a blank-padded name are copied, no zero byte is added.
    std::string name = "abc" + std::string(47, ' ');
    std::string dest(60, '#');
    int count = -1;
    stringutils::text2cstring(name, dest.data(), &count);
    EXPECT_EQ(count, 50);
    EXPECT_EQ(dest, name + std::string(10, '#'));
    // A zero byte in the source ends the copy.
    std::string dest2(8, '#');
    stringutils::text2cstring("abc\0ef"s, dest2.data(), &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(dest2, "abc#####");
    stringutils::text2cstring("", dest2.data(), &count);
    EXPECT_EQ(count, 0);
}

TEST(StringUtils, CaseConversionTouchesOnlyTheLetters) {
    const std::string mixed = "Ab_9.z\xC4\xE4 Q";
    EXPECT_EQ(stringutils::string2uppercase(mixed), "AB_9.Z\xC4\xE4 Q");
    EXPECT_EQ(stringutils::string2lowercase(mixed), "ab_9.z\xC4\xE4 q");
    EXPECT_EQ(stringutils::string2lowercase("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(stringutils::string2uppercase("abcdefghijklmnopqrstuvwxyz"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(stringutils::string2lowercase("AB  ").size(), 4u);
}

TEST(StringUtils, ReplaceAndCount) {
    EXPECT_EQ(stringutils::replace("a\\b\\c", "\\", "/"), "a/b/c");
    EXPECT_EQ(stringutils::replace("a\\b\\c   ", "\\xyz", "/"), "a/b/c");  // only the first character counts
    EXPECT_EQ(stringutils::replace("     ", "a", "b"), "");
    // No cut at any fixed length.
    const std::string longer(1500, '\\');
    EXPECT_EQ(stringutils::replace(longer, "\\", "/"), std::string(1500, '/'));

    EXPECT_EQ(stringutils::count_char("/a//b/", "/"), 4);
    EXPECT_EQ(stringutils::count_char("a b  ", " "), 1);  // trailing blanks are not examined
    EXPECT_EQ(stringutils::count_char("", "/"), 0);
}

TEST(StringUtils, Split) {
    struct split_case {
        std::string text;
        int n;
        std::vector<std::string> words;
    };
    const split_case cases[] = {
        {"/ab//cd", 3, {"", "ab", "", "cd"}},
        {"path/to/x   ", 0, {"path/to/x"}},
        {"ab/cd", 3, {"ab", "", "", "cd"}},
        {"a b/ c /d  ", 2, {"a b", " c ", "d"}},
        {"", 1, {"", ""}},
    };
    for (const auto& c : cases) {
        const auto words = stringutils::split(c.text, "/", c.n);
        ASSERT_EQ(words.size(1), c.n + 1) << c.text;
        ASSERT_EQ(words.lbound(1), 1);
        for (int k = 1; k <= c.n + 1; ++k) EXPECT_EQ(words(k), c.words[k - 1]) << c.text << " word " << k;
    }
    // Long components are kept whole.
    const std::string part(300, 'x');
    const auto words = stringutils::split(part + "/" + part, "/", 1);
    EXPECT_EQ(words(1), part);
    EXPECT_EQ(words(2), part);
}

// Each trim removes only what its name says: trailing or both ends, blanks
// only or blanks and tabs; the other characters, inner ones included, stay.
TEST(StringUtils, Trims) {
    struct trim_case {
        std::string text, trailing_blanks, trailing_blanks_and_tabs, blanks, blanks_and_tabs;
    };
    const trim_case cases[] = {
        {"  a b  ", "  a b", "  a b", "a b", "a b"},
        {"\t a\t ", "\t a\t", "\t a", "\t a\t", "a"},
        {" \ta b \t", " \ta b \t", " \ta b", "\ta b \t", "a b"},
        {"   ", "", "", "", ""},
        {"\t\t", "\t\t", "", "\t\t", ""},
        {"", "", "", "", ""},
        {"x", "x", "x", "x", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringutils::trim_trailing_blanks(c.text), c.trailing_blanks) << '[' << c.text << ']';
        EXPECT_EQ(stringutils::trim_trailing_blanks_and_tabs(c.text), c.trailing_blanks_and_tabs)
            << '[' << c.text << ']';
        EXPECT_EQ(stringutils::trim_blanks(c.text), c.blanks) << '[' << c.text << ']';
        EXPECT_EQ(stringutils::trim_blanks_and_tabs(c.text), c.blanks_and_tabs) << '[' << c.text << ']';
    }
    EXPECT_EQ(stringutils::trimmed_length("ab  "), 2u);
}

}  // namespace
