/*
 * Converts between millisecond UTC time points and fixed-position text. The parser also takes
 * fractions of one to nine digits and drops those past the third, so text written by the formatter
 * for years 0 to 9999 reads back to the same instant.
 */
#include "PrylRuntime/library/LibraryGame.hpp"

#include <cstdio>

namespace prylruntime {
namespace {

// Reads `count` decimal digits at `at`; nothing when any is not a digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::string formatTimestamp(LibraryTimestamp timestamp)
{
    using namespace std::chrono;
    // Rounds towards the earlier day even before 1970, which keeps the time of day from going
    // negative: -1 ms becomes 1969-12-31T23:59:59.999Z.
    const auto day = floor<days>(timestamp);
    const year_month_day date(day);
    const hh_mm_ss time(timestamp - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

std::optional<LibraryTimestamp> parseTimestamp(std::string_view text)
{
    using namespace std::chrono;
    // yyyy-mm-ddThh:mm:ss.f…Z
    if (text.size() < 22 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != '.' || text.back() != 'Z')
        return std::nullopt;
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    // Twenty characters precede the fraction and the Z follows it, so the minimum size of 22
    // guarantees one digit. The limit of nine keeps the value read by digits() within an int.
    const std::size_t fractionDigits = text.size() - 21;
    if (!y || !mo || !d || !h || !mi || !s || fractionDigits > 9 || !digits(text, 20, fractionDigits))
        return std::nullopt;
    const year_month_day date { year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d)) };
    // Refuses days the month lacks, such as 2026-02-30, and also a leap second written as 60.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    int milliseconds = 0;
    // Missing digits count as zeros: ".5" goes 5, 50, 500, while ".6789" stops at 678.
    for (std::size_t i = 0; i < 3; ++i)
        milliseconds = milliseconds * 10 + (i < fractionDigits ? text[20 + i] - '0' : 0);
    return sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) + std::chrono::milliseconds(milliseconds);
}

} // namespace prylruntime
