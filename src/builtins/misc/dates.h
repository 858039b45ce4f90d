// Dates of the "Misc.." group: a date is a real counting days since 30 December 1899 00:00 UTC,
// whose fraction is the time of day. Dates are read in local time or in UTC by one setting.
#pragma once

#include <cstdint>
#include <ctime>

// The current time broken down by the setting (the current_year family of variables).
void Date_GetCurrentTm(std::tm* out);

// The second a date stands for: floor((v - 25569) x 86400); false for a value that cannot be
// a second (NaN, infinite or far out of range).
bool Date_ToSeconds(double value, int64_t* seconds);
// The date of a second: the middle of that second.
double Date_FromSeconds(int64_t seconds);
// The calendar fields of a date by the setting; false when it cannot be broken down.
bool Date_BreakDown(double value, std::tm* out);
// Switches the setting: false local time, true UTC.
void Date_SetUtc(bool utc);
bool Date_IsUtc();
