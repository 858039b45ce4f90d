// Shortest round-trip double-to-text conversion. The digits come from the standard library's
// shortest representation (std::to_chars), which is correctly rounded and picks, among the
// shortest strings, the one closest to the exact value; the layout is our own.
#include "core/text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

// Turns a double into text in stages. DoubleToText splits the bits into sign, exponent and
// mantissa and writes NaN, the infinities and zeros itself; DoubleToDigits gives bare digits and
// the position of the decimal point; FormatDigits lays them out. The digits sit in a per-thread
// buffer that the next conversion on that thread overwrites, so they must be used before it. On
// success the text functions return a pointer to the closing NUL, not to the start, and NULL when
// the buffer is too small.
const FloatFormat kDoubleFormat = {53, -1074, 971, 1};

namespace {

// A double's shortest round-trip form has at most 17 digits, so they fit with their NUL.
thread_local char t_digits[32];

// Bounded writer: every character checks the room left (one byte is kept for the NUL).
struct Writer
{
    char* p;
    char* limit;
    bool ok = true;

    void Put(char c)
    {
        if (p < limit)
            *p++ = c;
        else
            ok = false;
    }
    void Put(const char* begin, const char* end)
    {
        while (begin < end)
            Put(*begin++);
    }
    void PutInt(int value)
    {
        // Holds the 11 characters of -2147483648; to_chars writes no NUL, so the end comes from
        // result.ptr.
        char text[12];
        auto result = std::to_chars(text, text + sizeof text, value);
        Put(text, result.ptr);
    }
    char* Finish()
    {
        // One dropped character voids the whole text, so a cut-off number is never returned.
        if (!ok)
            return nullptr;
        *p = '\0';
        return p;
    }
};

char* WriteWord(char* buffer, const char* word, size_t bufferSize)
{
    size_t n = std::strlen(word);
    if (n + 1 > bufferSize)
        return nullptr;
    std::memcpy(buffer, word, n + 1);
    return buffer + n;
}

} // namespace

const char* DoubleToDigits(const FloatFormat* format, int exponent, const uint32_t* mantissa,
                           int* kind, int* decpt, const char** end)
{
    (void)format; // the double format is the only one in use
    uint64_t bits = uint64_t(mantissa[0]) | uint64_t(mantissa[1]) << 32;
    if (bits == 0 || (*kind & ~DIGITS_NEGATIVE) == DIGITS_ZERO) {
        t_digits[0] = '0';
        t_digits[1] = '\0';
        *decpt = 1;
        *end = t_digits + 1;
        return t_digits;
    }
    // mantissa × 2^exponent is exactly a finite double for every value this format allows.
    double value = std::ldexp(double(bits), exponent);
    char text[40];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    // text is "d[.ddd]e[+-]XX"
    char* out = t_digits;
    const char* p = text;
    for (; p < result.ptr && *p != 'e'; ++p)
        if (*p != '.')
            *out++ = *p;
    while (out > t_digits + 1 && out[-1] == '0')
        --out;
    *out = '\0';
    int exp10 = 0;
    // from_chars takes a minus but rejects a plus, which is therefore stepped over. 150 arrives as
    // "1.5e+02": digits "15", exponent 2, decpt 3.
    std::from_chars(p + 1 + (p[1] == '+'), result.ptr, exp10);
    *decpt = exp10 + 1;
    *end = out;
    return t_digits;
}

char* FormatDigits(char* buffer, const char* digits, const char* end, int decpt, bool negative,
                   size_t bufferSize)
{
    const int n = int(end - digits);
    // Only an early refusal: padding zeros or a long exponent can need more room, which Writer
    // checks.
    if (size_t(n) + 6 > bufferSize)
        return nullptr;
    Writer w{buffer, buffer + bufferSize - 1};
    if (negative)
        w.Put('-');
    // For digits "15", decpt -5 still gives 0.0000015, while -6 gives 1.5e-7.
    if (decpt < -5 || decpt > n + 20) {
        w.Put(digits[0]);
        if (n > 1) {
            w.Put('.');
            w.Put(digits + 1, end);
        }
        w.Put('e');
        if (decpt < 1) {
            w.Put('-');
            w.PutInt(1 - decpt);
        } else {
            w.Put('+');
            w.PutInt(decpt - 1);
        }
    } else if (decpt <= 0) {
        w.Put('0');
        w.Put('.');
        for (int i = 0; i < -decpt; ++i)
            w.Put('0');
        w.Put(digits, end);
    } else {
        // "12345" with decpt 3 gives 123.45; "15" with decpt 4 gets two zeros, 1500.
        int whole = decpt < n ? decpt : n;
        w.Put(digits, digits + whole);
        if (decpt < n) {
            w.Put('.');
            w.Put(digits + decpt, end);
        }
        for (int i = n; i < decpt; ++i)
            w.Put('0');
    }
    return w.Finish();
}

char* DoubleToText(char* buffer, const double* value, size_t bufferSize)
{
    // Ten bytes hold "-Infinity" and its NUL; smaller buffers are refused whatever the value.
    if (bufferSize < 10)
        return nullptr;
    uint64_t raw;
    std::memcpy(&raw, value, sizeof raw);
    const bool negative = (raw >> 63) != 0;
    const int field = int((raw >> 52) & 0x7FF);
    uint64_t fraction = raw & ((uint64_t(1) << 52) - 1);

    if (field == 0x7FF)
        return WriteWord(buffer, fraction != 0 ? "NaN" : negative ? "-Infinity" : "Infinity", bufferSize);
    if (field == 0 && fraction == 0)
        return WriteWord(buffer, negative ? "-0" : "0", bufferSize);

    int kind, exponent;
    if (field == 0) {
        kind = DIGITS_DENORMAL;
        exponent = -1074;
    } else {
        kind = DIGITS_NORMAL;
        // Normal numbers do not store their leading 1 bit. With it restored, 1.0 (field 1023) is
        // 2^52 times 2^-52.
        fraction |= uint64_t(1) << 52;
        exponent = field - 1075;
    }
    if (negative)
        kind |= DIGITS_NEGATIVE;
    const uint32_t words[2] = {uint32_t(fraction), uint32_t(fraction >> 32)};
    int decpt;
    const char* end;
    const char* digits = DoubleToDigits(&kDoubleFormat, exponent, words, &kind, &decpt, &end);
    return FormatDigits(buffer, digits, end, decpt, negative, bufferSize);
}
