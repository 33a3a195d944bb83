#include "shell/termination_signals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace shell {

namespace {

constexpr int kWatchedSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The self-pipe: the handler writes, the GUI thread reads.
int g_pipe[2] = {-1, -1};
std::atomic<int> g_first_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Runs on whichever thread the signal reaches: only async-signal-safe calls.
extern "C" void on_termination_signal(int signo) {
    const int saved_errno = errno;
    int none = 0;
    g_first_signal.compare_exchange_strong(none, signo);
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe (hundreds of signals not yet read) loses only repeats.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved_errno;
}

}  // namespace

int termination_exit_status(int signo) { return 128 + signo; }

std::string signal_name(int signo) {
    switch (signo) {
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        default: return "signal " + std::to_string(signo);
    }
}

void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

int termination_signal() { return g_first_signal.load(); }

void watch_termination_signals(std::function<void(int signo, int count)> on_signal) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "signal pipe");
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [on_signal = std::move(on_signal)] {
        static int count = 0;
        unsigned char bytes[64];
        for (;;) {
            const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                try {
                    on_signal(bytes[i], ++count);
                } catch (...) {
                    dmlog::get_logger("main").exception("termination signal handling FAILED");
                }
            }
        }
    });
    struct sigaction sa {};
    sa.sa_handler = on_termination_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : kWatchedSignals) sigaddset(&sa.sa_mask, s);  // one handler at a time
    sa.sa_flags = SA_RESTART;  // an interrupted read or write goes on
    for (int s : kWatchedSignals) ::sigaction(s, &sa, nullptr);
}

void close_modal_dialogs() {
    // Bounded: a dialog that refuses to close must not hold the program.
    for (int i = 0; i < 32; ++i) {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr) return;
        if (auto* d = qobject_cast<QDialog*>(w)) {
            d->reject();
        } else {
            w->close();
        }
        if (QApplication::activeModalWidget() == w) return;
    }
}

void close_on_termination_signal(int signo, int count, const TerminationCloseEnv& env) {
    const std::string name = signal_name(signo);
    if (count > 1) {
        env.logger->info(name + " received while closing: the close under way goes on");
        close_modal_dialogs();
        return;
    }
    env.logger->info(name + " received: closing the program in order");
    close_modal_dialogs();
    if (env.main_window_up && env.main_window_up()) {
        if (env.close_main_window) env.close_main_window();
    } else if (env.close_loading_window) {
        env.close_loading_window();
    }
}

}  // namespace shell
