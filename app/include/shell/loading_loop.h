#pragma once
// The GUI thread's loading loop: pumps events while the start-up worker runs,
// asks the update question, runs the main window's second construction step
// once start-up is done and waits for the loading window to finish. Returns
// the final loading state (2 on success). Then the exit sequence.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "common/logging.h"
#include "shell/message_box.h"
#include "shell/startup_values.h"

class Loading_UI;
class Loading_Window_Signal;

namespace shell {

struct LoadingLoopEnv {
    StartupValues* values = nullptr;
    Loading_UI* l = nullptr;
    Loading_Window_Signal* l_signal = nullptr;
    dmlog::Logger* logger = nullptr;
    // One pass of event processing; QCoreApplication::processEvents when empty.
    std::function<void()> process_events;
    std::function<void(int ms)> sleep_ms;  // real sleep when empty (pumps, idle passes)
    // The update question; true for Yes. Qt's question box when empty.
    std::function<bool(QWidget* parent)> ask_update;
    // The main window's second construction step.
    std::function<void()> later_init;
};

// A pass that leaves the loop does not wait; every other pass ends with a
// sleep of kIdlePassMs.
inline constexpr int kIdlePassMs = 5;
int run_loading_loop(LoadingLoopEnv& env);
// 20 times: sleep 10 ms, then process events once.
void pump(LoadingLoopEnv& env);

struct ExitEnv {
    StartupValues* values = nullptr;
    bool is_exception = false;
    bool need_to_upload_error_log = true;
    bool is_china = false;
    // Where the loading loop ended (LoadingState). A failed start-up ends
    // with status 1 after its message, unless it ended to apply a patch.
    int loading_state = kLoadingDone;
    dmlog::Logger* logger = nullptr;
    MessageBoxPresenter* message_box = nullptr;
    // Uploads this instance's log; empty when the upload client is not part
    // of this build. Errors are caught and logged.
    std::function<void()> upload_error_log;
    // Starts the updater program; throws when it cannot be started.
    std::function<void()> start_updater;
    // Flushes and closes the log handlers.
    std::function<void()> shutdown_logging;
};

// Runs the exit sequence and returns the exit status for the process: 0
// after an orderly end, 1 after a failed start-up (LOADING_STATE 1, except
// the end to apply a prepared patch), after a main window that a failed
// worker closed (is_exception), or when the updater cannot be started.
int run_exit_sequence(ExitEnv& env);

}  // namespace shell
