#include "shell/worker_threads.h"

#include <algorithm>

namespace shell {

StartedWorkers start_worker_threads(const BotController& ctrl, std::atomic<bool>& is_exception,
                                    dmlog::Logger& logger, std::function<void(const std::string& why)> on_failure) {
    StartedWorkers out;
    for (const auto& [name, target] : ctrl.thread_targets) {
        const bool known = std::any_of(kWorkerThreadNames.begin(), kWorkerThreadNames.end(),
                                       [&](const char* n) { return name == n; });
        if (!known) logger.info("worker thread '" + name + "' is not one of the controller's threads, ignored");
    }
    for (const char* name : kWorkerThreadNames) {
        auto it = std::find_if(ctrl.thread_targets.begin(), ctrl.thread_targets.end(),
                               [&](const auto& entry) { return entry.first == name; });
        if (it == ctrl.thread_targets.end() || !it->second) {
            logger.info(std::string("worker thread ") + name + ": not built yet, not started");
            out.missing.emplace_back(name);
            continue;
        }
        auto t = std::make_unique<MyThread>(it->second, true, name);
        t->set_class_var(is_exception, logger);
        if (on_failure) t->set_failure_note(on_failure);
        t->start();
        logger.info(std::string("worker thread ") + name + " started");
        out.threads.push_back(std::move(t));
    }
    return out;
}

}  // namespace shell
