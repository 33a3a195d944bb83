#include <cstdio>

#include "common/logging.h"
#include "game_ctrl/run_report/cpu_detect.h"

namespace run_report {

std::string cpu_usage_label(double percent) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", percent);
    return std::string("CPU 使用率 : ") + buf;
}

void cpu_detect(const Cpu_Detect_Env& env) {
    auto& log = dmlog::get_logger("Game_Ctrl");
    log.info("in cpu_detect");
    while (true) {
        if (env.is_exception()) {
            log.info("in cpu_detect, some thread died");
            return;
        }
        if (env.on_closing_flag()) {
            log.info("in cpu_detect, detect app closed");
            return;
        }
        if (!env.start_flag()) {
            env.sleep(0.3);
            continue;
        }
        const double percent = env.sample();
        // A run stopped or refused during the sample is over: its figure
        // would land after the window has put the idle text back.
        if (!env.start_flag()) continue;
        env.set_label_cpu_usage(cpu_usage_label(percent));
    }
}

}  // namespace run_report
