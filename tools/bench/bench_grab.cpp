// Times the project's X11 screen grab of a 1280 x 720 region against a
// minimal grab of the same region (MIT-SHM segment made once, XShmGetImage,
// cvtColor into a reused BGR picture), interleaved, and prints median wall
// and CPU time per grab of each and the ratio. CPU is this process's time
// (the X server's share is the same for both).
//
//   tools/with-xvfb build/default/bin/bench_grab [--iterations N]
//
// Rows: grab_into (the engine's path: the caller's picture is reused),
// grab (a new picture per call), minimal.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "x11_screen_grabber.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Row {
    const char* name;
    std::vector<double> wall, cpu;
};

template <class F>
void time_one(Row& row, F&& f) {
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = cpu_ms();
    f();
    const double c1 = cpu_ms();
    const auto w1 = std::chrono::steady_clock::now();
    row.wall.push_back(std::chrono::duration<double, std::milli>(w1 - w0).count());
    row.cpu.push_back(c1 - c0);
}

// The least a program can do to get BGR pixels of a screen region.
class MinimalShm {
public:
    MinimalShm(int x, int y, int w, int h) : x_(x), y_(y) {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_ || !XShmQueryExtension(dpy_)) return;
        const int scr = DefaultScreen(dpy_);
        img_ = XShmCreateImage(dpy_, DefaultVisual(dpy_, scr), DefaultDepth(dpy_, scr), ZPixmap, nullptr, &info_, w, h);
        info_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img_->bytes_per_line) * h, IPC_CREAT | 0600);
        info_.shmaddr = img_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        XShmAttach(dpy_, &info_);
        XSync(dpy_, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);
        ok_ = true;
    }
    ~MinimalShm() {
        if (ok_) {
            XShmDetach(dpy_, &info_);
            XSync(dpy_, False);
            shmdt(info_.shmaddr);
        }
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool ok() const { return ok_; }
    bool grab(cv::Mat& out) {
        if (!XShmGetImage(dpy_, DefaultRootWindow(dpy_), img_, x_, y_, AllPlanes)) return false;
        const cv::Mat bgra(img_->height, img_->width, CV_8UC4, img_->data, static_cast<size_t>(img_->bytes_per_line));
        cv::cvtColor(bgra, out, cv::COLOR_BGRA2BGR);
        return true;
    }

private:
    Display* dpy_ = nullptr;
    XImage* img_ = nullptr;
    XShmSegmentInfo info_{};
    int x_, y_;
    bool ok_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    int iterations = 300;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--iterations") && i + 1 < argc) {
            iterations = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_grab [--iterations N]\n");
            return 2;
        }
    }
    const platform::Rect r{100, 100, 1380, 820};
    MinimalShm minimal(r.left, r.top, r.width(), r.height());
    if (!minimal.ok()) {
        std::fprintf(stderr, "bench_grab: needs an X display with MIT-SHM (run it under tools/with-xvfb)\n");
        return 1;
    }
    platform::x11::X11ScreenGrabber grabber(std::make_unique<platform::x11::Connection>(""), true);
    if (!grabber.uses_shm()) {
        std::fprintf(stderr, "bench_grab: the project grabber does not use MIT-SHM here\n");
        return 1;
    }
    Row into{"project grab_into (reused picture)", {}, {}}, fresh{"project grab (new picture)", {}, {}},
        least{"minimal XShm + cvtColor", {}, {}};
    cv::Mat a, b, c;
    bool ok = true;
    for (int i = 0; i < 10; ++i) ok = grabber.grab_into(r, a) && minimal.grab(c) && ok;  // warm up
    for (int i = 0; i < iterations && ok; ++i) {
        time_one(into, [&] { ok = grabber.grab_into(r, a) && ok; });
        time_one(fresh, [&] { b = grabber.grab(r); ok = !b.empty() && ok; });
        time_one(least, [&] { ok = minimal.grab(c) && ok; });
    }
    if (!ok) {
        std::fprintf(stderr, "bench_grab: a grab failed: %s\n", grabber.last_error().c_str());
        return 1;
    }
    std::printf("grab of %dx%d, %d iterations, medians\n", r.width(), r.height(), iterations);
    std::printf("%-36s %10s %10s %12s %12s\n", "", "wall ms", "CPU ms", "wall ratio", "CPU ratio");
    const double mw = median(least.wall), mc = median(least.cpu);
    for (const Row* row : {&into, &fresh, &least}) {
        const double w = median(row->wall), cp = median(row->cpu);
        std::printf("%-36s %10.3f %10.3f %12.2f %12.2f\n", row->name, w, cp, w / mw, cp / mc);
    }
    return 0;
}
