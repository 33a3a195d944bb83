#pragma once
// Helpers of tests that run real programs on the test's X server: a private
// working folder, a child process with its output in a file, polling.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace x11_session {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Polls `done` every 50 ms for up to `seconds` of wall time: the programs
// run in processes of their own, so there is no clock to advance instead.
inline bool wait_until(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Links every entry of the source tree's data folder `source_data` into
// `data` except the files the program writes per copy and those named in `own`.
inline void link_data_folder(const fs::path& source_data, const fs::path& data, const std::vector<std::string>& own) {
    fs::create_directories(data);
    for (const auto& e : fs::directory_iterator(source_data)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("cfg", 0) == 0 || name.rfind("debug_img", 0) == 0 || name.rfind("log_viewer", 0) == 0 ||
            name == "recent_account.txt")
            continue;
        bool skip = false;
        for (const auto& o : own) skip = skip || o == name;
        if (!skip) fs::create_symlink(e.path(), data / name);
    }
}

// A working folder of its own: data/ holds links to every entry of the
// source tree's data folder except those named in `own` (the test writes
// those itself) and the files the program writes per copy.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& prefix, const std::vector<std::string>& own = {}) {
        std::random_device rd;
        path_ = fs::temp_directory_path() / (prefix + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        link_data_folder(fs::path(DM_SOURCE_DIR) / "data", path_ / "data", own);
    }
    ~WorkFolder() {
        if (std::getenv("DM_KEEP_WORK_FOLDER")) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// One child process, run in `folder` with its output in `output`. Killed
// (exactly this process) if still running when the object goes.
class Program {
public:
    // `extra_env` entries (NAME=value) replace the inherited ones. With
    // `own_group` the child leads a process group of its own, so the
    // terminal's Ctrl+C reaches only its parent.
    Program(const std::vector<std::string>& argv, const fs::path& folder, const fs::path& output,
            const std::vector<std::string>& extra_env = {}, bool own_group = false)
        : output_(output) {
        std::vector<std::string> env;
        auto overridden = [&](const std::string& e) {
            for (const auto& x : extra_env)
                if (e.rfind(x.substr(0, x.find('=') + 1), 0) == 0) return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!overridden(*e)) env.emplace_back(*e);
        for (const auto& x : extra_env) env.push_back(x);
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (auto& a : args) argp.push_back(a.data());
        argp.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ == 0) {
            if (own_group) ::setpgid(0, 0);
            int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execve(argp[0], argp.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Program() { stop(SIGKILL); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    // Sends `sig` and waits for the end.
    void stop(int sig) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        pid_ = -1;
    }
    // Sends `sig` without waiting; the process stays unreaped (its pid ours)
    // until wait_exit or stop.
    bool send_signal(int sig) const { return pid_ > 0 && ::kill(pid_, sig) == 0; }
    // The exit status once the process has ended within `seconds`; nullopt
    // while it still runs (or when a signal ended it: -signal).
    std::optional<int> wait_exit(double seconds) {
        std::optional<int> status;
        wait_until(
            [&] {
                if (pid_ <= 0) return true;
                int st = 0;
                if (::waitpid(pid_, &st, WNOHANG) != pid_) return false;
                pid_ = -1;
                status = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
                return true;
            },
            seconds);
        return status;
    }
    std::string output() const { return read_text(output_); }

private:
    pid_t pid_ = -1;
    fs::path output_;
};

}  // namespace x11_session
