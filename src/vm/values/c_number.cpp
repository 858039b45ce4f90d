// C-locale number conversions through a locale object of our own, so that nothing depends on
// the global locale another part of the process may have set.
#include "vm/values/c_number.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

locale_t CLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

double CNumber_Strtod(const char* text, char** end)
{
    return strtod_l(text, end, CLocale());
}

namespace {

size_t Format(char* out, size_t size, double value, int precision, std::chars_format form)
{
    if (size == 0)
        return 0;
    char buffer[512];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, form, precision);
    size_t length = r.ec == std::errc() ? size_t(r.ptr - buffer) : 0;
    if (length >= size)
        length = size - 1;
    std::memcpy(out, buffer, length);
    out[length] = '\0';
    return length;
}

} // namespace

size_t CNumber_FormatFixed(char* out, size_t size, double value, int precision)
{
    return Format(out, size, value, precision, std::chars_format::fixed);
}

size_t CNumber_FormatExponent(char* out, size_t size, double value, int precision)
{
    return Format(out, size, value, precision, std::chars_format::scientific);
}

size_t CNumber_FormatGeneral(char* out, size_t size, double value, int precision)
{
    return Format(out, size, value, precision, std::chars_format::general);
}
