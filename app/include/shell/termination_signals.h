#pragma once
// Requests to end from outside the program: SIGTERM (logout, a service
// manager), SIGHUP (the terminal closed) and SIGINT (Ctrl+C) end it through
// its normal close instead of killing it. Their handler does only
// async-signal-safe work: it notes the first signal and writes the signal's
// number into a pipe; a socket notifier on the GUI thread reads the pipe and
// runs the program's own reaction there. SIGPIPE is ignored, so a write to
// a pipe whose reader went away (`duskmere | head`, a launcher's log pipe)
// fails with EPIPE instead of ending the program.
#include <functional>
#include <string>

#include "common/logging.h"

class QWidget;

namespace shell {

// The exit status of an end asked for by a signal: 128 + its number, as a
// shell reports a process that signal ended (129 SIGHUP, 130 SIGINT,
// 143 SIGTERM).
int termination_exit_status(int signo);
// "SIGTERM", "SIGHUP", "SIGINT"; "signal N" for any other.
std::string signal_name(int signo);

// Ignores SIGPIPE. Call first thing in main.
void ignore_broken_pipes();

// Installs the handlers of SIGTERM, SIGHUP and SIGINT and watches their pipe
// on the GUI thread (a QCoreApplication must exist): `on_signal` runs there
// for each signal received, with the number of signals received so far.
// Until this is called those signals keep their default action: before the
// first window there is nothing to close or save. Throws std::system_error
// when the pipe cannot be made. Call once.
void watch_termination_signals(std::function<void(int signo, int count)> on_signal);

// The first termination signal received since the watch began, 0 when none.
int termination_signal();

// Closes the open modal dialogs (an account prompt, a question, a message
// box), innermost first, as their Cancel or Escape would.
void close_modal_dialogs();

// What a termination signal does at each stage of the program.
struct TerminationCloseEnv {
    dmlog::Logger* logger = nullptr;
    // True once the main window has taken over from the loading window.
    std::function<bool()> main_window_up;
    // The main window's close, as its close button does it (the window
    // saves the settings and the workers stop; a close under way is not
    // started again).
    std::function<void()> close_main_window;
    // The loading window's close, as its close button does it; a window
    // that has closed already is left alone.
    std::function<void()> close_loading_window;
};
// Every signal closes the open modal dialogs; the first one then starts the
// close of the main window, or of the loading window before the main window
// has taken over. Later signals start nothing more: the close under way
// (settings save included) runs to its end undisturbed.
void close_on_termination_signal(int signo, int count, const TerminationCloseEnv& env);

}  // namespace shell
