#include "game_ctrl/run_report/report_time.h"

#include <ctime>

namespace run_report {

namespace {

constexpr std::int64_t kUtc8Offset = 8 * 3600;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

Wall_Clock system_wall_clock() {
    return [] { return std::chrono::system_clock::now(); };
}

std::int64_t epoch_seconds(std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::string utc8_format(std::chrono::system_clock::time_point t, const char* fmt) {
    const std::time_t s = static_cast<std::time_t>(epoch_seconds(t) + kUtc8Offset);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
    return std::string(buf, n);
}

std::string telegram_photo_file_name(std::chrono::system_clock::time_point t) {
    return utc8_format(t, "%Y%m%d_%H%M%S") + ".jpg";
}

std::optional<std::int64_t> parse_utc8_stamp(std::string_view s) {
    // YYYYmmdd_HH_MM_SS
    if (s.size() != 17 || s[8] != '_' || s[11] != '_' || s[14] != '_') return std::nullopt;
    auto num = [&](size_t pos, size_t len) -> int {
        int v = 0;
        for (size_t i = pos; i < pos + len; ++i) {
            if (s[i] < '0' || s[i] > '9') return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const int y = num(0, 4), mo = num(4, 2), d = num(6, 2);
    const int h = num(9, 2), mi = num(12, 2), se = num(15, 2);
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 ||
        se > 59 || y < 1)
        return std::nullopt;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int dim = (mo == 2 && leap(y)) ? 29 : kDays[mo - 1];
    if (d > dim) return std::nullopt;
    return days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
           h * 3600 + mi * 60 + se - kUtc8Offset;
}

}  // namespace run_report
