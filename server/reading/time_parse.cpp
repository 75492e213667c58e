// SPDX-License-Identifier: MIT
#include "time_parse.h"

#include "text_fields.h"

#include <cmath>

namespace torvel {

namespace {

// Reads exactly count digits at text[pos]; advances pos.
bool readDigits(std::string_view text, std::size_t &pos, int count, int &value)
{
    // On false, pos is left where it was, but value may already hold the digits read before the
    // bad character; every caller gives up on false, so that partial value is never used.
    if (pos + count > text.size())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

// Consumes c only when it is the next character; when it is missing, or the text has ended, pos
// stays where it was.
bool expect(std::string_view text, std::size_t &pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// Each field is checked against its own range only. The hour, minute and second have no lower
// bound because readDigits never yields a negative value.
bool validClock(int month, int day, int hour, int minute, int second)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 24 && minute <= 59
        && second <= 60;
}

// Whole days times 86400, plus the time of day. For example, 1970-01-02 01:00:00 gives 1·86400 +
// 3600 = 90000. Leap seconds are not counted, so a second of 60 lands on the next minute's first
// second.
double secondsOf(int year, int month, int day, int hour, int minute, double second)
{
    return double(daysFromCivil(year, month, day)) * 86400.0 + hour * 3600.0 + minute * 60.0
        + second;
}

} // namespace

long long daysFromCivil(int year, int month, int day)
{
    // Howard Hinnant's days_from_civil.
    long long y = year - (month <= 2 ? 1 : 0);
    // January and February were counted in the year before, so the leap day falls at the end of a
    // year that starts in March. The division rounds toward minus infinity for negative years, so
    // each 400-year era of 146097 days starts at a multiple of 400.
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    // Days since March 1 of the shifted year, with month m counted from March (0) to February
    // (11). For June, m is 3, and (153·3+2)/5 = 92 = 31+30+31, the days of March to May.
    long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Subtracting 719468 moves day 0 to 1970-01-01, so daysFromCivil(1970, 1, 1) returns 0.
    return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(long long days)
{
    // Howard Hinnant's civil_from_days.
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // The year of the era, from 0 to 399. It is found by taking the leap days of the 4-, 100- and
    // 400-year cycles out of doe before dividing by 365.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so 10 and 11 are January and February, and their civil year is
    // one more than the era's year.
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {int(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

namespace {

// parseIsoTimeWithOffset's work, its results in seconds and offsetMinutes (empty for none):
// doubles and ints come back from this hot call without the optionals' spills.
bool readIsoTime(std::string_view text, double &seconds, int &offsetMinutes, bool &hasOffset)
{
    // Blanks are allowed around the stamp only; any other character left after it refuses the
    // text.
    text = trimmed(text);
    std::size_t pos = 0;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-')
        || !readDigits(text, pos, 2, month) || !expect(text, pos, '-')
        || !readDigits(text, pos, 2, day))
        return false;
    // The date and the time may be joined by 'T', 't' or a space.
    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' '))
        return false;
    ++pos;
    if (!readDigits(text, pos, 2, hour) || !expect(text, pos, ':')
        || !readDigits(text, pos, 2, minute) || !expect(text, pos, ':')
        || !readDigits(text, pos, 2, second))
        return false;
    if (!validClock(month, day, hour, minute, second))
        return false;
    double fraction = 0;
    // A fraction may follow '.' or ','. Each digit is worth a tenth of the one before, so ".25"
    // gives 0.2 + 0.05. A separator with no digits after it refuses the stamp.
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        double scale = 0.1;
        std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start)
            return false;
    }
    offsetMinutes = 0;
    hasOffset = false;
    // 'Z' or 'z' leaves the offset at 0 and hasOffset false, the same as no suffix at all: both
    // are read as UTC.
    if (pos < text.size()) {
        char c = text[pos++];
        if (c == 'Z' || c == 'z') {
        } else if (c == '+' || c == '-') {
            int oh, om = 0;
            if (!readDigits(text, pos, 2, oh))
                return false;
            // The colon is optional, and so are the minutes when the text ends after the hours.
            // "+02" gives 120 minutes and "-0230" gives -150.
            if (pos < text.size() && text[pos] == ':')
                ++pos;
            if (pos < text.size() && !readDigits(text, pos, 2, om))
                return false;
            if (oh > 23 || om > 59)
                return false;
            offsetMinutes = (c == '+' ? 1 : -1) * (oh * 60 + om);
            hasOffset = true;
        } else {
            return false;
        }
    }
    if (pos != text.size())
        return false;
    // Subtracting the offset turns local time into UTC: "2026-06-14T09:30:00+02:00" gives the same
    // seconds as "2026-06-14T07:30:00Z".
    seconds = secondsOf(year, month, day, hour, minute, second + fraction) - offsetMinutes * 60.0;
    return true;
}

} // namespace

std::optional<double> parseIsoTime(std::string_view text)
{
    double seconds = 0;
    int offsetMinutes = 0;
    bool hasOffset = false;
    if (!readIsoTime(text, seconds, offsetMinutes, hasOffset))
        return std::nullopt;
    return seconds;
}

std::optional<IsoTime> parseIsoTimeWithOffset(std::string_view text)
{
    IsoTime time;
    int offsetMinutes = 0;
    bool hasOffset = false;
    if (!readIsoTime(text, time.seconds, offsetMinutes, hasOffset))
        return std::nullopt;
    // The optional is set only when the text gave a signed offset, so "+00:00" yields 0 while "Z"
    // leaves it empty.
    if (hasOffset)
        time.offsetMinutes = offsetMinutes;
    return time;
}

std::optional<double> fromOleDays(double days)
{
    // !(days > 0) is false for NaN as well, so NaN is refused with zero and the negatives.
    if (!(days > 0) || !std::isfinite(days))
        return std::nullopt;
    // 25569 days separate 1899-12-30 from 1970-01-01. For example, 25569.5 gives 43200 s, noon on
    // 1970-01-01.
    constexpr double kDaysFrom1899To1970 = 25569.0;
    return (days - kDaysFrom1899To1970) * 86400.0;
}

std::optional<double> parseCompeTime(std::string_view date, std::string_view time)
{
    static constexpr std::string_view kMonths[]
        = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Exactly nine characters, "dd-MMM-yy", with the dashes at positions 2 and 6.
    if (date.size() != 9 || date[2] != '-' || date[6] != '-')
        return std::nullopt;
    // These exact stamps are refused before any parsing.
    if ((date == "01-JAN-70" || date == "27-MAR-62") && time == "00:00:00")
        return std::nullopt;
    std::size_t pos = 0;
    int day, yy, hour, minute, second;
    if (!readDigits(date, pos, 2, day))
        return std::nullopt;
    int month = 0;
    // The month is matched without regard to case, so "jun" is June. A month name that matches
    // none leaves month at 0.
    for (int m = 0; m < 12; ++m)
        if (equalsIgnoringCase(date.substr(3, 3), kMonths[m]))
            month = m + 1;
    pos = 7;
    if (month == 0 || !readDigits(date, pos, 2, yy))
        return std::nullopt;
    std::size_t tpos = 0;
    // The time must be exactly "hh:mm:ss": no blanks are trimmed and nothing may follow.
    if (!readDigits(time, tpos, 2, hour) || !expect(time, tpos, ':')
        || !readDigits(time, tpos, 2, minute) || !expect(time, tpos, ':')
        || !readDigits(time, tpos, 2, second) || tpos != time.size())
        return std::nullopt;
    if (!validClock(month, day, hour, minute, second))
        return std::nullopt;
    // Two-digit years pivot at 70: 26 gives 2026, 69 gives 2069, and 85 gives 1985.
    int year = yy >= 70 ? 1900 + yy : 2000 + yy;
    return secondsOf(year, month, day, hour, minute, second);
}

} // namespace torvel
