// Number parsing and printing for script values, independent of the process locale: the
// decimal point is always '.', whatever LANG or setlocale say.
#pragma once

#include <cstddef>

// strtod in the C locale (leading white space, sign, decimal, hexadecimal, inf and nan forms).
double CNumber_Strtod(const char* text, char** end);

// The text of printf's "%.<precision>f" in the C locale, written to out (NUL-terminated,
// cut to size); returns the length written.
size_t CNumber_FormatFixed(char* out, size_t size, double value, int precision);

// The texts of printf's "%.<precision>e" and "%.<precision>g" in the C locale, as above.
size_t CNumber_FormatExponent(char* out, size_t size, double value, int precision);
size_t CNumber_FormatGeneral(char* out, size_t size, double value, int precision);
