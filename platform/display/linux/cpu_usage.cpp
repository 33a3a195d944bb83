#include "platform/cpu_usage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {

double round_one_decimal(double value) {
    // printf rounds the exact binary value, ties to even.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return std::strtod(buf, nullptr);
}

std::optional<CpuTimes> parse_proc_stat(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu ", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        std::vector<std::uint64_t> v;
        std::uint64_t x = 0;
        while (fields >> x) v.push_back(x);
        if (!fields.eof() || v.size() < 4) return std::nullopt;
        v.resize(10, 0);
        // user nice system idle iowait irq softirq steal guest guest_nice;
        // guest time is already counted in user and nice.
        const std::uint64_t idle = v[3] + v[4];
        const std::uint64_t busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        return CpuTimes{busy, busy + idle};
    }
    return std::nullopt;
}

double cpu_percent_between(const CpuTimes& before, const CpuTimes& after) {
    if (after.total <= before.total) return 0.0;
    const double total = static_cast<double>(after.total - before.total);
    const double busy = after.busy >= before.busy ? static_cast<double>(after.busy - before.busy) : 0.0;
    double pct = busy / total * 100.0;
    if (pct < 0.0) pct = 0.0;
    if (pct > 100.0) pct = 100.0;
    return round_one_decimal(pct);
}

CpuSampler::CpuSampler(std::string stat_path, Sleep sleep)
    : path_(std::move(stat_path)), sleep_(std::move(sleep)) {
    if (!sleep_) {
        sleep_ = [](double s) {
            if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
        };
    }
}

CpuTimes CpuSampler::read() const {
    std::ifstream f(path_);
    if (!f) throw std::runtime_error("cannot read CPU counters from " + path_);
    std::ostringstream ss;
    ss << f.rdbuf();
    auto t = parse_proc_stat(ss.str());
    if (!t) throw std::runtime_error("no aggregate cpu line in " + path_);
    return *t;
}

double CpuSampler::percent_over(double seconds) {
    const CpuTimes before = read();
    sleep_(seconds);
    const CpuTimes after = read();
    return cpu_percent_between(before, after);
}

}  // namespace platform
