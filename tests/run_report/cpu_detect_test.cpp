#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_ctrl/run_report/cpu_detect.h"
#include "test_support.h"

namespace {

TEST(CpuUsageLabel, OneDecimalAlways) {
    EXPECT_EQ(run_report::cpu_usage_label(0.0), "CPU 使用率 : 0.0");
    EXPECT_EQ(run_report::cpu_usage_label(7), "CPU 使用率 : 7.0");
    EXPECT_EQ(run_report::cpu_usage_label(12.5), "CPU 使用率 : 12.5");
    EXPECT_EQ(run_report::cpu_usage_label(100.0), "CPU 使用率 : 100.0");
}

// Scripted flags; sleeps and samples are counted, never waited for.
struct Fake_Cpu_World {
    bool is_exception = false;
    bool closing = false;
    bool start = false;
    std::vector<double> samples;
    size_t next_sample = 0;
    std::vector<std::string> labels;
    std::vector<double> sleeps;

    run_report::Cpu_Detect_Env env() {
        run_report::Cpu_Detect_Env e;
        e.is_exception = [this] { return is_exception; };
        e.on_closing_flag = [this] { return closing; };
        e.start_flag = [this] { return start; };
        e.sample = [this] {
            const double v = samples.at(next_sample++);
            if (next_sample == samples.size()) start = false;  // the run ends during the last sample
            return v;
        };
        e.set_label_cpu_usage = [this](const std::string& s) { labels.push_back(s); };
        e.sleep = [this](double s) {
            sleeps.push_back(s);
            if (sleeps.size() == 2) start = true;                 // a run is requested
            if (sleeps.size() == 4) closing = true;               // then the window closes
        };
        return e;
    }
};

TEST(CpuDetect, SamplesOnlyDuringARunAndEndsOnClose) {
    h8test::take_log();
    Fake_Cpu_World w;
    w.samples = {7.0, 100.0, 33.33};
    run_report::cpu_detect(w.env());
    // Idle polls of 0.3 s, then back-to-back samples while the run lasts; the
    // sample in progress when the run ends is dropped: the window has gone
    // back to its idle text by the time it would arrive.
    EXPECT_EQ(w.labels, (std::vector<std::string>{"CPU 使用率 : 7.0", "CPU 使用率 : 100.0"}));
    EXPECT_EQ(w.sleeps, (std::vector<double>{0.3, 0.3, 0.3, 0.3}));
    EXPECT_EQ(h8test::take_log(), "INFO|Game_Ctrl|in cpu_detect\nINFO|Game_Ctrl|in cpu_detect, detect app closed\n");
}

TEST(CpuDetect, FailedThreadWinsOverClosing) {
    h8test::take_log();
    Fake_Cpu_World w;
    w.is_exception = true;
    w.closing = true;
    w.start = true;
    run_report::cpu_detect(w.env());
    EXPECT_TRUE(w.labels.empty());
    EXPECT_EQ(h8test::take_log(), "INFO|Game_Ctrl|in cpu_detect\nINFO|Game_Ctrl|in cpu_detect, some thread died\n");
}

TEST(CpuDetect, SamplerFailureIsNotCaught) {
    Fake_Cpu_World w;
    w.start = true;
    auto env = w.env();
    env.sample = []() -> double { throw std::runtime_error("no /proc/stat"); };
    EXPECT_THROW(run_report::cpu_detect(env), std::runtime_error);
}

}  // namespace
