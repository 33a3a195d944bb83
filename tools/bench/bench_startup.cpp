// Start-up cost of programs on the current X display: time from exec to the
// first top-level window mapped, and the program's resident memory (VmRSS)
// once it has sat at that window for --settle-ms. Programs run in turn, each
// --runs times, interleaved; medians are printed with the ratio to the last
// program (the anchor). Each program is ended after its run.
//
//   tools/with-xvfb build/default/bin/bench_startup [--runs N] [--settle-ms MS]
//       build/default/bin/duskmere build/default/bin/bench_bare_qt  (one command line)
//
// A program is one word: its path (run from the current folder).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double rss_mb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

struct Result {
    double first_window_ms = -1, rss = 0;
};

Result run_once(Display* dpy, const std::string& program, int settle_ms) {
    // Drain what earlier runs left.
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
    }
    Result r;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const int fd = ConnectionNumber(dpy);
    while (Clock::now() - t0 < std::chrono::seconds(30)) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return r;  // ended before a window
        if (!XPending(dpy)) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            timeval tv{0, 2000};
            select(fd + 1, &set, nullptr, nullptr, &tv);
            continue;
        }
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MapNotify && !e.xmap.override_redirect) {
            r.first_window_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    r.rss = rss_mb(pid);
    kill(pid, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5, settle_ms = 1000;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--settle-ms") && i + 1 < argc)
            settle_ms = std::max(0, std::atoi(argv[++i]));
        else
            programs.emplace_back(argv[i]);
    }
    if (programs.empty()) {
        std::fprintf(stderr, "usage: bench_startup [--runs N] [--settle-ms MS] PROGRAM... ANCHOR\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "bench_startup: no X display (run it under tools/with-xvfb)\n");
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    std::vector<std::vector<double>> first(programs.size()), rss(programs.size());
    for (int n = 0; n < runs; ++n)
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const Result r = run_once(dpy, programs[p], settle_ms);
            if (r.first_window_ms < 0) {
                std::fprintf(stderr, "bench_startup: %s showed no window\n", programs[p].c_str());
                return 1;
            }
            first[p].push_back(r.first_window_ms);
            rss[p].push_back(r.rss);
        }
    std::printf("%d runs each, medians; RSS after %d ms at the first window\n", runs, settle_ms);
    std::printf("%-40s %16s %8s %10s %8s\n", "program", "first window ms", "ratio", "RSS MB", "ratio");
    const double aw = median(first.back()), am = median(rss.back());
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const double w = median(first[p]), m = median(rss[p]);
        std::printf("%-40s %16.1f %8.2f %10.1f %8.2f\n", programs[p].c_str(), w, w / aw, m, m / am);
    }
    XCloseDisplay(dpy);
    return 0;
}
