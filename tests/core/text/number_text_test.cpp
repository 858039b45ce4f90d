// Number to text: the layout, the buffer limits, and the shortest round trip of a million
// random doubles checked against the C library's correctly rounded strtod and printf.
#include "core/text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Text(double v, size_t size = 256)
{
    char buffer[256];
    char* end = DoubleToText(buffer, &v, size);
    if (end == nullptr)
        return "<refused>";
    EXPECT_EQ(*end, '\0');
    return std::string(buffer, size_t(end - buffer));
}

// The significant digits of a text made by DoubleToText, without sign, point, exponent or
// leading zeros.
std::string Significant(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (c == 'e')
            break;
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0'))
            digits += c;
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back(); // zeros appended by the plain layout
    return digits;
}

bool ReadsBackAs(const char* text, double v)
{
    double back = std::strtod(text, nullptr);
    return std::memcmp(&back, &v, sizeof v) == 0;
}

// True when some decimal of n significant digits reads back as v: the nearest one, or its
// neighbours one unit in the last place away (the round-trip interval is not symmetric at
// powers of two).
bool FewerDigitsSuffice(double v, int n)
{
    if (n < 1)
        return false;
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", n - 1, std::fabs(v));
    if (ReadsBackAs(text, std::fabs(v)))
        return true;
    char* e = std::strchr(text, 'e');
    int exp10 = std::atoi(e + 1);
    std::string digits;
    for (char* p = text; p < e; ++p)
        if (*p != '.')
            digits += *p;
    long long mantissa = std::atoll(digits.c_str());
    for (long long m : {mantissa - 1, mantissa + 1}) {
        char candidate[64];
        std::snprintf(candidate, sizeof candidate, "%lldE%d", m, exp10 - (n - 1));
        if (ReadsBackAs(candidate, std::fabs(v)))
            return true;
    }
    return false;
}

} // namespace

TEST(NumberText, Layout)
{
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1.2345678901234568e23, "123456789012345690000000"}, // the closer of the shortest
        {1.2345678901234568e36, "1234567890123456800000000000000000000"}, // decpt = n + 20
        {1.2345678901234568e37, "1.2345678901234568e+37"},                 // decpt = n + 21
        {1.5e-7, "1.5e-7"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {0.0000012, "0.0000012"},
        {123e-20, "1.23e-18"},
        {0.1, "0.1"},
        {100, "100"},
        {-1.5, "-1.5"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
        {0.0, "0"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.value), c.text);
    EXPECT_TRUE(ReadsBackAs(Text(5e-324).c_str(), 5e-324));
    EXPECT_TRUE(ReadsBackAs(Text(1.7976931348623157e308).c_str(), 1.7976931348623157e308));
}

TEST(NumberText, BufferLimits)
{
    struct Case { double value; size_t size; const char* text; };
    const Case cases[] = {
        {1.0, 9, "<refused>"},                 // below 10 bytes: always refused
        {std::nan(""), 9, "<refused>"},
        {0.0, 9, "<refused>"},
        {1.0, 10, "1"},
        {12345, 10, "<refused>"},             // n + 5 bytes for 5 digits
        {12345, 11, "12345"},                 // n + 6
        {-1.2345e-300, 12, "<refused>"},      // the exponent does not fit
        {-1.2345e-300, 13, "-1.2345e-300"},
        {1e20, 21, "<refused>"},              // appended zeros do not fit
        {1e20, 22, "100000000000000000000"},
        {-1.5e-6, 10, "<refused>"},           // leading zeros do not fit
        {-1.5e-6, 11, "-0.0000015"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.value, c.size), c.text) << c.value << " in " << c.size;
}

TEST(NumberText, ShortestRoundTripOfAMillionDoubles)
{
    std::mt19937_64 rng(2024);
    int checked = 0;
    for (int i = 0; i < 1000000; ++i) {
        double v;
        if (i % 2 == 0) {
            uint64_t bits = rng(); // any exponent, subnormals included
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v) || v == 0.0)
                continue;
        } else {
            // Values with short decimal forms across the plain and exponent layouts.
            v = double(int64_t(rng() % 2000001) - 1000000) * std::pow(10.0, int(rng() % 60) - 30);
            if (v == 0.0)
                continue;
        }
        std::string text = Text(v);
        ASSERT_TRUE(ReadsBackAs(text.c_str(), v)) << text;
        std::string digits = Significant(text);
        ASSERT_FALSE(FewerDigitsSuffice(v, int(digits.size()) - 1)) << text;
        ++checked;
    }
    EXPECT_GT(checked, 990000);
}
