#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/cpu_usage.h"

using namespace platform;

namespace {

std::filesystem::path temp_file(const std::string& stem) {
    return std::filesystem::temp_directory_path() /
           (stem + "_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

void write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

}  // namespace

TEST(CpuUsage, ParsesAggregateLine) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    auto t = parse_proc_stat("cpu  10 2 3 80 5 1 1 0 7 0\ncpu0 1 1 1 1 1 1 1 1 1 1\nintr 5\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->busy, 17u);   // guest is already inside user
    EXPECT_EQ(t->total, 102u);
    auto old_kernel = parse_proc_stat("cpu 4 0 4 12\n");  // only four columns
    ASSERT_TRUE(old_kernel);
    EXPECT_EQ(old_kernel->busy, 8u);
    EXPECT_EQ(old_kernel->total, 20u);
    EXPECT_FALSE(parse_proc_stat("cpu0 1 2 3 4\n"));
    EXPECT_FALSE(parse_proc_stat("cpu  1 2 x 4\n"));
    EXPECT_FALSE(parse_proc_stat(""));
}

TEST(CpuUsage, PercentBetweenSnapshots) {
    struct Case {
        CpuTimes a, b;
        double expect;
    } cases[] = {
        {{100, 1000}, {100, 1100}, 0.0},     // idle
        {{100, 1000}, {200, 1100}, 100.0},   // fully busy
        {{0, 0}, {1, 3}, 33.3},
        {{0, 0}, {2, 3}, 66.7},
        {{0, 0}, {1, 8}, 12.5},
        {{50, 500}, {50, 500}, 0.0},         // no tick passed
        {{50, 500}, {40, 400}, 0.0},         // counters went back (reset)
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(cpu_percent_between(c.a, c.b), c.expect);
}

TEST(CpuUsage, RoundsOnTheExactBinaryValue) {
    EXPECT_DOUBLE_EQ(round_one_decimal(0.25), 0.2);   // exact half goes to even
    EXPECT_DOUBLE_EQ(round_one_decimal(0.75), 0.8);
    EXPECT_DOUBLE_EQ(round_one_decimal(0.35), 0.3);   // 0.35 is stored a hair below
    EXPECT_DOUBLE_EQ(round_one_decimal(99.96), 100.0);
}

TEST(CpuUsage, SamplerReadsTwoSnapshotsAroundItsSleep) {
    const auto path = temp_file("stat");
    write(path, "cpu  100 0 100 800 0 0 0 0 0 0\n");
    double slept = 0;
    CpuSampler sampler(path.string(), [&](double s) {
        slept += s;
        write(path, "cpu  130 0 120 850 0 0 0 0 0 0\n");  // +50 busy, +50 idle
    });
    EXPECT_DOUBLE_EQ(sampler.percent_over(1.0), 50.0);
    EXPECT_DOUBLE_EQ(slept, 1.0);

    write(path, "no counters here\n");
    EXPECT_THROW(sampler.percent_over(1.0), std::runtime_error);
    std::filesystem::remove(path);
    EXPECT_THROW(sampler.percent_over(1.0), std::runtime_error);
}

TEST(CpuUsage, RealProcStatGivesAPercent) {
    CpuSampler sampler("/proc/stat", [](double) {});
    const double v = sampler.percent_over(0.0);
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 100.0);
}
