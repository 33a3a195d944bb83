// The X11 backend against a private Xvfb server (no window manager) started
// by this program, and a stand-in window program of our own. A server of our
// own keeps parallel test runs apart and never touches a developer's desktop.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/linux_system_info.h"
#include "platform/platform.h"
#include "vk_keysym.h"
#include "x11_connection.h"
#include "x11_input_device.h"
#include "x11_screen_grabber.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Polls `done` every 10 ms until it holds or `seconds` of wall time have
// passed: the window is another process, so a loaded machine decides how
// long it takes. The bound only ends a hang.
bool wait_until(const std::function<bool()>& done, double seconds = 60.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            // -displayfd: the server picks a free display and writes its number.
            // -noreset: the server would otherwise restart (refusing connections
            // for a moment) whenever its last client leaves, between two tests.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && ::poll(&p, 1, 30000) > 0) {
            char buf[16];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start (package xvfb)";
        number.erase(number.find('\n'));
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// One started test window; the process is killed and reaped on destruction.
class TestWindow {
public:
    TestWindow(const std::string& title, Rect r, const fs::path& dir, const std::string& options = "")
        : log_(dir / (std::to_string(++count_) + ".log")) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string xs = std::to_string(r.left), ys = std::to_string(r.top);
            const std::string ws = std::to_string(r.width()), hs = std::to_string(r.height());
            if (options.empty())
                ::execl(DM_TEST_WINDOW, DM_TEST_WINDOW, title.c_str(), xs.c_str(), ys.c_str(), ws.c_str(), hs.c_str(),
                        log_.c_str(), static_cast<char*>(nullptr));
            else
                ::execl(DM_TEST_WINDOW, DM_TEST_WINDOW, title.c_str(), xs.c_str(), ys.c_str(), ws.c_str(), hs.c_str(),
                        log_.c_str(), options.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto ready = wait_for_line("READY ");
        if (!ready.empty()) id_ = std::stoull(ready.substr(6));
    }
    ~TestWindow() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    WindowId id() const { return id_; }

    std::vector<std::string> lines() const {
        std::ifstream in(log_);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    // Waits (real time: another process must act) for a line starting with `prefix`.
    std::string wait_for_line(const std::string& prefix, int skip = 0) const {
        std::string found;
        wait_until([&] {
            int seen = 0;
            for (const auto& l : lines())
                if (l.rfind(prefix, 0) == 0 && seen++ >= skip) return !(found = l).empty();
            return false;
        });
        return found;
    }

    // Input events logged so far, after waiting until `n` of them arrived.
    std::vector<std::string> events(size_t n) const {
        std::vector<std::string> ev;
        wait_until([&] {
            ev.clear();
            for (const auto& l : lines())
                if (l.rfind("READY", 0) != 0) ev.push_back(l);
            return ev.size() >= n;
        });
        return ev;
    }

private:
    static inline int count_ = 0;
    fs::path log_;
    pid_t pid_ = -1;
    WindowId id_ = kNoWindow;
};

class X11Backend : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("dm_x11_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        p_ = make_x11_platform();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<TestWindow> start(const std::string& title, Rect r, const std::string& options = "") {
        auto w = std::make_unique<TestWindow>(title, r, dir_, options);
        EXPECT_NE(w->id(), kNoWindow) << "test window did not come up";
        return w;
    }

    fs::path dir_;
    Platform p_;
};

const Rect kRect{100, 50, 420, 290};  // 320 x 240

}  // namespace

TEST(X11Factory, RefusesAMissingDisplay) {
    EXPECT_THROW(make_x11_platform("127.0.0.1:4999"), PlatformError);
}

TEST(X11Keys, VirtualKeyCodesMapToKeysyms) {
    struct Case {
        int vk;
        unsigned long sym;
    } cases[] = {{65, XK_a},        {90, XK_z},         {48, XK_0},         {112, XK_F1},
                 {123, XK_F12},     {96, XK_KP_0},      {105, XK_KP_9},     {13, XK_Return},
                 {27, XK_Escape},   {32, XK_space},     {9, XK_Tab},        {160, XK_Shift_L},
                 {165, XK_Alt_R},   {33, XK_Prior},     {40, XK_Down},      {187, XK_equal},
                 {192, XK_grave},   {220, XK_backslash}, {222, XK_apostrophe}, {0, 0}, {7, 0}, {300, 0}};
    for (const auto& c : cases) EXPECT_EQ(x11::vk_to_keysym(c.vk), c.sym) << c.vk;
}

TEST_F(X11Backend, ListsAndMeasuresTheWindow) {
    auto w = start("Duskmere 測試 - 1", kRect);
    const auto list = p_.windows->list_top_level_windows();
    auto it = std::find_if(list.begin(), list.end(), [&](const WindowInfo& i) { return i.id == w->id(); });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->title, "Duskmere 測試 - 1");
    EXPECT_EQ(it->class_name, "DmTestWindow");
    EXPECT_TRUE(it->visible);

    EXPECT_EQ(p_.windows->client_rect(w->id()), kRect);
    EXPECT_EQ(p_.windows->client_size(w->id()), (Rect{0, 0, 320, 240}));
    EXPECT_EQ(p_.windows->window_title(w->id()), "Duskmere 測試 - 1");
    EXPECT_TRUE(p_.windows->is_window(w->id()));

    const WindowId gone = w->id();
    w.reset();  // the process ends, its window goes
    EXPECT_TRUE(wait_until([&] { return !p_.windows->is_window(gone); }));
    EXPECT_THROW(p_.windows->client_rect(gone), WindowError);
    EXPECT_THROW(p_.windows->window_title(gone), WindowError);
    EXPECT_FALSE(p_.windows->bring_to_front(gone));
    EXPECT_TRUE(p_.grabber->grab_window_client(gone).empty());
    EXPECT_FALSE(p_.grabber->last_error().empty());
    // Input to a window that is gone is dropped, not fatal.
    EXPECT_NO_THROW(p_.input->key_down(gone, 65));
}

TEST_F(X11Backend, GrabReturnsThePaintedPixels) {
    auto w = start("grab", kRect);
    cv::Mat m = p_.grabber->grab(kRect);
    ASSERT_FALSE(m.empty()) << p_.grabber->last_error();
    ASSERT_EQ(m.type(), CV_8UC3);
    ASSERT_EQ(m.cols, 320);
    ASSERT_EQ(m.rows, 240);
    EXPECT_EQ(m.at<cv::Vec3b>(60, 80), cv::Vec3b(0, 0, 255));      // red, in BGR order
    EXPECT_EQ(m.at<cv::Vec3b>(60, 240), cv::Vec3b(0, 255, 0));     // green
    EXPECT_EQ(m.at<cv::Vec3b>(180, 80), cv::Vec3b(255, 0, 0));     // blue
    EXPECT_EQ(m.at<cv::Vec3b>(180, 240), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(m.at<cv::Vec3b>(119, 159), cv::Vec3b(0, 0, 255));    // quadrant edges are exact
    EXPECT_EQ(m.at<cv::Vec3b>(120, 160), cv::Vec3b(255, 255, 255));
    EXPECT_TRUE(p_.grabber->last_error().empty());

    // A region straddling the window's top-left corner: black screen, then red.
    cv::Mat corner = p_.grabber->grab(Rect{90, 40, 110, 60});
    ASSERT_EQ(corner.size(), cv::Size(20, 20));
    EXPECT_EQ(corner.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(corner.at<cv::Vec3b>(15, 15), cv::Vec3b(0, 0, 255));

    cv::Mat client = p_.grabber->grab_window_client(w->id());
    ASSERT_FALSE(client.empty());
    EXPECT_EQ(cv::norm(client, m, cv::NORM_INF), 0.0);

    EXPECT_TRUE(p_.grabber->grab(Rect{1900, 1000, 2000, 1100}).empty());  // off the 1920x1080 screen
    EXPECT_NE(p_.grabber->last_error().find("not inside the screen"), std::string::npos);
    EXPECT_TRUE(p_.grabber->grab(Rect{10, 10, 10, 20}).empty());
}

TEST_F(X11Backend, KeysAndClicksReachTheWindowAtClientPoints) {
    auto w = start("input", kRect);
    ASSERT_TRUE(p_.windows->bring_to_front(w->id()));
    EXPECT_EQ(p_.windows->foreground_window(), w->id());

    p_.input->key_down(w->id(), 81);   // Q
    p_.input->key_up(w->id(), 81);
    p_.input->key_down(w->id(), 187);  // =
    p_.input->key_up(w->id(), 187);
    p_.input->click(Point{110, 70}, MouseButton::Left);
    p_.input->move_to(Point{300, 200}, 0.0);
    EXPECT_EQ(p_.input->cursor_pos(), (Point{300, 200}));
    p_.input->wheel(1);
    p_.input->wheel(-2);
    p_.input->drag(Point{150, 100}, Point{250, 150}, 0.0, MouseButton::Right);

    const std::vector<std::string> expected = {
        "KeyPress q 0",  "KeyRelease q 0",        "KeyPress equal 0",      "KeyRelease equal 0",
        "ButtonPress 1 10 20",   "ButtonRelease 1 10 20", "ButtonPress 4 200 150", "ButtonRelease 4 200 150",
        "ButtonPress 5 200 150", "ButtonRelease 5 200 150", "ButtonPress 5 200 150", "ButtonRelease 5 200 150",
        "ButtonPress 3 50 50",   "ButtonRelease 3 150 100"};
    EXPECT_EQ(w->events(expected.size()), expected);
}

// A window manager that takes clicks with a synchronous grab (to focus the
// window clicked on) holds each click in the server until it lets it
// through. A click followed at once by a move elsewhere still lands where it
// was made: press and release both at the click's point, never the release
// at the point the pointer moved to next (which would make it no click).
TEST_F(X11Backend, ClickHeldByAWindowManagerGrabLandsWhereItWasMade) {
    auto w = start("held", kRect);
    Display* wm = XOpenDisplay(nullptr);
    ASSERT_NE(wm, nullptr);
    XGrabButton(wm, Button1, AnyModifier, static_cast<::Window>(w->id()), False, ButtonPressMask, GrabModeSync,
                GrabModeAsync, None, None);
    XSync(wm, False);
    std::atomic<bool> let_through{false};
    std::thread manager([&] {
        // Takes the press, thinks for a while, then lets the click through.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(wm) > 0) {
                XEvent ev;
                XNextEvent(wm, &ev);
                if (ev.type != ButtonPress) continue;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                XAllowEvents(wm, ReplayPointer, CurrentTime);
                XSync(wm, False);
                let_through = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    p_.input->click(Point{110, 70}, MouseButton::Left);
    p_.input->move_to(Point{300, 200}, 0.0);
    manager.join();
    XCloseDisplay(wm);
    ASSERT_TRUE(let_through) << "the grab never saw the press";
    const std::vector<std::string> expected = {"ButtonPress 1 10 20", "ButtonRelease 1 10 20"};
    std::vector<std::string> clicks;
    for (const std::string& e : w->events(2))
        if (e.rfind("Button", 0) == 0) clicks.push_back(e);
    EXPECT_EQ(clicks, expected);
}

TEST_F(X11Backend, KeysToAWindowWithoutFocusAreSentToIt) {
    auto game = start("game", kRect);
    auto other = start("other", Rect{600, 50, 700, 150});
    ASSERT_TRUE(p_.windows->bring_to_front(other->id()));
    ASSERT_EQ(p_.windows->foreground_window(), other->id());

    p_.input->key_down(game->id(), 27);
    p_.input->key_up(game->id(), 27);
    const std::vector<std::string> expected = {"KeyPress Escape 1", "KeyRelease Escape 1"};
    EXPECT_EQ(game->events(2), expected);
    EXPECT_TRUE(other->events(0).empty());

    EXPECT_THROW(p_.input->key_down(game->id(), 7), std::invalid_argument);  // no such key
    EXPECT_EQ(p_.windows->list_top_level_windows().front().id, other->id());  // top-most first
}

TEST_F(X11Backend, KeyPressedInFrontIsReleasedAfterTheFocusMoved) {
    auto game = start("game", kRect);
    auto other = start("other", Rect{600, 50, 700, 150});
    ASSERT_TRUE(p_.windows->bring_to_front(game->id()));
    p_.input->key_down(game->id(), 81);  // through XTest: the game is in front
    ASSERT_TRUE(p_.windows->bring_to_front(other->id()));
    p_.input->key_up(game->id(), 81);  // must not stay down for the whole display

    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const KeyCode q = XKeysymToKeycode(dpy, XK_q);
    char keys[32] = {};
    XQueryKeymap(dpy, keys);
    XCloseDisplay(dpy);
    EXPECT_EQ(keys[q / 8] & (1 << (q % 8)), 0) << "the key is still held down";
}

TEST_F(X11Backend, KeysForNoWindowAreRefused) {
    EXPECT_THROW(p_.input->key_down(kNoWindow, 27), WindowError);
    EXPECT_THROW(p_.input->key_up(kNoWindow, 27), WindowError);
    EXPECT_THROW(p_.input->window_key(kNoWindow, 27, true), WindowError);
    EXPECT_THROW(p_.input->window_button(kNoWindow, Point{1, 1}, MouseButton::Left, true), WindowError);
    EXPECT_THROW(p_.input->window_move(0x7ffffff0, Point{1, 1}), WindowError);  // no such window
    EXPECT_TRUE(p_.grabber->grab_window_contents(0x7ffffff0, Rect{0, 0, 1, 1}).empty());
}

TEST_F(X11Backend, BackgroundInputAndCaptureReachACoveredWindow) {
    auto game = start("game", kRect, "motion");
    // A grey window of the same place and size, mapped later, so on top.
    auto cover = start("cover", kRect, "fill=808080,motion");
    const Rect all{0, 0, kRect.width(), kRect.height()};
    p_.input->move_to(Point{700, 600}, 0.0);
    const Point pointer = p_.input->cursor_pos();
    const WindowId front = p_.windows->foreground_window();

    // The screen shows the cover; the window's own pixels are its quadrants.
    const cv::Mat screen = p_.grabber->grab(kRect);
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen.at<cv::Vec3b>(10, 10), cv::Vec3b(128, 128, 128));
    cv::Mat own;
    // The first grab has the window paint itself (another process: real time).
    wait_until([&] {
        own = p_.grabber->grab_window_contents(game->id(), all);
        return own.empty() || own.at<cv::Vec3b>(10, 10) == cv::Vec3b(0, 0, 255);
    });
    ASSERT_FALSE(own.empty()) << p_.grabber->last_error();
    ASSERT_EQ(own.size(), cv::Size(320, 240));
    EXPECT_EQ(own.at<cv::Vec3b>(10, 10), cv::Vec3b(0, 0, 255));      // red
    EXPECT_EQ(own.at<cv::Vec3b>(10, 310), cv::Vec3b(0, 255, 0));     // green
    EXPECT_EQ(own.at<cv::Vec3b>(230, 10), cv::Vec3b(255, 0, 0));     // blue
    EXPECT_EQ(own.at<cv::Vec3b>(230, 310), cv::Vec3b(255, 255, 255)); // white
    const cv::Mat part = p_.grabber->grab_window_contents(game->id(), Rect{160, 120, 170, 125});
    ASSERT_EQ(part.size(), cv::Size(10, 5));
    EXPECT_EQ(part.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    // Still the cover on the screen: the redirection changes nothing there.
    EXPECT_EQ(p_.grabber->grab(kRect).at<cv::Vec3b>(10, 10), cv::Vec3b(128, 128, 128));
    for (const Rect& bad : {Rect{0, 0, 321, 240}, Rect{-1, 0, 10, 10}, Rect{5, 5, 5, 9}})
        EXPECT_TRUE(p_.grabber->grab_window_contents(game->id(), bad).empty());

    p_.input->window_move(game->id(), Point{30, 40});
    p_.input->window_button(game->id(), Point{30, 40}, MouseButton::Left, true);
    p_.input->window_button(game->id(), Point{30, 40}, MouseButton::Left, false);
    p_.input->window_key(game->id(), 81, true);
    p_.input->window_key(game->id(), 81, false);
    p_.input->window_wheel(game->id(), Point{5, 6}, -1);
    const std::vector<std::string> expected = {"MotionNotify 30 40 1", "ButtonPress 1 30 40", "ButtonRelease 1 30 40",
                                               "KeyPress q 1",         "KeyRelease q 1",      "ButtonPress 5 5 6",
                                               "ButtonRelease 5 5 6"};
    EXPECT_EQ(game->events(expected.size()), expected);
    EXPECT_TRUE(cover->events(0).empty());
    EXPECT_EQ(p_.input->cursor_pos(), pointer);
    EXPECT_EQ(p_.windows->foreground_window(), front);
}

TEST_F(X11Backend, IconifiedWindowReportsFarAwayRect) {
    auto w = start("iconify", kRect);
    {
        // Play the part of the absent window manager.
        Display* dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        const auto win = static_cast<Window>(w->id());
        XIconifyWindow(dpy, win, DefaultScreen(dpy));
        const Atom wm_state = XInternAtom(dpy, "WM_STATE", False);
        long state[2] = {IconicState, None};
        XChangeProperty(dpy, win, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
        XUnmapWindow(dpy, win);
        XSync(dpy, False);
        XCloseDisplay(dpy);
    }
    EXPECT_EQ(p_.windows->client_rect(w->id()), Rect::iconified_rect());
    EXPECT_EQ(p_.windows->client_size(w->id()), (Rect{0, 0, 0, 0}));
    const auto list = p_.windows->list_top_level_windows();
    auto it = std::find_if(list.begin(), list.end(), [&](const WindowInfo& i) { return i.id == w->id(); });
    ASSERT_NE(it, list.end());
    EXPECT_TRUE(it->visible);  // iconified windows still count as shown
    EXPECT_TRUE(p_.grabber->grab_window_client(w->id()).empty());
    EXPECT_TRUE(p_.grabber->grab_window_contents(w->id(), Rect{0, 0, 10, 10}).empty());
    EXPECT_NE(p_.grabber->last_error().find("iconified"), std::string::npos);

    ASSERT_TRUE(p_.windows->bring_to_front(w->id()));
    EXPECT_EQ(p_.windows->client_rect(w->id()), kRect);
    EXPECT_EQ(p_.windows->foreground_window(), w->id());
}

TEST_F(X11Backend, TimedMoveIsEvenAndEndsOnThePoint) {
    std::vector<double> pauses;
    x11::X11InputDevice dev(std::make_unique<x11::Connection>(""), [&](double s) { pauses.push_back(s); });
    dev.move_to(Point{10, 10}, 0.1);
    EXPECT_TRUE(pauses.empty());  // 0.1 s or less is a jump
    EXPECT_EQ(dev.cursor_pos(), (Point{10, 10}));
    dev.move_to(Point{211, 111}, 0.5);
    ASSERT_FALSE(pauses.empty());
    double total = 0;
    for (double s : pauses) {
        EXPECT_DOUBLE_EQ(s, pauses.front());
        total += s;
    }
    EXPECT_NEAR(total, 0.5, 1e-9);
    EXPECT_EQ(dev.cursor_pos(), (Point{211, 111}));
}

TEST_F(X11Backend, AdministratorMeansSyntheticInputWorks) {
    EXPECT_TRUE(p_.system->is_admin());
    LinuxSystemInfo nowhere("127.0.0.1:4999", {});
    EXPECT_FALSE(nowhere.is_admin());
    EXPECT_FALSE(nowhere.open_with_shell("/tmp"));  // no opener given
}

TEST_F(X11Backend, SharedMemoryAndPlainGrabsAgree) {
    auto w = start("shm", kRect);
    x11::X11ScreenGrabber shm(std::make_unique<x11::Connection>(""), true);
    x11::X11ScreenGrabber plain(std::make_unique<x11::Connection>(""), false);
    EXPECT_TRUE(shm.uses_shm());  // Xvfb is local
    EXPECT_FALSE(plain.uses_shm());
    for (const Rect& r : {kRect, Rect{150, 100, 151, 101}, kRect}) {  // size changes reuse no stale segment
        cv::Mat a = shm.grab(r), b = plain.grab(r);
        ASSERT_FALSE(a.empty()) << shm.last_error();
        ASSERT_FALSE(b.empty()) << plain.last_error();
        EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
    }
}

TEST_F(X11Backend, GrabIntoReusesTheCallersBuffer) {
    auto w = start("into", kRect);
    const cv::Mat want = p_.grabber->grab(kRect);
    ASSERT_FALSE(want.empty()) << p_.grabber->last_error();
    x11::X11ScreenGrabber shm(std::make_unique<x11::Connection>(""), true);
    x11::X11ScreenGrabber plain(std::make_unique<x11::Connection>(""), false);
    for (x11::X11ScreenGrabber* g : {&shm, &plain}) {
        cv::Mat out(kRect.height(), kRect.width(), CV_8UC3, cv::Scalar(7, 7, 7));
        const uchar* buffer = out.data;
        ASSERT_TRUE(g->grab_into(kRect, out)) << g->last_error();
        EXPECT_EQ(out.data, buffer);  // same size: written in place
        EXPECT_EQ(cv::norm(out, want, cv::NORM_INF), 0.0);
        // Another size gets a buffer of that size.
        ASSERT_TRUE(g->grab_into(Rect{100, 50, 120, 60}, out)) << g->last_error();
        EXPECT_EQ(out.size(), cv::Size(20, 10));
        EXPECT_EQ(out.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 255));
        EXPECT_FALSE(g->grab_into(Rect{1900, 1000, 2000, 1100}, out));
        EXPECT_NE(g->last_error().find("not inside the screen"), std::string::npos);
    }
    // An error left behind by an earlier request on the connection is not the grab's.
    auto conn = std::make_unique<x11::Connection>("");
    Display* dpy = conn->dpy;
    x11::X11ScreenGrabber g(std::move(conn), true);
    XMapWindow(dpy, 0x1fffffff);  // no such window: BadWindow comes back later
    cv::Mat out;
    EXPECT_TRUE(g.grab_into(kRect, out)) << g.last_error();
    EXPECT_EQ(cv::norm(out, want, cv::NORM_INF), 0.0);
}

TEST(X11Convert, SixteenBitPixelsBecomeBgr) {
    std::vector<char> data(2 * 2 * 2, 0);
    XImage img{};
    img.width = 2;
    img.height = 2;
    img.format = ZPixmap;
    img.data = data.data();
    img.byte_order = LSBFirst;
    img.bitmap_unit = 16;
    img.bitmap_bit_order = LSBFirst;
    img.bitmap_pad = 16;
    img.depth = 16;
    img.bytes_per_line = 4;
    img.bits_per_pixel = 16;
    img.red_mask = 0xF800;
    img.green_mask = 0x07E0;
    img.blue_mask = 0x001F;
    ASSERT_TRUE(XInitImage(&img));
    XPutPixel(&img, 0, 0, 0xF800);  // red
    XPutPixel(&img, 1, 0, 0x07E0);  // green
    XPutPixel(&img, 0, 1, 0x001F);  // blue
    XPutPixel(&img, 1, 1, 0x8410);  // mid grey
    cv::Mat m = x11::ximage_to_bgr(&img);
    EXPECT_EQ(m.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(m.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(m.at<cv::Vec3b>(1, 0), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(m.at<cv::Vec3b>(1, 1), cv::Vec3b(132, 130, 132));
}

TEST_F(X11Backend, SeveralThreadsShareOnePlatform) {
    auto w = start("threads", kRect);
    std::atomic<int> failures{0};
    auto worker = [&](int n) {
        for (int i = 0; i < 30; ++i) {
            try {
                if (p_.windows->client_rect(w->id()) != kRect) ++failures;
                if (p_.grabber->grab(Rect{100, 50, 140, 90}).empty()) ++failures;
                p_.input->move_to(Point{500 + n, 500 + i}, 0.0);
                (void)p_.windows->list_top_level_windows();
                (void)p_.windows->foreground_window();
            } catch (...) {
                ++failures;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n) threads.emplace_back(worker, n);
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}
