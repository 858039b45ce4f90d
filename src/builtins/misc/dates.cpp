// Date built-ins of the "Misc.." group: creating, checking, shifting, taking apart, comparing
// and printing dates through the platform's calendar functions, with 64-bit seconds.
#include "builtins/misc/dates.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "builtins/misc/misc_families.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/vm_error.h"

namespace {

// A date is a real count of days with the time of day as its fraction, in UTC whatever the
// setting: 25570.5 is noon UTC on 2 January 1970.
constexpr double kUnixEpochDate = 25569.0;   // 1 January 1970
constexpr double kSecondsPerDay = 86400.0;
// Seconds far enough from 1970 (about 3 x 10^11 years) that no calendar can hold them; beyond
// them a date cannot be broken down.
constexpr double kSecondsLimit = 1e19 / 1000.0;

// Shared by the whole process: false reads and builds calendar fields in local time, true in UTC.
// It changes how a date is taken apart, never the stored number, and F_Inc does not consult it.
bool s_utc = false;

bool LeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// month0 counts from 0 as tm_mon does. A month outside the table answers 0 days instead of being
// used as an index.
int32_t DaysInMonth(int64_t year, int32_t month0)
{
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month0 < 0 || month0 > 11)
        return 0;
    return month0 == 1 && LeapYear(year) ? 29 : kDays[month0];
}

bool BreakDownSeconds(int64_t seconds, bool utc, std::tm* out)
{
    const std::time_t t = std::time_t(seconds);
    // Both calls return null when the year does not fit tm_year, which becomes false here.
    return (utc ? gmtime_r(&t, out) : localtime_r(&t, out)) != nullptr;
}

// Converts fields to a second by the setting. A failed conversion leaves tm_wday as preset,
// since -1 is also the answer for 1969-12-31 23:59:59 UTC.
bool MakeSeconds(std::tm* fields, bool utc, int64_t* seconds)
{
    fields->tm_wday = -1;
    const std::time_t t = utc ? timegm(fields) : mktime(fields);
    if (fields->tm_wday == -1)
        return false;
    *seconds = int64_t(t);
    return true;
}

// Calendar fields made from 64-bit sums; false when a sum does not fit a field.
bool FitField(int64_t value, int* field)
{
    // The sum arrives in 64 bits so that it can be checked before it is narrowed; on false the
    // field keeps its old value.
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    *field = int(value);
    return true;
}

void SetDate(ScriptValue* result, int64_t seconds) { SetReal(*result, Date_FromSeconds(seconds)); }

// Day of the year counted from 1 with the leap-year table.
int64_t DayOfYear(const std::tm& t)
{
    // For 1 March 2024 this gives 1 + 31 + 29 = 61, one more than tm_yday, which counts from 0.
    int64_t day = t.tm_mday;
    for (int32_t m = 0; m < t.tm_mon && m < 12; ++m)
        day += DaysInMonth(int64_t(t.tm_year) + 1900, m);
    return day;
}

// Counts from 0, hence the day less one: 2 January 01:00:00 gives 86400 + 3600 = 90000. Each day
// is taken as 86400 seconds, so a local clock change during the year does not show.
int64_t SecondOfYear(const std::tm& t)
{
    return (DayOfYear(t) - 1) * 86400 + int64_t(t.tm_hour) * 3600 + int64_t(t.tm_min) * 60 + t.tm_sec;
}

// Exact, with no epsilon. A NaN on either side fails both tests and comes out as -1.
double Compare(double a, double b) { return a == b ? 0.0 : (a > b ? 1.0 : -1.0); }

// Truncation goes towards zero, so a negative date keeps a negative time: -1.25 gives -0.25.
double TimeOf(double v) { return v - std::trunc(v); }

// ---- creating and checking ----

void Create(ScriptValue* result, std::tm fields)
{
    // A negative value lets mktime work out whether daylight saving applies. Left at 0, a summer
    // time would be read as standard time and come back shifted.
    fields.tm_isdst = -1;
    int64_t seconds = 0;
    if (!MakeSeconds(&fields, s_utc, &seconds)) {
        RuntimeError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    SetDate(result, seconds);
}

void F_CreateDatetime(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    std::tm t = {};
    const int64_t year = int64_t(GetArgInt32(args, 0)) - 1900;
    // Years before 1900 are taken as 1900, so 1850 gives -50 and then 0. F_CreateDate passes such
    // years on instead.
    t.tm_year = int(year < 0 ? 0 : year);
    t.tm_mon = int(int64_t(GetArgInt32(args, 1)) - 1);
    // Day and time go in unchecked, because the conversion carries any excess over: 32 January
    // becomes 1 February, and day 0 the last day of the month before.
    t.tm_mday = GetArgInt32(args, 2);
    t.tm_hour = GetArgInt32(args, 3);
    t.tm_min = GetArgInt32(args, 4);
    t.tm_sec = GetArgInt32(args, 5);
    Create(result, t);
}

void F_CreateDate(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    std::tm t = {};
    const int64_t year = int64_t(GetArgInt32(args, 0)) - 1900;
    const int64_t month = int64_t(GetArgInt32(args, 1)) - 1;
    // Only numbers near the bottom of int32 fail here, where taking off 1900 or 1 would leave the
    // range of the field.
    if (!FitField(year, &t.tm_year) || !FitField(month, &t.tm_mon)) {
        RuntimeError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    t.tm_mday = GetArgInt32(args, 2);
    Create(result, t);
}

void F_CreateTime(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Year, month and day all stay 0, and day 0 of January 1900 is carried back to 31 December
    // 1899, day number 1. In UTC, 06:00:00 therefore gives about 1.25, and TimeOf recovers the
    // time from the fraction.
    std::tm t = {};
    t.tm_hour = GetArgInt32(args, 0);
    t.tm_min = GetArgInt32(args, 1);
    t.tm_sec = GetArgInt32(args, 2);
    Create(result, t);
}

bool ValidDate(int32_t year, int32_t month, int32_t day)
{
    // There is no upper limit on the year. The day is held against the month's real length, so 29
    // February passes for 2024 and fails for 2023.
    return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month - 1);
}

bool ValidTime(int32_t hour, int32_t minute, int32_t second)
{
    // The unsigned casts let one comparison cover both ends, since -1 becomes 4294967295. A leap
    // second, 60, is refused.
    return uint32_t(hour) <= 23 && uint32_t(minute) <= 59 && uint32_t(second) <= 59;
}

void F_ValidDatetime(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const bool date = ValidDate(GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2));
    const bool time = ValidTime(GetArgInt32(args, 3), GetArgInt32(args, 4), GetArgInt32(args, 5));
    SetReal(*result, date && time ? 1.0 : 0.0);
}

void F_ValidDate(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t year = GetArgInt32(args, 0);
    const int32_t month = GetArgInt32(args, 1);
    SetReal(*result, ValidDate(year, month, GetArgInt32(args, 2)) ? 1.0 : 0.0);
}

void F_ValidTime(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t hour = GetArgInt32(args, 0);
    const int32_t minute = GetArgInt32(args, 1);
    SetReal(*result, ValidTime(hour, minute, GetArgInt32(args, 2)) ? 1.0 : 0.0);
}

// ---- shifting: the fields in UTC, one of them moved, normalised by timegm ----

enum Unit { kYear, kMonth, kWeek, kDay, kHour, kMinute, kSecond };

template <Unit U>
void F_Inc(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double date = GetArgReal(args, 0);
    const int64_t amount = GetArgInt32(args, 1);
    // Set before anything can fail, so each early return below leaves -1 as the answer.
    SetReal(*result, -1);
    int64_t seconds = 0;
    std::tm t = {};
    // UTC has no clock changes, so adding a day always moves the date by exactly 24 hours. The
    // fraction of a second is dropped by Date_ToSeconds, so even a shift by 0 may alter the number
    // slightly.
    if (!Date_ToSeconds(date, &seconds) || !BreakDownSeconds(seconds, true, &t))
        return;
    int* field = nullptr;
    int64_t add = amount;
    switch (U) {
    case kYear: field = &t.tm_year; break;
    // The day is kept and any excess carried over: 31 January 2023 plus one month is 31 February,
    // which timegm turns into 3 March.
    case kMonth: field = &t.tm_mon; break;
    // The product is formed in 64 bits, so a large count of weeks cannot overflow before FitField
    // sees it.
    case kWeek: field = &t.tm_mday; add = amount * 7; break;
    case kDay: field = &t.tm_mday; break;
    case kHour: field = &t.tm_hour; break;
    case kMinute: field = &t.tm_min; break;
    case kSecond: field = &t.tm_sec; break;
    }
    if (!FitField(int64_t(*field) + add, field) || !MakeSeconds(&t, true, &seconds))
        return;
    SetDate(result, seconds);
}

// ---- taking apart ----

enum Field { kFYear, kFMonth, kFWeek, kFDay, kFHour, kFMinute, kFSecond, kFWeekday };

template <Field F>
void F_Get(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    std::tm t = {};
    // A date that cannot be broken down answers -1 here, whereas F_OfYear leaves the result as it
    // was handed in.
    if (!Date_BreakDown(GetArgReal(args, 0), &t)) {
        SetReal(*result, -1);
        return;
    }
    double value = 0;
    switch (F) {
    case kFYear: value = double(int64_t(t.tm_year) + 1900); break;
    case kFMonth: value = t.tm_mon + 1; break;
    // Whole sevens of the day number, not a calendar week: days 1 to 6 give 0, day 7 gives 1 and
    // 31 December gives 52. Negative years give 0.
    case kFWeek: value = int64_t(t.tm_year) + 1900 < 0 ? 0.0 : double(DayOfYear(t) / 7); break;
    case kFDay: value = t.tm_mday; break;
    case kFHour: value = t.tm_hour; break;
    case kFMinute: value = t.tm_min; break;
    case kFSecond: value = t.tm_sec; break;
    // 0 is Sunday and 6 is Saturday.
    case kFWeekday: value = t.tm_wday; break;
    }
    SetReal(*result, value);
}

enum YearPosition { kDayOfYear, kHourOfYear, kMinuteOfYear, kSecondOfYear };

template <YearPosition P>
void F_OfYear(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    std::tm t = {};
    if (!Date_BreakDown(GetArgReal(args, 0), &t))
        return;
    int64_t value = 0;
    switch (P) {
    case kDayOfYear: value = DayOfYear(t); break;
    // Days count from 1 but hours from 0, so 03:00 on 2 January is 24 + 3 = 27.
    case kHourOfYear: value = (DayOfYear(t) - 1) * 24 + t.tm_hour; break;
    case kMinuteOfYear: value = SecondOfYear(t) / 60; break;
    case kSecondOfYear: value = SecondOfYear(t); break;
    }
    SetReal(*result, double(value));
}

// ---- spans and comparisons ----

template <int Numerator, int DenominatorTimes100>
void F_Span(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double a = GetArgReal(args, 0);
    const double b = GetArgReal(args, 1);
    // The divisor comes in hundredths so that 365.25 days can be an integer template parameter.
    // With <12, 36525>, 30.4375 days give 1 month. The result is unsigned and not rounded to whole
    // units.
    SetReal(*result, std::fabs(a - b) * double(Numerator) / (double(DenominatorTimes100) / 100.0));
}

void F_CompareDatetime(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double a = GetArgReal(args, 0);
    SetReal(*result, Compare(a, GetArgReal(args, 1)));
}

void F_CompareDate(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The conversion to int32 is what removes the time. F_DateOf uses the same getter, so both
    // agree on the day, and the time zone setting plays no part.
    const int32_t a = GetArgInt32(args, 0);
    SetReal(*result, Compare(a, GetArgInt32(args, 1)));
}

void F_CompareTime(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double a = GetArgReal(args, 0);
    // The days are ignored, so 25570.75 ranks above 40000.25.
    SetReal(*result, Compare(TimeOf(a), TimeOf(GetArgReal(args, 1))));
}

void F_DateOf(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, GetArgInt32(args, 0));
}

void F_TimeOf(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, TimeOf(GetArgReal(args, 0)));
}

// ---- strings, in the user's locale without switching the process's ----

locale_t UserLocale()
{
    // Built once, on the first call, and kept for the life of the process. If the first request
    // yields no locale, the "C" locale is used.
    static locale_t locale = [] {
        locale_t made = newlocale(LC_ALL_MASK, "", locale_t(0));
        return made != locale_t(0) ? made : newlocale(LC_ALL_MASK, "C", locale_t(0));
    }();
    return locale;
}

void Format(ScriptValue* result, ScriptValue* args, const char* format)
{
    std::tm t = {};
    if (!Date_BreakDown(GetArgReal(args, 0), &t)) {
        SetValueString(result, "invalid time");
        return;
    }
    char text[1024];
    const size_t length = strftime_l(text, sizeof text, format, &t, UserLocale());
    // strftime_l returns 0 and leaves the buffer unspecified when the text does not fit, so ending
    // it at length turns that case into an empty text.
    text[length] = '\0';
    SetValueString(result, text);
}

void F_DatetimeString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // %c is the locale's date and time together; the two functions below use %x for the date alone
    // and %X for the time alone.
    Format(result, args, "%c");
}

void F_DateString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    Format(result, args, "%x");
}

void F_TimeString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    Format(result, args, "%X");
}

// ---- the year and month of a date ----

void F_DaysInMonth(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    std::tm t = {};
    if (Date_BreakDown(GetArgReal(args, 0), &t))
        SetReal(*result, DaysInMonth(int64_t(t.tm_year) + 1900, t.tm_mon));
}

void F_DaysInYear(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    std::tm t = {};
    const bool ok = Date_BreakDown(GetArgReal(args, 0), &t);
    // A date that cannot be broken down counts as a common year: 365 here, and 0 in F_LeapYear.
    SetReal(*result, ok && LeapYear(int64_t(t.tm_year) + 1900) ? 366 : 365);
}

void F_LeapYear(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    std::tm t = {};
    const bool ok = Date_BreakDown(GetArgReal(args, 0), &t);
    SetReal(*result, ok && LeapYear(int64_t(t.tm_year) + 1900) ? 1 : 0);
}

void F_IsToday(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    std::tm t = {};
    if (!Date_BreakDown(GetArgReal(args, 0), &t))
        return;
    std::tm now = {};
    Date_GetCurrentTm(&now);
    // Both sides are broken down by the same setting, so the day turns at local midnight or at UTC
    // midnight accordingly.
    SetReal(*result, t.tm_year == now.tm_year && t.tm_mon == now.tm_mon && t.tm_yday == now.tm_yday ? 1 : 0);
}

// ---- the current date and the setting ----

void F_Current(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    SetDate(result, int64_t(std::time(nullptr)));
}

void F_SetTimezone(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    Date_SetUtc(GetArgInt32(args, 0) != 0);
}

void F_GetTimezone(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    SetReal(*result, s_utc ? 1 : 0);
}

}  // namespace

bool Date_ToSeconds(double value, int64_t* seconds)
{
    // Floor, not truncation, so that moments before 1970 also belong to the second that began
    // before them: half a second before the epoch is second -1.
    const double s = std::floor((value - kUnixEpochDate) * kSecondsPerDay);
    // Written as a negated "less than" so that NaN is refused too. The limit also keeps the cast
    // to int64 below within range.
    if (!(std::fabs(s) < kSecondsLimit))
        return false;
    *seconds = int64_t(s);
    return true;
}

double Date_FromSeconds(int64_t seconds)
{
    // The half second puts the date in the middle of its second. Without it, a quotient rounded
    // slightly down would be floored by Date_ToSeconds to the second before; with it, second 86400
    // comes back as about 86400.5 and floors to 86400.
    return (double(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDate;
}

bool Date_BreakDown(double value, std::tm* out)
{
    int64_t seconds = 0;
    return Date_ToSeconds(value, &seconds) && BreakDownSeconds(seconds, s_utc, out);
}

void Date_SetUtc(bool utc) { s_utc = utc; }

bool Date_IsUtc() { return s_utc; }

void Date_GetCurrentTm(std::tm* out)
{
    // On failure the caller gets zeroed fields instead of whatever the buffer held.
    if (!BreakDownSeconds(int64_t(std::time(nullptr)), s_utc, out))
        std::memset(out, 0, sizeof *out);
}

// The third argument matches how many entries of args each function reads. The functions index
// args without looking at the count, so the two must change together.
void MiscFns_RegisterDates()
{
    // All three names share one function, so the "date" and "time" forms also return the full day
    // and time.
    Function_Add("date_current_datetime", F_Current, 0, 0);
    Function_Add("date_current_date", F_Current, 0, 0);
    Function_Add("date_current_time", F_Current, 0, 0);
    Function_Add("date_create_datetime", F_CreateDatetime, 6, 0);
    Function_Add("date_create_date", F_CreateDate, 3, 0);
    Function_Add("date_create_time", F_CreateTime, 3, 0);
    Function_Add("date_valid_datetime", F_ValidDatetime, 6, 0);
    Function_Add("date_valid_date", F_ValidDate, 3, 0);
    Function_Add("date_valid_time", F_ValidTime, 3, 0);
    Function_Add("date_inc_year", F_Inc<kYear>, 2, 0);
    Function_Add("date_inc_month", F_Inc<kMonth>, 2, 0);
    Function_Add("date_inc_week", F_Inc<kWeek>, 2, 0);
    Function_Add("date_inc_day", F_Inc<kDay>, 2, 0);
    Function_Add("date_inc_hour", F_Inc<kHour>, 2, 0);
    Function_Add("date_inc_minute", F_Inc<kMinute>, 2, 0);
    Function_Add("date_inc_second", F_Inc<kSecond>, 2, 0);
    Function_Add("date_get_year", F_Get<kFYear>, 1, 0);
    Function_Add("date_get_month", F_Get<kFMonth>, 1, 0);
    Function_Add("date_get_week", F_Get<kFWeek>, 1, 0);
    Function_Add("date_get_day", F_Get<kFDay>, 1, 0);
    Function_Add("date_get_hour", F_Get<kFHour>, 1, 0);
    Function_Add("date_get_minute", F_Get<kFMinute>, 1, 0);
    Function_Add("date_get_second", F_Get<kFSecond>, 1, 0);
    Function_Add("date_get_weekday", F_Get<kFWeekday>, 1, 0);
    Function_Add("date_get_day_of_year", F_OfYear<kDayOfYear>, 1, 0);
    Function_Add("date_get_hour_of_year", F_OfYear<kHourOfYear>, 1, 0);
    Function_Add("date_get_minute_of_year", F_OfYear<kMinuteOfYear>, 1, 0);
    Function_Add("date_get_second_of_year", F_OfYear<kSecondOfYear>, 1, 0);
    Function_Add("date_year_span", F_Span<1, 36525>, 2, 0);
    Function_Add("date_month_span", F_Span<12, 36525>, 2, 0);
    Function_Add("date_week_span", F_Span<1, 700>, 2, 0);
    Function_Add("date_day_span", F_Span<1, 100>, 2, 0);
    Function_Add("date_hour_span", F_Span<24, 100>, 2, 0);
    Function_Add("date_minute_span", F_Span<1440, 100>, 2, 0);
    Function_Add("date_second_span", F_Span<86400, 100>, 2, 0);
    Function_Add("date_compare_datetime", F_CompareDatetime, 2, 0);
    Function_Add("date_compare_date", F_CompareDate, 2, 0);
    Function_Add("date_compare_time", F_CompareTime, 2, 0);
    Function_Add("date_date_of", F_DateOf, 1, 0);
    Function_Add("date_time_of", F_TimeOf, 1, 0);
    Function_Add("date_datetime_string", F_DatetimeString, 1, 0);
    Function_Add("date_date_string", F_DateString, 1, 0);
    Function_Add("date_time_string", F_TimeString, 1, 0);
    Function_Add("date_days_in_month", F_DaysInMonth, 1, 0);
    Function_Add("date_days_in_year", F_DaysInYear, 1, 0);
    Function_Add("date_leap_year", F_LeapYear, 1, 0);
    Function_Add("date_is_today", F_IsToday, 1, 0);
    Function_Add("date_set_timezone", F_SetTimezone, 1, 0);
    Function_Add("date_get_timezone", F_GetTimezone, 0, 0);
}
