// Date.prototype and the Date constructor with its functions: times are milliseconds since
// 1970 in UTC (there is no local time zone). Of the prototype's methods only toISOString is
// provided; every other one throws the "unimplemented function" ReferenceError.
#include <cmath>
#include <cstdio>
#include <ctime>

#include "objects/builtins/builtins.h"
#include "vm/calls/arg_getters.h"

namespace {

// Converts between calendar fields and a count of milliseconds in doubles, and wraps that count in
// Date objects. Going in, FromFields or Parse feeds MakeDay and MakeTime, and MakeDate joins the
// two; a field that is not finite becomes NaN and is passed along, not reported. The count is kept
// in the object's "[[PrimitiveValue]]" property, which NewDate writes and toISOString reads back.
// Going out, toISOString splits it again through YearFromTime, MonthFromTime and DateFromTime.
constexpr double kMsPerDay = 86400000.0;

double Day(double t) { return std::floor(t / kMsPerDay); }
double DaysInYear(double y)
{
    // Three remainders settle the Gregorian rule in order: 2023 fails on 4 (365), 2024 passes on 4
    // but not on 100 (366), 1900 fails on 400 (365), 2000 divides by all three (366).
    const double f = std::fmod(y, 4.0), c = std::fmod(y, 100.0), q = std::fmod(y, 400.0);
    return (f != 0) ? 365 : (c != 0) ? 366 : (q != 0) ? 365 : 366;
}
// Day number of January 1 of y, with 1970 as day 0. The three floors count the leap days passed
// since 1970, so the day a leap year adds shows from the next year on: 1972 gives 730, 1973 gives
// 1095 + 1 = 1096.
double DayFromYear(double y)
{
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}
double TimeFromYear(double y) { return kMsPerDay * DayFromYear(y); }
double YearFromTime(double t)
{
    // The average year length gives only a first guess, and the two loops move it until t lies
    // within the year. For 1971-01-01 (day 365) the guess is 365 / 365.2425, floored to 0, so
    // 1970; the second loop then steps to 1971. The time must be finite.
    double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    while (TimeFromYear(y) > t)
        y -= 1;
    while (TimeFromYear(y + 1) <= t)
        y += 1;
    return y;
}
bool InLeapYear(double t) { return DaysInYear(YearFromTime(t)) == 366; }

// Days before each month in a common year; MonthStart adds the leap day from March (index 2) on.
const int kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

double MonthStart(int month, bool leap) { return kMonthStart[month] + (leap && month >= 2 ? 1 : 0); }

// Scans down from December to the first month that starts on or before the zero-based day of the
// year. Day 59 is February (1) in a leap year, where March starts at 60, and March (2) in a common
// one.
int MonthFromTime(double t)
{
    const double day = Day(t) - DayFromYear(YearFromTime(t));
    const bool leap = InLeapYear(t);
    int m = 11;
    while (m > 0 && day < MonthStart(m, leap))
        --m;
    return m;
}
double DateFromTime(double t)
{
    const double day = Day(t) - DayFromYear(YearFromTime(t));
    // The day of the month counts from 1, hence the + 1: day 59 of a leap year is 59 - 31 + 1 =
    // 29.
    return day - MonthStart(MonthFromTime(t), InLeapYear(t)) + 1;
}
// Remainder in the range 0 to b for a positive b. fmod takes the sign of a, so times before 1970
// and negative months need the correction: -1 with 24 gives 23.
double Positive(double a, double b)
{
    const double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

double MakeTime(double h, double m, double s, double ms)
{
    // The parts have no range check of their own: hour 25 simply adds up to more than one day, and
    // MakeDate carries it over.
    if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms))
        return JS_NaN();
    return std::floor(h) * 3600000.0 + std::floor(m) * 60000.0 + std::floor(s) * 1000.0 + std::floor(ms);
}

double MakeDay(double year, double month, double date)
{
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date))
        return JS_NaN();
    // Whole years are taken out of the month first, which keeps mn within kMonthStart. Month 14 of
    // 2020 becomes month 2 of 2021, and month -1 becomes December of the year before. The date is
    // only added, so date 0 is the last day of the previous month.
    const double y = std::floor(year) + std::floor(std::floor(month) / 12);
    const int mn = int(Positive(std::floor(month), 12));
    return DayFromYear(y) + MonthStart(mn, DaysInYear(y) == 366) + std::floor(date) - 1;
}

double MakeDate(double day, double time)
{
    if (!std::isfinite(day) || !std::isfinite(time))
        return JS_NaN();
    return day * kMsPerDay + time;
}

// Limits a time to 8.64e15 ms, which is 100 million days either side of 1970; beyond that, or when
// not finite, it becomes NaN.
double TimeClip(double t)
{
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15)
        return JS_NaN();
    return std::floor(t);
}

double NowMs()
{
    // std::time counts whole seconds here, so the milliseconds of the current time are 0.
    return double(std::time(nullptr)) * 1000.0;
}

// Year, month, date, hours, minutes, seconds, milliseconds from the arguments (date defaults
// to 1, the rest to 0; a year 0-99 means 1900-1999).
double FromFields(int32_t argc, ScriptValue* args)
{
    double f[7] = {0, 0, 1, 0, 0, 0, 0};
    // Arguments past the seventh are not read.
    for (int32_t i = 0; i < argc && i < 7; ++i)
        f[i] = GetArgReal(args, i);
    if (!std::isnan(f[0]) && f[0] >= 0 && f[0] <= 99)
        f[0] += 1900;
    // The month is zero-based here, unlike in Parse: the arguments 99, 0 mean January 1, 1999.
    return TimeClip(MakeDate(MakeDay(f[0], f[1], f[2]), MakeTime(f[3], f[4], f[5], f[6])));
}

// Reads n digits; false when one is missing.
bool ReadDigits(const char*& p, int n, double* out)
{
    double v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *out = v;
    // The caller's pointer and out change only once all n digits are there, so a failed read
    // leaves both as they were.
    p += n;
    return true;
}

// A field "<separator><n digits>"; false (nothing more is read) when it is not there.
bool Field(const char*& p, char separator, int n, double* out)
{
    if (*p != separator)
        return false;
    // Reads through a copy, so that a separator without its digits is not consumed either.
    const char* q = p + 1;
    if (!ReadDigits(q, n, out))
        return false;
    p = q;
    return true;
}

double Parse(const char* text)
{
    const char* p = text;
    double year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0, offset = 0;
    // The chain stops at the first missing field, and those after it keep their defaults:
    // "2020-06" is June 1, 2020 at midnight. An offset is looked for only after the milliseconds.
    if (ReadDigits(p, 4, &year) && Field(p, '-', 2, &month) && Field(p, '-', 2, &day) && Field(p, 'T', 2, &hour) &&
        Field(p, ':', 2, &minute) && Field(p, ':', 2, &second) && Field(p, '.', 3, &ms) && (*p == '+' || *p == '-')) {
        // A zone ahead of UTC has reached the same clock time earlier, so "+" subtracts: "+02:00"
        // gives -7200000 ms.
        const double sign = *p == '+' ? -1 : 1;
        ++p;
        double oh = 0, om = 0;
        if (ReadDigits(p, 2, &oh)) {
            if (!Field(p, ':', 2, &om))
                om = 0;
        } else {
            oh = 0;
        }
        offset = sign * (oh * 3600000.0 + om * 60000.0);
    }
    // Months in the text count from 1, MakeDay's from 0.
    return MakeDate(MakeDay(year, month - 1, day), MakeTime(hour, minute, second, ms)) + offset;
}

QNObjectBase* NewDate(ScriptValue* result, double time)
{
    QNObjectBase* date = JS_NewObject(JS_DatePrototype, "Date");
    date->AddReal("[[PrimitiveValue]]", time, 0);
    ReleaseValue(*result);
    JS_SetObject(result, date);
    return date;
}

double TimeOfArguments(int32_t argc, ScriptValue* args)
{
    if (argc == 0)
        return NowMs();
    // A single number is the time itself, not a year: 2020 means 2020 ms after the start of 1970.
    if (argc == 1)
        return ValueKind(args[0]) == VALUE_STRING ? Parse(JS_TextOf(&args[0])) : GetArgReal(args, 0);
    // Reading the arguments may run script code: a throw there stores 0.
    const uint8_t pendingBefore = Exception_Pending;
    const double t = FromFields(argc, args);
    return Exception_Pending && !pendingBefore ? 0.0 : t;
}

JS_NATIVE(JS_Date_Construct)
{
    NewDate(result, TimeOfArguments(argc, args));
}

JS_NATIVE(JS_Date_Call)
{
    ScriptValue date;
    SetUndefined(date);
    NewDate(&date, TimeOfArguments(argc, args));
    ScriptValue text;
    SetUnset(text);
    if (F_JS_ToString(&text, &date) == JS_DONE) {
        ReleaseValue(*result);
        // The text passes to result, so only the other branch releases it. Without a text, result
        // stays as the caller set it.
        MoveValue(*result, text);
    } else {
        ReleaseValue(text);
    }
}

JS_NATIVE(JS_Date_now) { SetReal(*result, NowMs()); }

JS_NATIVE(JS_Date_UTC)
{
    SetReal(*result, FromFields(argc, args));
}

JS_NATIVE(JS_Date_parse)
{
    const char* text = argc > 0 ? GetArgString(args, 0) : nullptr;
    // Parse reads its pointer at once, so a null text must be replaced first.
    SetReal(*result, Parse(text ? text : ""));
}

JS_NATIVE(JS_Date_prototype_toISOString)
{
    ScriptValue value;
    SetUnset(value);
    // Without a this object, value stays unset, t becomes NaN and the range check below throws.
    if (QNObjectBase* o = JS_Self(self))
        JS_DefaultGetOwnProperty(o, &value, "[[PrimitiveValue]]");
    const double t = JS_IsNumberKind(ValueKind(value)) ? JS_NumberOf(&value) : JS_NaN();
    // No text for a time outside the representable range (NaN, an infinity, beyond 8.64e15).
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    char text[1024];
    // Each part is floored, then brought into its range by Positive, which keeps times before 1970
    // right: -1 gives 1969-12-31T23:59:59.999Z.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", int32_t(YearFromTime(t)),
                  MonthFromTime(t) + 1, int32_t(DateFromTime(t)), int32_t(Positive(std::floor(t / 3600000.0), 24)),
                  int32_t(Positive(std::floor(t / 60000.0), 60)), int32_t(Positive(std::floor(t / 1000.0), 60)),
                  int32_t(Positive(t, 1000)));
    SetValueString(result, text);
}

const JSMethod kPrototypeMethods[] = {
    {"toString", JS_Global_Unimplemented, 0, 6},
    {"toDateString", JS_Global_Unimplemented, 0, 6},
    {"toTimeString", JS_Global_Unimplemented, 0, 6},
    {"toLocaleString", JS_Global_Unimplemented, 0, 6},
    {"toLocaleDateString", JS_Global_Unimplemented, 0, 6},
    {"toLocaleTimeString", JS_Global_Unimplemented, 0, 6},
    {"valueOf", JS_Global_Unimplemented, 0, 6},
    {"getTime", JS_Global_Unimplemented, 0, 6},
    {"getFullYear", JS_Global_Unimplemented, 0, 6},
    {"getUTCFullYear", JS_Global_Unimplemented, 0, 6},
    {"getMonth", JS_Global_Unimplemented, 0, 6},
    {"getUTCMonth", JS_Global_Unimplemented, 0, 6},
    {"getDate", JS_Global_Unimplemented, 0, 6},
    {"getUTCDate", JS_Global_Unimplemented, 0, 6},
    {"getDay", JS_Global_Unimplemented, 0, 6},
    {"getUTCDay", JS_Global_Unimplemented, 0, 6},
    {"getHours", JS_Global_Unimplemented, 0, 6},
    {"getUTCHours", JS_Global_Unimplemented, 0, 6},
    {"getMinutes", JS_Global_Unimplemented, 0, 6},
    {"getUTCMinutes", JS_Global_Unimplemented, 0, 6},
    {"getSeconds", JS_Global_Unimplemented, 0, 6},
    {"getUTCSeconds", JS_Global_Unimplemented, 0, 6},
    {"getMilliseconds", JS_Global_Unimplemented, 0, 6},
    {"getUTCMilliseconds", JS_Global_Unimplemented, 0, 6},
    {"getTimezoneOffset", JS_Global_Unimplemented, 0, 6},
    {"setTime", JS_Global_Unimplemented, 0, 6},
    {"setMilliseconds", JS_Global_Unimplemented, 0, 6},
    {"setUTCMilliseconds", JS_Global_Unimplemented, 0, 6},
    {"setSeconds", JS_Global_Unimplemented, 0, 6},
    {"setUTCSeconds", JS_Global_Unimplemented, 0, 6},
    {"setMinutes", JS_Global_Unimplemented, 0, 6},
    {"setUTCMinutes", JS_Global_Unimplemented, 0, 6},
    {"setHours", JS_Global_Unimplemented, 0, 6},
    {"setUTCHours", JS_Global_Unimplemented, 0, 6},
    {"setDate", JS_Global_Unimplemented, 0, 6},
    {"setUTCDate", JS_Global_Unimplemented, 0, 6},
    {"setMonth", JS_Global_Unimplemented, 0, 6},
    {"setUTCMonth", JS_Global_Unimplemented, 0, 6},
    {"setFullYear", JS_Global_Unimplemented, 0, 6},
    {"setUTCFullYear", JS_Global_Unimplemented, 0, 6},
    {"toUTCString", JS_Global_Unimplemented, 0, 6},
    {"toISOString", JS_Date_prototype_toISOString, 0, 6},
    {"toJSON", JS_Global_Unimplemented, 0, 6},
};

const JSMethod kFunctions[] = {
    {"now", JS_Date_now, 0, 0},
    {"UTC", JS_Date_UTC, 7, 0},
    {"parse", JS_Date_parse, 0, 0},
};

} // namespace

const JSMethodTable JS_DatePrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
const JSMethodTable JS_DateFunctions = {kFunctions, std::size(kFunctions)};
// Called as a function, Date gives a text; constructed, it gives the object.
const ScriptRefNativeFn JS_Date_CallFn = JS_Date_Call;
const ScriptRefNativeFn JS_Date_ConstructFn = JS_Date_Construct;
