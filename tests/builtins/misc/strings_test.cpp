// String built-ins over tables of cases: 1-based character positions over UTF-8, four-byte
// characters as one, the lead-byte walk on malformed text, re-encoding, overlapping counts and
// replacement that never searches the new text.
#include "builtins/math_support.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/memory/memory.h"
#include "script/string_units.h"

namespace {

using Strings = MathBuiltins;

TEST_F(Strings, LengthsPositionsAndCounts)
{
    Check({
        {"string_length", {S("")}, "0"}, {"string_length", {S("h\xC3\xA9llo")}, "5"},
        {"string_byte_length", {S("h\xC3\xA9llo")}, "6"}, {"string_length", {R(1.5)}, "4"},
        // Malformed text goes by the lead byte: a stray continuation byte is a two-byte lead,
        // and a sequence the terminator cuts short ends the text.
        {"string_length", {S("\x80" "ab")}, "2"}, {"string_length", {S("ab\xE2\x82")}, "2"},
        {"string_pos", {S("lo"), S("hello")}, "4"}, {"string_pos", {S(""), S("hello")}, "0"},
        {"string_pos", {S("x"), S("")}, "0"}, {"string_pos", {S("\xC3\xA9"), S("a\xC3\xA9")}, "2"},
        {"string_pos", {S("lox"), S("hello")}, "0"},
        {"string_count", {S("a"), S("banana")}, "3"}, {"string_count", {S("ana"), S("banana")}, "2"},
        {"string_count", {S("aa"), S("aaaa")}, "3"}, {"string_count", {S(""), S("abc")}, "3"},
        {"string_count", {S("a"), S("")}, "0"},
    });
}

// One table of texts by the built-ins that count, cut, find, map and convert characters: a
// four-byte character (U+1F600 and U+1D11E here) at the start, in the middle and at the end is
// one character of one code point, never cut and never read as others; malformed text keeps
// the lead-byte answers and no walk reads past its end.
#define SMILE "\xF0\x9F\x98\x80"
#define CLEF "\xF0\x9D\x84\x9E"
TEST_F(Strings, AFourByteCharacterIsOneCharacter)
{
    Check({
        // ASCII, two- and three-byte characters.
        {"string_length", {S("abc")}, "3"}, {"string_copy", {S("abc"), R(2), R(1)}, "\"b\""},
        {"string_length", {S("h\xC3\xA9\xE2\x82\xAC")}, "3"},
        {"string_ord_at", {S("h\xC3\xA9\xE2\x82\xAC"), R(3)}, "8364"},
        {"string_copy", {S("h\xC3\xA9\xE2\x82\xAC"), R(2), R(2)}, "\"\xC3\xA9\xE2\x82\xAC\""},
        // At the start.
        {"string_length", {S(SMILE "ab")}, "3"}, {"string_byte_length", {S(SMILE "ab")}, "6"},
        {"string_char_at", {S(SMILE "ab"), R(1)}, "\"" SMILE "\""},
        {"string_ord_at", {S(SMILE "ab"), R(1)}, "128512"},
        {"string_copy", {S(SMILE "ab"), R(1), R(1)}, "\"" SMILE "\""},
        {"string_copy", {S(SMILE "ab"), R(2), R(2)}, "\"ab\""},
        {"string_delete", {S(SMILE "ab"), R(1), R(1)}, "\"ab\""},
        {"string_insert", {S("X"), S(SMILE "ab"), R(2)}, "\"" SMILE "Xab\""},
        {"string_pos", {S("a"), S(SMILE "ab")}, "2"}, {"string_byte_at", {S(SMILE "ab"), R(1)}, "240"},
        // In the middle.
        {"string_length", {S("a" SMILE "b")}, "3"},
        {"string_copy", {S("a" SMILE "b"), R(1), R(2)}, "\"a" SMILE "\""},
        {"string_char_at", {S("a" SMILE "b"), R(2)}, "\"" SMILE "\""},
        {"string_char_at", {S("a" SMILE "b"), R(3)}, "\"b\""},
        {"string_ord_at", {S("a" SMILE "b"), R(2)}, "128512"},
        {"string_delete", {S("a" SMILE "b" CLEF), R(2), R(1)}, "\"ab" CLEF "\""},
        {"string_insert", {S("X"), S("a" SMILE "b"), R(3)}, "\"a" SMILE "Xb\""},
        {"string_pos", {S(SMILE), S("a" SMILE "b")}, "2"}, {"string_pos", {S("b"), S("a" SMILE "b")}, "3"},
        {"string_count", {S(SMILE), S("a" SMILE "b" SMILE)}, "2"},
        {"string_replace", {S("a" SMILE "b"), S(SMILE), S("-")}, "\"a-b\""},
        {"string_replace_all", {S("a" SMILE "b" SMILE), S("b" SMILE), S("")}, "\"a" SMILE "\""},
        {"string_upper", {S("a" SMILE "b")}, "\"A" SMILE "B\""},
        {"string_lower", {S("A" SMILE "B")}, "\"a" SMILE "b\""},
        {"string_letters", {S("a" SMILE "b1")}, "\"ab\""},
        {"string_hash_to_newline", {S("a" SMILE "#")}, "\"a" SMILE "\r\n\""},
        {"string_set_byte_at", {S("a" SMILE "b"), R(6), R(66)}, "\"a" SMILE "B\""},
        // At the end, and two in a row.
        {"string_length", {S("ab" SMILE)}, "3"},
        {"string_char_at", {S("ab" SMILE), R(3)}, "\"" SMILE "\""},
        {"string_char_at", {S("ab" SMILE), R(4)}, "\"\""},
        {"string_copy", {S("ab" SMILE), R(3), R(5)}, "\"" SMILE "\""},
        {"string_delete", {S("ab" SMILE), R(3), R(1)}, "\"ab\""},
        {"string_insert", {S("X"), S("ab" SMILE), R(99)}, "\"ab" SMILE "X\""},
        {"string_length", {S(CLEF CLEF)}, "2"}, {"string_ord_at", {S(CLEF CLEF), R(2)}, "119070"},
        {"string_count", {S(CLEF), S(CLEF CLEF)}, "2"},
        {"string_replace_all", {S(CLEF CLEF), S(CLEF), S("x")}, "\"xx\""},
        // ord and chr.
        {"ord", {S(SMILE "b")}, "128512"}, {"chr", {R(128512)}, "\"" SMILE "\""},
        {"chr", {R(65536)}, "\"\xF0\x90\x80\x80\""}, {"chr", {R(1114111)}, "\"\xF4\x8F\xBF\xBF\""},
        {"chr", {R(65535)}, "\"\xEF\xBF\xBF\""}, {"chr", {R(1114112)}, "\"\xE0\x80\x80\""},
        // Malformed text keeps the lead-byte answers: a lone continuation byte leads two bytes
        // and takes the "b" (0x80, 0x62 is 34); a lead the end cuts short ends the text; a
        // four-byte lead without its fourth continuation byte, over-long, or beyond U+10FFFF
        // reads as a three-byte lead.
        {"string_length", {S("a\x80" "b")}, "2"}, {"string_ord_at", {S("a\x80" "b"), R(2)}, "34"},
        {"string_copy", {S("a\x80" "b"), R(2), R(1)}, "\"\x80" "b\""},
        {"string_length", {S("ab\xE2\x82")}, "2"}, {"string_ord_at", {S("ab\xE2\x82"), R(3)}, "-1"},
        {"string_length", {S("ab\xF0\x9F")}, "2"}, {"ord", {S("\xF0\x9F")}, "0"},
        {"string_copy", {S("ab\xF0\x9F"), R(1), R(9)}, "\"ab\""},
        {"string_length", {S("\xF0\x9F\x98" "A")}, "2"}, {"string_ord_at", {S("ab\xF0\x9F\x98"), R(3)}, "2008"},
        {"string_length", {S("\xF0\x80\x80\x80" "A")}, "2"},
        {"string_ord_at", {S("\xF4\x90\x80\x80"), R(1)}, "17408"}, {"string_length", {S("\xF4\x90\x80\x80")}, "1"},
    });
}
#undef SMILE
#undef CLEF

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

// The characters of a text: a well-formed four-byte sequence (U+10000 to U+10FFFF) is one,
// anything else goes by the lead-byte rule. Each one's byte offset and size, walked from the
// start; the text's end (where the walk stops) closes the list.
struct Walk {
    std::vector<size_t> at;
    std::vector<int> size;
    size_t end = 0;
};

int SizeAt(const std::string& t, size_t i)
{
    const auto b = [&](size_t k) { return i + k < t.size() ? uint8_t(t[i + k]) : 0; };
    const auto continues = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
    if (b(0) == 0)
        return 0;
    if (b(0) < 0x80)
        return 1;
    if (b(0) >= 0xF0 && b(0) <= 0xF7 && continues(1) && continues(2) && continues(3)) {
        const uint32_t c = uint32_t(b(0) & 0x07) << 18 | uint32_t(b(1) & 0x3F) << 12;
        if (c >= 0x10000 && c <= 0x10FFFF)
            return 4;
    }
    if (b(0) & 0x20)
        return b(1) && b(2) ? 3 : 0;
    return b(1) ? 2 : 0;
}

Walk WalkOf(const std::string& t)
{
    Walk w;
    size_t i = 0;
    for (int n; (n = SizeAt(t, i)) != 0; i += size_t(n)) {
        w.at.push_back(i);
        w.size.push_back(n);
    }
    w.end = i;
    return w;
}

uint32_t CodeAt(const std::string& t, size_t at, int n)
{
    const auto b = [&](size_t k) { return uint32_t(uint8_t(t[at + k])); };
    switch (n) {
    case 1:
        return b(0);
    case 2:
        return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
        return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default:
        return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

std::string Encode(uint32_t c)
{
    std::string out;
    if (c > 0xFFFF)
        out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                char(0x80 | (c & 0x3F))};
    else if (c < 0x80)
        out += char(c);
    else if (c < 0x800)
        out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    else
        out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    return out;
}

// Characters from..to-1 of the walk, re-encoded.
std::string Reencoded(const std::string& t, const Walk& w, size_t from, size_t to)
{
    std::string out;
    for (size_t k = from; k < to; ++k)
        out += Encode(CodeAt(t, w.at[k], w.size[k]));
    return out;
}

// What each positional built-in answers at position p, from the walk alone.
std::vector<std::pair<Case, std::string>> Expected(const std::string& t, int p)
{
    const Walk w = WalkOf(t);
    const size_t n = w.at.size();
    const size_t k = p > 1 ? size_t(p - 1) : 0;
    const size_t start = k < n ? w.at[k] : w.end;
    size_t copyEnd = start;
    for (size_t c = k; c < n && c < k + 3 && CodeAt(t, w.at[c], w.size[c]) != 0; ++c)
        copyEnd += size_t(w.size[c]);
    const std::string charAt = k < n ? Encode(CodeAt(t, w.at[k], w.size[k])) : "";
    const std::string ordAt = k < n ? std::to_string(CodeAt(t, w.at[k], w.size[k])) : "-1";
    const std::string deleted = p <= 0 || size_t(p) > n ? t : t.substr(0, start) + Reencoded(t, w, std::min(n, k + 2), n);
    const size_t cut = std::min(n, p > 1 ? size_t(p - 1) : 0);
    const std::string inserted = Reencoded(t, w, 0, cut) + "XY" + Reencoded(t, w, cut, n);
    // A result is a string value: its text ends at the first zero a re-encoded character wrote.
    const auto q = [](const std::string& s) { return "\"" + s.substr(0, s.find('\0')) + "\""; };
    return {
        {{"string_length", {}, std::to_string(n)}, ""},
        {{"string_char_at", {R(p)}, q(charAt)}, ""},
        {{"string_ord_at", {R(p)}, ordAt}, ""},
        {{"string_copy", {R(p), R(3)}, q(t.substr(start, copyEnd - start))}, ""},
        {{"string_delete", {R(p), R(2)}, q(deleted)}, ""},
        {{"string_insert", {R(p)}, q(inserted)}, "XY"},
        {{"string_byte_at", {R(p)}, t.empty() ? "0" : std::to_string(uint8_t(t[std::min(k, t.size() - 1)]))}, ""},
        {{"string_byte_length", {}, std::to_string(t.size())}, ""},
    };
}

// The positional built-ins over one shared string value, called at every position in order,
// backwards, in a scattered order, and again on strings built from it: each answer is the one
// a walk from the start gives. Texts: all ASCII; two-, three- and four-byte characters; stray
// continuation bytes, malformed four-byte leads (over-long, beyond U+10FFFF, short of
// continuation bytes) and an over-long zero, which the lead-byte walk reads its own way; a
// sequence cut short by the end.
TEST_F(Strings, PositionsAnswerAlikeInAnyOrderAndOnDerivedTexts)
{
    std::string mixed, malformed;
    for (int i = 0; i < 40; ++i) {
        mixed += i % 3 == 0 ? "a\xC3\xA9" : i % 3 == 1 ? "\xE2\x82\xAC" "b" : "c\xF0\x9F\x98\x80" "d";
        const char* bad[] = {"\x80" "x", "\xF0\x80\x80\x80", "\xC0\x80y", "z\xBF", "\xF4\x90\x80\x80", "\xF0\x9F\x98" "q"};
        malformed += bad[i % 6];
    }
    const std::string texts[] = {std::string(90, 'q') + "0123456789", mixed, malformed, mixed + "\xE2\x82", ""};
    for (const std::string& base : texts) {
        ScriptValue held = S(base.c_str());
        for (int round = 0; round < 2; ++round) {
            const std::string text = held.str && held.str->text ? held.str->text : "";
            const int n = int(WalkOf(text).at.size());
            std::vector<int> order;
            for (int p = -1; p <= n + 2; ++p)
                order.push_back(p);
            for (int p = n + 2; p >= -1; --p)
                order.push_back(p);
            for (int i = 0; i <= n + 3; ++i)
                order.push_back((i * 37 + 11) % (n + 4) - 1);
            for (int p : order) {
                for (auto& [c, sub] : Expected(text, p)) {
                    std::vector<ScriptValue> args;
                    if (!sub.empty())
                        args.push_back(S(sub.c_str()));
                    ScriptValue shared;
                    CopyValue(shared, held);
                    args.push_back(shared);
                    for (ScriptValue& a : c.args)
                        args.push_back(a);
                    ASSERT_EQ(Run(c.name, args), c.expected) << c.name << " at " << p << " of \"" << text << "\"";
                }
            }
            // A new string built from the old one: its own count and positions.
            ScriptValue derived = Call("string_delete", {S(text.c_str()), R(3), R(4)});
            ScriptValue joined = Call("string_insert", {S("\xC3\xA9\xE2\x82\xAC"), derived, R(n / 2)});
            ReleaseValue(held);
            held = joined;
        }
        ReleaseValue(held);
    }
}

// A text the String methods read by position (its UTF-16 form kept) and the text built-ins walk
// too keeps what both learned, and its form goes with the holder.
TEST_F(Strings, AHolderReadByTheStringMethodsAndTheTextBuiltInsKeepsBoth)
{
    ScriptValue text = S("\xC3\xA9");
    String_Units(&text);   // the table of forms, made with the first form for the run
    ReleaseValue(text);
    const int64_t blocks = MemoryManager::GetBlockCount();
    text = S("h\xC3\xA9llo w\xC3\xB6rld");
    EXPECT_EQ(String_Units(&text).count, 11);
    ScriptValue copy;
    CopyValue(copy, text);
    EXPECT_EQ(Run("string_char_at", {copy, R(8)}), "\"\xC3\xB6\"");
    EXPECT_NE(text.str->walk & STRING_UNITS_KEPT, 0u) << "the built-in's count keeps the form's bit";
    EXPECT_EQ(String_Units(&text).At(7), 0xF6u);
    ReleaseValue(text);
    EXPECT_EQ(MemoryManager::GetBlockCount(), blocks) << "the form went with the holder";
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
