// The interruptible wait every routine pauses through, and the stop test
// behind it.
#include <cmath>
#include <exception>

#include "game_ctrl/game_ctrl.h"

namespace {
// Below this a wait is one single pause.
constexpr double kSinglePauseLimit = 0.5;
// Foreground grace before the game window is pulled back to the front.
constexpr int kGraceSteps = 5;
constexpr double kGraceStep = 1.0;
constexpr double kAfterForcePause = 0.5;
}  // namespace

void Game_Ctrl::check_breakloop(double wait_sec) {
    if (wait_sec < kSinglePauseLimit) {
        clock->sleep(wait_sec);
        if (check_conditions_to_stop_running()) throw BreakLoopException();
        return;
    }

    const double step = min_check_breakloop_time;
    // Floored quotient as a pair: n steps plus the remainder give wait_sec.
    const double rest = std::fmod(wait_sec, step);
    const long steps = std::lround((wait_sec - rest) / step);

    bool stop = false;
    for (long i = 0; i < steps; ++i) {
        clock->sleep(step);
        if (check_conditions_to_stop_running()) {
            stop = true;
            break;
        }
    }
    if (!stop && rest > 0.0) {
        clock->sleep(rest);
        stop = check_conditions_to_stop_running();
    }
    if (stop) throw BreakLoopException();
}

bool Game_Ctrl::check_conditions_to_stop_running() {
    auto must_end = [this] { return !start_flag() || is_exception() || on_closing_flag(); };
    if (must_end()) return true;

    const WindowId game = game_win_hwnd();
    if (platform.windows->foreground_window() != game && !is_bg_mode()) {
        // The user may be busy in another window: leave it alone for a while.
        for (int i = 0; i < kGraceSteps; ++i) {
            clock->sleep(kGraceStep);
            if (must_end()) return true;
        }
        if (platform.windows->foreground_window() != game) {
            // The outcome is not examined: a refused change is retried by the
            // next check after its own grace.
            try {
                platform.windows->bring_to_front(game);
            } catch (const std::exception&) {
            }
            clock->sleep(kAfterForcePause);
        }
    }
    return false;
}
