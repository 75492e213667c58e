// SPDX-License-Identifier: MIT
#pragma once

// The time stamps of the five formats as seconds since 1970-01-01T00:00:00Z.

#include <optional>
#include <string_view>

namespace torvel {

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(int year, int month, int day);

struct CivilDate
{
    int year = 1970;
    int month = 1;
    int day = 1;
};

// The proleptic Gregorian date of a day counted from 1970-01-01; daysFromCivil's inverse.
CivilDate civilFromDays(long long days);

struct IsoTime
{
    double seconds = 0; // since 1970-01-01T00:00:00Z
    // The offset from UTC the text gave ("+02:00": 120); empty for "Z" or none.
    std::optional<int> offsetMinutes;
};

// ISO 8601 as GPX and TCX write it: "2026-06-14T07:30:00Z", with optional fractions and a
// "Z" or "±hh:mm"/"±hhmm" offset; no offset is read as UTC. Empty when it is not such a time.
std::optional<IsoTime> parseIsoTimeWithOffset(std::string_view text);
std::optional<double> parseIsoTime(std::string_view text);

// OziExplorer's days since 1899-12-30 (a fraction of a day is the time of day). Empty for
// zero or less, which OziExplorer writes for "no time".
std::optional<double> fromOleDays(double days);

// CompeGPS: "14-JUN-26" and "07:30:00" (years 70-99 are 19xx, others 20xx). Empty when they
// are not a date and time, or are one of the stamps CompeGPS writes for "no time"
// (01-JAN-70 00:00:00, 27-MAR-62 00:00:00).
std::optional<double> parseCompeTime(std::string_view date, std::string_view time);

} // namespace torvel
