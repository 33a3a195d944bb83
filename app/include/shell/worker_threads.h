#pragma once
// The hand-over's worker threads: one MyThread per long-lived thread body of
// the bot controller, started one after another in a fixed order.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/logging.h"
#include "shell/startup_values.h"
#include "template_class/my_thread.h"

namespace shell {

// The start order of the controller's long-lived threads.
inline constexpr std::array<const char*, 5> kWorkerThreadNames = {
    "run_model", "cpu_detect", "light_func_thread", "dm_thread", "dm_debug_thread"};

struct StartedWorkers {
    std::vector<std::unique_ptr<MyThread>> threads;  // in start order
    std::vector<std::string> missing;                // names without a body in this build
};

// For each name of kWorkerThreadNames, in order: the body of that name in
// `ctrl.thread_targets` runs on a daemon MyThread that raises `is_exception`
// and logs to `logger` when it fails (`on_failure`, when given, first gets
// the thread's name and the reason); it is started before the next one is
// made. A name without a body (absent or empty) is logged as not built yet
// and listed in `missing`. Bodies under other names are ignored (logged).
StartedWorkers start_worker_threads(const BotController& ctrl, std::atomic<bool>& is_exception,
                                    dmlog::Logger& logger,
                                    std::function<void(const std::string& why)> on_failure = {});

}  // namespace shell
