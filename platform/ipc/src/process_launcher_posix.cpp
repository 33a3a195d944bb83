// Detached process start on Linux with posix_spawn: new session, working
// folder, standard streams on /dev/null, every other descriptor closed; one
// watcher thread per started process reaps it when it ends.
#include "platform/process_launcher.h"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Processes whose handles were dropped while they still ran.
std::mutex g_orphans_mutex;
std::vector<pid_t> g_orphans;

void add_orphan(pid_t pid) {
    std::lock_guard<std::mutex> lk(g_orphans_mutex);
    g_orphans.push_back(pid);
}

struct SpawnAttrs {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    SpawnAttrs() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnAttrs() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

void check(int rc, const char* what) {
    if (rc != 0) throw std::system_error(rc, std::generic_category(), what);
}

}  // namespace

// What the handle and the watcher thread share: the watcher may outlive the
// handle, and the handle the watcher.
struct ChildProcess::State {
    explicit State(pid_t p) : pid(p) {}
    const pid_t pid;
    std::mutex mutex;
    bool reaped = false;
    int status = 0;
    bool watched = false;  // a watcher thread reaps it

    // Reaps the process if it has ended; true once it is reaped. Called with
    // `mutex` held, so a signal sent under the same lock never reaches a
    // process id that has been reaped (and perhaps reused) meanwhile.
    bool poll_locked() {
        if (reaped) return true;
        for (;;) {
            int st = 0;
            const pid_t r = ::waitpid(pid, &st, WNOHANG);
            if (r == pid) {
                reaped = true;
                status = st;
                return true;
            }
            if (r == 0) return false;
            if (errno == EINTR) continue;
            // ECHILD: someone else reaped it; it is gone either way.
            reaped = true;
            return true;
        }
    }
};

ChildProcess::ChildProcess(pid_t pid) : pid_(pid), state_(std::make_shared<State>(pid)) {
    // The watcher waits for the end of this one process without reaping it
    // (WNOWAIT), then reaps it under the handle's lock. It runs with every
    // signal blocked, so signal handlers run on the program's other threads.
    auto watch_child = [](const std::shared_ptr<State>& state) {
        for (;;) {
            siginfo_t info{};
            const int r = ::waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOWAIT);
            if (r != 0 && errno == EINTR) continue;
            break;  // ended, or not (or no longer) our child: poll_locked settles it
        }
        std::lock_guard<std::mutex> lk(state->mutex);
        state->poll_locked();
    };
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        std::thread(watch_child, state_).detach();
        state_->watched = true;
    } catch (const std::system_error&) {
        // No thread to be had: the reaper list collects it once the handle goes.
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

ChildProcess::~ChildProcess() {
    std::lock_guard<std::mutex> lk(state_->mutex);
    if (!state_->watched && !state_->poll_locked()) add_orphan(pid_);
}

bool ChildProcess::is_alive() {
    ProcessLauncher::reap_orphans();
    std::lock_guard<std::mutex> lk(state_->mutex);
    return !state_->poll_locked();
}

void ChildProcess::terminate() {
    std::lock_guard<std::mutex> lk(state_->mutex);
    // Not yet reaped, so the pid still names our child (alive or zombie).
    if (!state_->poll_locked()) ::kill(pid_, SIGTERM);
}

void ChildProcess::kill() {
    std::lock_guard<std::mutex> lk(state_->mutex);
    if (!state_->poll_locked()) ::kill(pid_, SIGKILL);
}

bool ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(state_->mutex);
            if (state_->poll_locked()) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<int> ChildProcess::exit_status() const {
    std::lock_guard<std::mutex> lk(state_->mutex);
    if (!state_->reaped) return std::nullopt;
    return state_->status;
}

std::shared_ptr<ChildProcess> ProcessLauncher::start(const LaunchSpec& spec) {
    reap_orphans();
    if (spec.program.empty()) throw std::system_error(ENOENT, std::generic_category(), "no program given");

    SpawnAttrs sa;
    check(posix_spawn_file_actions_addopen(&sa.actions, 0, "/dev/null", O_RDONLY, 0), "spawn stdin");
    check(posix_spawn_file_actions_addopen(&sa.actions, 1, "/dev/null", O_WRONLY, 0), "spawn stdout");
    check(posix_spawn_file_actions_addopen(&sa.actions, 2, "/dev/null", O_WRONLY, 0), "spawn stderr");
    check(posix_spawn_file_actions_addclosefrom_np(&sa.actions, 3), "spawn closefrom");
    if (!spec.working_dir.empty())
        check(posix_spawn_file_actions_addchdir_np(&sa.actions, spec.working_dir.c_str()), "spawn chdir");

    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    check(posix_spawnattr_setsigmask(&sa.attr, &none), "spawn sigmask");
    check(posix_spawnattr_setsigdefault(&sa.attr, &all), "spawn sigdefault");
    check(posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
          "spawn flags");

    std::vector<std::string> argv_store;
    argv_store.reserve(spec.args.size() + 1);
    argv_store.push_back(spec.program);
    for (const auto& a : spec.args) argv_store.push_back(a);
    std::vector<char*> argv;
    for (auto& s : argv_store) argv.push_back(s.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_store;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& extra : spec.env) replaced = replaced || extra.substr(0, extra.find('=')) == name;
        if (!replaced) env_store.push_back(entry);
    }
    for (const auto& extra : spec.env) env_store.push_back(extra);
    std::vector<char*> envp;
    for (auto& s : env_store) envp.push_back(s.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, spec.program.c_str(), &sa.actions, &sa.attr, argv.data(), envp.data());
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start " + spec.program);
    return std::make_shared<ChildProcess>(pid);
}

void ProcessLauncher::reap_orphans() {
    std::lock_guard<std::mutex> lk(g_orphans_mutex);
    for (auto it = g_orphans.begin(); it != g_orphans.end();) {
        int status = 0;
        const pid_t r = ::waitpid(*it, &status, WNOHANG);
        if (r == 0) {
            ++it;
        } else {
            it = g_orphans.erase(it);  // reaped, or no longer ours
        }
    }
}

}  // namespace platform
