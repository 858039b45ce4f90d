// String built-ins over tables of cases: 1-based character positions over UTF-8, the
// lead-byte walk on malformed text, re-encoding, overlapping counts and replacement that never
// searches the new text.
#include "builtins/math_support.h"

#include <clocale>
#include <string>

namespace {

using Strings = MathBuiltins;

TEST_F(Strings, LengthsPositionsAndCounts)
{
    Check({
        {"string_length", {S("")}, "0"}, {"string_length", {S("h\xC3\xA9llo")}, "5"},
        {"string_byte_length", {S("h\xC3\xA9llo")}, "6"}, {"string_length", {R(1.5)}, "4"},
        // The lead byte decides: a stray continuation byte is a two-byte lead, a four-byte
        // lead reads as three bytes and the fourth as a character of its own, and a sequence
        // the terminator cuts short ends the text.
        {"string_length", {S("\x80" "ab")}, "2"}, {"string_length", {S("\xF0\x9F\x98\x80" "ab")}, "3"},
        {"string_length", {S("ab\xE2\x82")}, "2"},
        {"string_pos", {S("lo"), S("hello")}, "4"}, {"string_pos", {S(""), S("hello")}, "0"},
        {"string_pos", {S("x"), S("")}, "0"}, {"string_pos", {S("\xC3\xA9"), S("a\xC3\xA9")}, "2"},
        {"string_pos", {S("lox"), S("hello")}, "0"},
        {"string_count", {S("a"), S("banana")}, "3"}, {"string_count", {S("ana"), S("banana")}, "2"},
        {"string_count", {S("aa"), S("aaaa")}, "3"}, {"string_count", {S(""), S("abc")}, "3"},
        {"string_count", {S("a"), S("")}, "0"},
    });
}

TEST_F(Strings, CopiesCharactersAndBytes)
{
    Check({
        {"string_copy", {S("hello"), R(2), R(3)}, "\"ell\""}, {"string_copy", {S("hello"), R(0), R(2)}, "\"he\""},
        {"string_copy", {S("hello"), R(4), R(10)}, "\"lo\""}, {"string_copy", {S("hello"), R(9), R(2)}, "\"\""},
        {"string_copy", {S("hello"), R(2), R(-1)}, "\"\""}, {"string_copy", {S("h\xC3\xA9llo"), R(2), R(2)}, "\"\xC3\xA9l\""},
        {"string_copy", {S("ab"), R(-2147483648.0), R(2147483647.0)}, "\"ab\""},
        {"string_char_at", {S("abc"), R(0)}, "\"a\""}, {"string_char_at", {S("abc"), R(3)}, "\"c\""},
        {"string_char_at", {S("abc"), R(4)}, "\"\""}, {"string_char_at", {S("\xC1\x81"), R(1)}, "\"A\""},
        {"string_ord_at", {S("abc"), R(4)}, "-1"}, {"string_ord_at", {S("\xC3\xA9"), R(1)}, "233"},
        {"string_ord_at", {S(""), R(1)}, "-1"},
        {"string_byte_at", {S("abc"), R(0)}, "97"}, {"string_byte_at", {S("abc"), R(10)}, "99"},
        {"string_byte_at", {S(""), R(1)}, "0"}, {"string_byte_at", {S("\xC3\xA9"), R(1)}, "195"},
        {"string_set_byte_at", {S("abc"), R(2), R(66)}, "\"aBc\""}, {"string_set_byte_at", {S("abc"), R(2), R(0)}, "\"a\""},
        {"string_set_byte_at", {S("abc"), R(4), R(66)}, "\"abc\"", "string_set_byte_at : index beyond end of string"},
        {"string_set_byte_at", {S("abc"), R(0), R(66)}, "\"abc\"", "string_set_byte_at : index beyond end of string"},
    });
}

TEST_F(Strings, EditsReencodeTheCharactersTheyMove)
{
    Check({
        {"string_delete", {S("hello"), R(2), R(2)}, "\"hlo\""}, {"string_delete", {S("hello"), R(4), R(10)}, "\"hel\""},
        {"string_delete", {S("hello"), R(0), R(1)}, "\"hello\""}, {"string_delete", {S("hello"), R(6), R(1)}, "\"hello\""},
        // An over-long "A" after the gap is written again in one byte.
        {"string_delete", {S("xy\xC1\x81"), R(1), R(1)}, "\"yA\""},
        {"string_insert", {S("XY"), S("abc"), R(1)}, "\"XYabc\""}, {"string_insert", {S("XY"), S("abc"), R(2)}, "\"aXYbc\""},
        {"string_insert", {S("XY"), S("abc"), R(99)}, "\"abcXY\""}, {"string_insert", {S("XY"), S("abc"), R(-5)}, "\"XYabc\""},
        {"string_repeat", {S("ab"), R(3)}, "\"ababab\""}, {"string_repeat", {S("ab"), R(0)}, "\"\""},
        {"string_letters", {S("a1-B2\xC3\xA9")}, "\"aB\""}, {"string_digits", {S("a1-B2\xC3\xA9")}, "\"12\""},
        {"string_lettersdigits", {S("a1-B2\xC3\xA9")}, "\"a1B2\""},
        {"string_lower", {S("AbC")}, "\"abc\""}, {"string_upper", {S("AbC1")}, "\"ABC1\""},
        {"string_hash_to_newline", {S("a#b")}, "\"a\r\nb\""}, {"string_hash_to_newline", {S("a\\#b")}, "\"a\\#b\""},
        {"string_hash_to_newline", {S("\\a#")}, "\"\\a\r\n\""}, {"string_hash_to_newline", {R(2.5)}, "\"2.50\""},
        {"string_hash_to_newline", {S("")}, "\"\""},
    });
}

TEST_F(Strings, ReplacementNeverSearchesTheNewText)
{
    Check({
        {"string_replace", {S("aXbXc"), S("X"), S("--")}, "\"a--bXc\""},
        {"string_replace_all", {S("aXbXc"), S("X"), S("--")}, "\"a--b--c\""},
        {"string_replace_all", {S("aaa"), S("aa"), S("b")}, "\"ba\""},
        {"string_replace_all", {S("abc"), S(""), S("x")}, "\"abc\""},
        // A sub of no whole character is empty: it does not match between every character.
        {"string_replace_all", {S("abc"), S("\xE2"), S("x")}, "\"abc\""},
        {"string_pos", {S("\xE2\x82"), S("abc")}, "0"}, {"string_count", {S("\xC3"), S("abc")}, "3"},
        {"string_replace_all", {S("aXa"), S("X"), S("XX")}, "\"aXXa\""},
        {"string_replace_all", {S(""), S("a"), S("b")}, "\"\""},
        {"string_replace", {S("abc"), S("z"), S("y")}, "\"abc\""},
        {"string_replace_all", {S("\xC3\xA9" "a\xC3\xA9"), S("a"), S("")}, "\"\xC3\xA9\xC3\xA9\""},
    });
}

// Texts of 2^31 - 1 bytes or more are refused whole rather than wrapped.
TEST_F(Strings, ResultsTooLongAreFatalErrors)
{
    Check({
        {"string_repeat", {S("ab"), R(1073741824)}, "0", "string_repeat :: result too long"},
        {"string_format", {R(1), R(1e9), R(1e9)}, "\"" + std::string(998, ' ') + "1." + std::string(1000, '0') + "\""},
    });
}

// Case mapping reads the environment's character classes without switching the process locale.
TEST_F(Strings, CaseMappingLeavesTheProcessLocaleAlone)
{
    const std::string upper = Run("string_upper", {S("a\xC3\xA9z")});
    EXPECT_TRUE(upper == "\"A\xC3\x89Z\"" || upper == "\"A\xC3\xA9Z\"") << upper;
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
