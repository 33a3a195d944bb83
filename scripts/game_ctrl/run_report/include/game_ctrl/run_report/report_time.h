#pragma once
// The engine's UTC+8 clock for names and keys, whatever the machine's zone.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace run_report {

using Wall_Clock = std::function<std::chrono::system_clock::time_point()>;

// The real wall clock.
Wall_Clock system_wall_clock();

// Whole seconds since the epoch (fraction dropped, towards the past).
std::int64_t epoch_seconds(std::chrono::system_clock::time_point t);

// UTC+8 calendar time of `t` written with strftime's `fmt`.
std::string utc8_format(std::chrono::system_clock::time_point t, const char* fmt);

// File name of a Telegram photo: "%Y%m%d_%H%M%S.jpg" in UTC+8.
std::string telegram_photo_file_name(std::chrono::system_clock::time_point t);

// Reads a 17-character "%Y%m%d_%H_%M_%S" stamp as UTC+8 wall-clock time and
// returns the seconds since the epoch; nullopt when it is not such a stamp
// (wrong length or separators, non-digits, or no such calendar moment).
std::optional<std::int64_t> parse_utc8_stamp(std::string_view stamp);

}  // namespace run_report
