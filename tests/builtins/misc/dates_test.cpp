// Dates and the game speed through the registered built-ins, under two time zones: fields of
// created dates read back exactly (the first seconds of 1970 and the last of 1969 included),
// validity, shifting, weeks, printing in the user's locale without touching the process's, the
// time-zone setting of the current-time variables, and the game-speed rows.
#include "builtins/builtin_call_support.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "builtins/misc/dates.h"
#include "core/system/timing.h"
#include "vm/links/builtin_globals_link.h"

namespace {

// Runs the date built-ins once per time zone given at the end of the suite. SetUp puts the zone
// and a plain locale into the environment, and TearDown undoes the zone and returns the dates to
// local time, because both are process-wide. Tests build dates with Create and take them apart
// with Fields, so a mistake in either direction shows as a changed field. Those that expect fixed
// values first select UTC with date_set_timezone(1), which makes them independent of the zone.
class Dates : public BuiltinTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        setenv("TZ", GetParam(), 1);
        // The C library takes up a changed TZ here; setting the variable alone need not affect
        // later conversions.
        tzset();
        // The user's locale is read from the environment once, at the first date string.
        setenv("LANG", "C", 1);
        // LC_ALL and LC_TIME take precedence over LANG, so they have to go for "C" to apply.
        unsetenv("LC_ALL");
        unsetenv("LC_TIME");
    }
    void TearDown() override
    {
        // The setting is a global that several tests leave on UTC; the next test must start from
        // local time.
        Date_SetUtc(false);
        unsetenv("TZ");
        tzset();
        BuiltinTest::TearDown();
    }

    double Create(int y, int mo, int d, int h, int mi, int s)
    {
        return Real("date_create_datetime", {R(y), R(mo), R(d), R(h), R(mi), R(s)});
    }
    // year, month, day, hour, minute, second of a date by the current setting.
    std::vector<double> Fields(double date)
    {
        std::vector<double> out;
        for (const char* name : {"date_get_year", "date_get_month", "date_get_day", "date_get_hour",
                                 "date_get_minute", "date_get_second"})
            out.push_back(Real(name, {R(date)}));
        return out;
    }
};

TEST_P(Dates, CreatedDatesReadBackExactlyInEitherSetting)
{
    struct Case {
        int y, mo, d, h, mi, s;
    };
    // The rows sit at the edges: in UTC the last second of 1969 is -1, the value mktime also
    // returns for failure, and 2040 lies past the range of a signed 32-bit count of seconds.
    const Case cases[] = {
        {2020, 2, 29, 12, 0, 0}, {1970, 1, 1, 0, 0, 5}, {1969, 12, 31, 23, 59, 59},
        {1970, 1, 1, 0, 0, 0},   {2040, 6, 15, 10, 20, 30}, {1900, 1, 1, 0, 0, 0},
    };
    for (int zone : {0, 1}) {
        Call("date_set_timezone", {R(zone)});
        for (const Case& c : cases) {
            const double date = Create(c.y, c.mo, c.d, c.h, c.mi, c.s);
            EXPECT_EQ(Fields(date), (std::vector<double>{double(c.y), double(c.mo), double(c.d), double(c.h),
                                                         double(c.mi), double(c.s)}))
                << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s << " zone " << zone;
        }
    }
}

TEST_P(Dates, ValueOfASecondIsItsMiddleInUtc)
{
    Call("date_set_timezone", {R(1)});
    // A date counts days, with 25569 for 1 January 1970, and half a second is added to the whole
    // second: second 5 becomes 5.5 and second -1 becomes -0.5. The value therefore lies half a
    // second from either neighbour, and small rounding errors do not change the second read back.
    EXPECT_DOUBLE_EQ(Create(1970, 1, 1, 0, 0, 5), 25569 + 5.5 / 86400);
    EXPECT_DOUBLE_EQ(Create(1969, 12, 31, 23, 59, 59), 25569 - 0.5 / 86400);
    // Years before 1900 count as 1900; a time alone is on 31 December 1899.
    EXPECT_EQ(Real("date_get_year", {R(Create(1850, 6, 1, 0, 0, 0))}), 1900);
    const double time = Real("date_create_time", {R(6), R(30), R(0)});
    EXPECT_EQ(Fields(time), (std::vector<double>{1899, 12, 31, 6, 30, 0}));
    EXPECT_EQ(Real("date_get_timezone", {}), 1);
    // 5 is no known setting, so the UTC chosen above stays.
    Call("date_set_timezone", {R(5)});
    EXPECT_EQ(Real("date_get_timezone", {}), 1);
}

TEST_P(Dates, CalendarOfALeapDay)
{
    Call("date_set_timezone", {R(1)});
    const double leap = Real("date_create_date", {R(2020), R(2), R(29)});
    // 29 February is day 31 + 29 = 60, with 59 full days before it, hence the hour and second
    // counts. The week is the day of the year divided by 7 without remainder: 60 / 7 is 8. The two
    // checks below the loop show the step, 7 January giving 1 and 6 January 0.
    const struct {
        const char* name;
        double expected;
    } rows[] = {
        {"date_get_year", 2020},          {"date_get_month", 2},          {"date_get_weekday", 6},
        {"date_get_day_of_year", 60},     {"date_get_hour_of_year", 59 * 24},
        {"date_get_second_of_year", 59 * 86400.0},                       {"date_days_in_month", 29},
        {"date_days_in_year", 366},       {"date_leap_year", 1},          {"date_get_week", 8},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Real(row.name, {R(leap)}), row.expected) << row.name;
    EXPECT_EQ(Real("date_get_week", {R(Real("date_create_date", {R(2020), R(1), R(7)}))}), 1);
    EXPECT_EQ(Real("date_get_week", {R(Real("date_create_date", {R(2020), R(1), R(6)}))}), 0);

    // 31 January plus a month is 31 February, which the calendar reads as 2 March.
    const double march = Real("date_inc_month", {R(Real("date_create_date", {R(2020), R(1), R(31)})), R(1)});
    EXPECT_EQ(Real("date_get_month", {R(march)}), 3);
    EXPECT_EQ(Real("date_get_day", {R(march)}), 2);
    const double back = Real("date_inc_second", {R(Create(1970, 1, 1, 0, 0, 0)), R(-1)});
    EXPECT_EQ(Fields(back), (std::vector<double>{1969, 12, 31, 23, 59, 59}));
}

TEST_P(Dates, ValidityRows)
{
    // The last day of 1969 is not valid here, although the same day can be created and read back
    // in the test above. 29 February depends on the year, and 24 hours or 60 minutes are already
    // too many.
    const struct {
        const char* name;
        std::vector<double> args;
        double expected;
    } rows[] = {
        {"date_valid_date", {2019, 2, 29}, 0},  {"date_valid_date", {2020, 2, 29}, 1},
        {"date_valid_date", {1969, 12, 31}, 0}, {"date_valid_date", {2020, 13, 1}, 0},
        {"date_valid_time", {24, 0, 0}, 0},     {"date_valid_time", {-1, 0, 0}, 0},
        {"date_valid_time", {23, 59, 59}, 1},   {"date_valid_datetime", {2020, 2, 29, 23, 59, 59}, 1},
        {"date_valid_datetime", {2020, 2, 29, 23, 60, 0}, 0},
    };
    for (const auto& row : rows) {
        std::vector<ScriptValue> args;
        for (double a : row.args)
            args.push_back(R(a));
        EXPECT_EQ(Real(row.name, args), row.expected) << row.name << " " << row.args[0] << " " << row.args[1];
    }
}

TEST_P(Dates, ValuesThatAreNoSecondGiveNeutralResults)
{
    // The answer depends on the function: -1 for the year and for shifting, 0 for the day of the
    // year, 365 for the length of a year and a fixed text for printing.
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY), 1e300}) {
        EXPECT_EQ(Real("date_get_year", {R(bad)}), -1);
        EXPECT_EQ(Real("date_get_day_of_year", {R(bad)}), 0);
        EXPECT_EQ(Real("date_days_in_year", {R(bad)}), 365);
        EXPECT_EQ(Real("date_inc_day", {R(bad), R(1)}), -1);
        EXPECT_EQ(Text("date_datetime_string", {R(bad)}), "invalid time");
    }
    // A field pushed past its range cannot be converted back.
    EXPECT_EQ(Real("date_inc_year", {R(Create(2020, 1, 1, 0, 0, 0)), R(2147483647)}), -1);
}

TEST_P(Dates, StringsUseTheUserLocaleAndLeaveTheProcessLocale)
{
    Call("date_set_timezone", {R(1)});
    EXPECT_EQ(Text("date_datetime_string", {R(Create(2020, 2, 29, 12, 0, 0))}), "Sat Feb 29 12:00:00 2020");
    // With a null name setlocale changes nothing and returns the current locale, which must still
    // be the one a C program starts with.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST_P(Dates, CurrentTimeVariablesFollowTheSetting)
{
    ASSERT_NE(g_BuiltinVarLink.currentTm, nullptr);
    // In the UTC run both settings give the same hour; the Berlin run is the one that tells them
    // apart.
    for (bool utc : {false, true}) {
        Date_SetUtc(utc);
        std::tm seen = {};
        g_BuiltinVarLink.currentTm(&seen);
        const std::time_t now = std::time(nullptr);
        std::tm expected = {};
        utc ? gmtime_r(&now, &expected) : localtime_r(&now, &expected);
        EXPECT_EQ(seen.tm_year, expected.tm_year);
        EXPECT_EQ(seen.tm_hour, expected.tm_hour) << "utc " << utc;
    }
}

TEST_P(Dates, SpansAndComparisons)
{
    // Two times twelve hours apart on one day separate the comparisons: the date part is equal,
    // the full value is less, and the time part with the arguments swapped is greater.
    const double a = Create(2020, 3, 1, 6, 0, 0), b = Create(2020, 3, 1, 18, 0, 0);
    EXPECT_EQ(Real("date_day_span", {R(a), R(b)}), Real("date_day_span", {R(b), R(a)}));
    EXPECT_NEAR(Real("date_hour_span", {R(a), R(b)}), 12, 1e-6);
    EXPECT_EQ(Real("date_compare_date", {R(a), R(b)}), 0);
    EXPECT_EQ(Real("date_compare_datetime", {R(a), R(b)}), -1);
    EXPECT_EQ(Real("date_compare_time", {R(b), R(a)}), 1);
}

INSTANTIATE_TEST_SUITE_P(Zones, Dates, testing::Values("UTC", "Europe/Berlin"));

class GameSpeed : public BuiltinTest {
protected:
    void TearDown() override
    {
        // The timer is global, so a speed set here would carry over into other tests.
        g_GameTimer.SetFPS(0);
        BuiltinTest::TearDown();
    }
};

TEST_F(GameSpeed, SetAndGetRows)
{
    // Type 0 is frames per second and type 1 microseconds per frame, two views of one stored
    // speed: 20000 microseconds give 1000000 / 20000 = 50 frames.
    Call("game_set_speed", {R(60), R(0)});
    EXPECT_EQ(Real("game_get_speed", {R(0), R(0)}), 60);
    EXPECT_DOUBLE_EQ(Real("game_get_speed", {R(1), R(0)}), 1000000.0 / 60);
    Call("game_set_speed", {R(20000), R(1)});
    EXPECT_EQ(Real("game_get_speed", {R(0), R(0)}), 50);
    // Another type, NaN, a speed that would not be finite, or a negative value change nothing.
    Call("game_set_speed", {R(30), R(7)});
    Call("game_set_speed", {R(std::nan("")), R(0)});
    // 1000000 / 1e-320 is too large for a double and becomes infinite.
    Call("game_set_speed", {R(1e-320), R(1)});
    Call("game_set_speed", {R(INFINITY), R(0)});
    testing::internal::CaptureStdout();
    Call("game_set_speed", {R(-1), R(0)});
    EXPECT_NE(testing::internal::GetCapturedStdout().find("game_set_speed() - game time can't run backwards"),
              std::string::npos);
    EXPECT_EQ(Real("game_get_speed", {R(0), R(0)}), 50);
    // Zero microseconds is accepted and means speed 0, not an infinite one; both types then read
    // 0.
    Call("game_set_speed", {R(0), R(1)});
    EXPECT_EQ(Real("game_get_speed", {R(0), R(0)}), 0);
    EXPECT_EQ(Real("game_get_speed", {R(1), R(0)}), 0);
}

}  // namespace
