/*
 * Splits a guide time into fixed-width digit fields, checks them, and only then does the calendar
 * arithmetic in whole numbers. The helpers check nothing themselves, so parseTime has to validate
 * digits and ranges before relying on them.
 */
#include "core/xmltv/xmltv_time.h"

namespace xmltv {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Has no bounds or digit check: the caller must already know that `width` digits start at `at`.
int number(std::string_view text, std::size_t at, std::size_t width) {
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the month formula free of leap cases.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era 4 gives 584388 and doe is 135080; their sum less 719468 is 0.
    return era * 146097 + qint64(doe) - 719468;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

std::optional<qint64> parseTime(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::size_t digits = 0;
    while (digits < text.size() && isDigit(text[digits]))
        ++digits;
    // A bare date (8 digits) or a half-written field (11 or 13) stops here, so the reads below
    // stay inside the text.
    if (digits != 10 && digits != 12 && digits != 14)
        return std::nullopt;
    const int year = number(text, 0, 4);
    const int month = number(text, 4, 2);
    const int day = number(text, 6, 2);
    const int hour = number(text, 8, 2);
    const int minute = digits >= 12 ? number(text, 10, 2) : 0;
    const int second = digits >= 14 ? number(text, 12, 2) : 0;
    // The month test must come first, as daysInMonth indexes its table with month - 1.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    std::string_view rest = text.substr(digits);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    qint64 offset = 0;
    if (!rest.empty()) {
        // Exactly a sign and four digits pass, so "Z" and "+02:00" give nothing.
        if (rest.size() != 5 || (rest[0] != '+' && rest[0] != '-'))
            return std::nullopt;
        for (std::size_t i = 1; i < 5; ++i)
            if (!isDigit(rest[i]))
                return std::nullopt;
        const int hours = number(rest, 1, 2);
        const int minutes = number(rest, 3, 2);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (rest[0] == '-' ? -1 : 1);
    }
    // Local time is ahead of UTC by the offset, hence the subtraction: 19700101010000 +0100 gives
    // 3600 - 3600 = 0.
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

} // namespace xmltv
