// Detached process start on Linux with posix_spawn: new session, working
// folder, standard streams on /dev/null, every other descriptor closed.
#include "platform/process_launcher.h"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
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

ChildProcess::ChildProcess(pid_t pid) : pid_(pid) {}

ChildProcess::~ChildProcess() {
    std::lock_guard<std::mutex> lk(mutex_);
    if (!reaped_ && !poll_locked()) add_orphan(pid_);
}

bool ChildProcess::poll_locked() {
    if (reaped_) return true;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            status_ = status;
            return true;
        }
        if (r == 0) return false;
        if (errno == EINTR) continue;
        // ECHILD: someone else reaped it; it is gone either way.
        reaped_ = true;
        return true;
    }
}

bool ChildProcess::is_alive() {
    ProcessLauncher::reap_orphans();
    std::lock_guard<std::mutex> lk(mutex_);
    return !poll_locked();
}

void ChildProcess::terminate() {
    std::lock_guard<std::mutex> lk(mutex_);
    // Not yet reaped, so the pid still names our child (alive or zombie).
    if (!poll_locked()) ::kill(pid_, SIGTERM);
}

void ChildProcess::kill() {
    std::lock_guard<std::mutex> lk(mutex_);
    if (!poll_locked()) ::kill(pid_, SIGKILL);
}

bool ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(mutex_);
            if (poll_locked()) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<int> ChildProcess::exit_status() const {
    std::lock_guard<std::mutex> lk(mutex_);
    if (!reaped_) return std::nullopt;
    return status_;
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
