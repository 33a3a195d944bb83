#pragma once
// The CPU-usage reporter: while a run is requested, samples the machine's
// CPU utilisation (the sampler blocks for its interval, normally 1 s) and
// sends the label text through `set_label_cpu_usage`.
#include <functional>
#include <string>

namespace run_report {

struct Cpu_Detect_Env {
    std::function<bool()> is_exception;      // my_var.is_exception
    std::function<bool()> on_closing_flag;   // my_var.on_closing_flag
    std::function<bool()> start_flag;        // my_var.start_flag
    std::function<double()> sample;         // percent over 1.0 s, blocks
    std::function<void(const std::string&)> set_label_cpu_usage;  // Main_UI_Signal emitter
    std::function<void(double)> sleep;       // seconds
};

// The thread body. Catches nothing: a failure of the sampler or the emitter
// leaves it for the worker thread's guard.
void cpu_detect(const Cpu_Detect_Env& env);

// "CPU 使用率 : " followed by the percentage with one decimal.
std::string cpu_usage_label(double percent);

}  // namespace run_report
