#pragma once
// Detached start of an outside program: own session, chosen working folder,
// standard streams on the null device, no other inherited descriptors.
// The returned handle checks and ends the process. A watcher thread of the
// launcher waits for that one process (never for any other child) and reaps
// it as soon as it ends, whether or not anyone holds or asks the handle, so
// no zombie stays behind; the handle then reports its exit status.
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
    // Takes charge of the child `pid`: its watcher reaps it when it ends.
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
    struct State;
    pid_t pid_;
    std::shared_ptr<State> state_;  // shared with the watcher thread
};

class ProcessLauncher {
public:
    // Starts the program. Throws std::system_error when it cannot be started
    // (missing file, not executable, bad working folder).
    static std::shared_ptr<ChildProcess> start(const LaunchSpec& spec);
    // Reaps exited processes that no watcher could be started for (a thread
    // could not be created); launcher calls and alive checks call it too.
    static void reap_orphans();
};

}  // namespace platform
