// Number to text: the shortest decimal digits that read back (round to nearest) as exactly the
// same double, laid out in this system's own format: plain digits unless the decimal exponent
// is very small or very large, then "d.ddde+X" / "d.ddde-X". Locale-independent.
#pragma once

#include <cstddef>
#include <cstdint>

// Description of a binary floating-point format.
struct FloatFormat
{
    int bits;     // significant bits
    int emin;     // exponent of the least significant bit, smallest
    int emax;     // exponent of the least significant bit, largest
    int rounding; // 1 = to nearest
};

// IEEE double: 53 bits, exponents -1074 to 971, rounding to nearest, gradual underflow.
extern const FloatFormat kDoubleFormat;

// Kinds of the value handed to DoubleToDigits.
enum : int
{
    DIGITS_ZERO = 0,
    DIGITS_NORMAL = 1,
    DIGITS_DENORMAL = 2,
    DIGITS_NEGATIVE = 8 // flag, added to the kind
};

// Writes the value as text; returns the terminating NUL written, or NULL when the buffer is
// too small (below 10 bytes, or too small for the digits). NaN gives "NaN", infinities
// "Infinity" / "-Infinity", zeros "0" / "-0".
char* DoubleToText(char* buffer, const double* value, size_t bufferSize);

// The shortest round-trip digits (no sign, no point, no trailing zeros) of
// mantissa × 2^exponent, the mantissa given as 32-bit words, least significant first. The value
// is 0.d1d2... × 10^decpt. The digits stay valid until the next conversion on this thread.
const char* DoubleToDigits(const FloatFormat* format, int exponent, const uint32_t* mantissa,
                           int* kind, int* decpt, const char** end);

// Lays out digits with their decimal-point position; returns the terminating NUL written or
// NULL when the buffer is too small.
char* FormatDigits(char* buffer, const char* digits, const char* end, int decpt, bool negative,
                   size_t bufferSize);
