#pragma once
// Detached start of an outside program: own session, chosen working folder,
// standard streams on the null device, no other inherited descriptors.
// The returned handle checks and ends the process and reaps it; a handle
// dropped while its process still runs hands the process to a reaper list
// that later launcher calls (and reap_orphans()) collect, so no zombie stays.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

struct LaunchSpec {
    std::string program;            // path of the executable (not searched in PATH)
    std::vector<std::string> args = {};  // arguments after the program itself
    std::string working_dir = {};        // empty: the current folder
    std::vector<std::string> env = {};   // "NAME=value" entries added to (or replacing) the inherited ones
};

class ChildProcess {
public:
    explicit ChildProcess(pid_t pid);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // True while the process has not exited (checks without waiting, reaps).
    bool is_alive();
    // Asks the process to end (SIGTERM) / ends it (SIGKILL). No-op once reaped.
    void terminate();
    void kill();
    // Waits up to `timeout` for the process to exit; true once it has.
    bool wait_for(std::chrono::milliseconds timeout);
    // Exit status as waitpid reports it, once reaped.
    std::optional<int> exit_status() const;

private:
    bool poll_locked();
    pid_t pid_;
    mutable std::mutex mutex_;
    bool reaped_ = false;
    int status_ = 0;
};

class ProcessLauncher {
public:
    // Starts the program. Throws std::system_error when it cannot be started
    // (missing file, not executable, bad working folder).
    static std::shared_ptr<ChildProcess> start(const LaunchSpec& spec);
    // Reaps exited processes whose handles were dropped.
    static void reap_orphans();
};

}  // namespace platform
