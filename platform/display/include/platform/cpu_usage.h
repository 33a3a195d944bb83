#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Aggregate counters of the "cpu" line of /proc/stat, in clock ticks.
struct CpuTimes {
    std::uint64_t busy = 0;   // user + nice + system + irq + softirq + steal
    std::uint64_t total = 0;  // busy + idle + iowait
};

// Parses the first "cpu " line of a /proc/stat text; nullopt when absent or malformed.
std::optional<CpuTimes> parse_proc_stat(const std::string& text);

// Percent busy between two snapshots, 0.0 .. 100.0 rounded to one decimal
// (0.0 when no tick passed).
double cpu_percent_between(const CpuTimes& before, const CpuTimes& after);

// Samples a /proc/stat-format file twice, `seconds` apart, through `sleep`.
class CpuSampler {
public:
    using Sleep = std::function<void(double seconds)>;

    explicit CpuSampler(std::string stat_path = "/proc/stat", Sleep sleep = {});
    // Throws std::runtime_error when the file cannot be read or parsed.
    double percent_over(double seconds);

private:
    CpuTimes read() const;

    std::string path_;
    Sleep sleep_;
};

// Rounds to one decimal on the value's exact binary form, halves to even.
double round_one_decimal(double value);

}  // namespace platform
