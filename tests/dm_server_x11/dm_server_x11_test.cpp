// The stand-in plugin server as the program starts it (from its data folder,
// with the instance id), serving a real X11 window: bind, raw and BMP grabs,
// a key press and a click that reach the window while another covers it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game_ctrl/dm_client.h"
#include "platform/platform.h"
#include "platform/process_launcher.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "dm_srv_x11_XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The X test window: paints red / green / blue / white quadrants and logs
// its input events to a file.
class TestWindow {
public:
    TestWindow(const std::string& title, int x, int y, int w, int h, fs::path log, const std::string& options = "")
        : log_(std::move(log)) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string xs = std::to_string(x), ys = std::to_string(y), ws = std::to_string(w),
                              hs = std::to_string(h);
            ::execl(DM_TEST_WINDOW, DM_TEST_WINDOW, title.c_str(), xs.c_str(), ys.c_str(), ws.c_str(), hs.c_str(),
                    log_.c_str(), options.empty() ? static_cast<char*>(nullptr) : options.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const std::string ready = wait_for_line("READY ");
        if (!ready.empty()) id_ = std::stoull(ready.substr(6));
    }
    ~TestWindow() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    std::uint64_t id() const { return id_; }

    // Waits (real time: another process acts) for a line starting with `prefix`.
    // The bound (60 s of wall time) only ends a hang: a loaded machine
    // decides how long the window takes.
    std::string wait_for_line(const std::string& prefix) const {
        const auto end = std::chrono::steady_clock::now() + 60s;
        do {
            std::ifstream in(log_);
            for (std::string l; std::getline(in, l);)
                if (l.rfind(prefix, 0) == 0) return l;
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
    std::uint64_t id_ = 0;
};

void expect_quadrants(const cv::Mat& img) {
    ASSERT_EQ(img.rows, 720);
    ASSERT_EQ(img.cols, 1280);
    EXPECT_EQ(img.at<cv::Vec3b>(10, 10), cv::Vec3b(0, 0, 255));      // red
    EXPECT_EQ(img.at<cv::Vec3b>(10, 1270), cv::Vec3b(0, 255, 0));    // green
    EXPECT_EQ(img.at<cv::Vec3b>(710, 10), cv::Vec3b(255, 0, 0));     // blue
    EXPECT_EQ(img.at<cv::Vec3b>(710, 1270), cv::Vec3b(255, 255, 255));  // white
}

}  // namespace

// Background mode for real: another window covers the bound game window
// completely, yet grabs return the game's own pixels, and keys and clicks
// reach the game, not the window in front; the user's pointer stays put.
TEST(StandInServerOnX11, BindGrabKeyAndClickReachTheCoveredWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    TempDir dir;
    // A private endpoint folder for this run: the client and the server it
    // starts (which inherits the environment) meet there and nowhere else.
    const fs::path runtime = dir.path / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    // The data folder as the program ships it: the server and its plugin folder.
    const fs::path data = dir.path / "data";
    fs::create_directories(data / "DM");
    fs::create_symlink(DM_SERVER_PROGRAM, data / dm_plugin::dm_server_file_name());

    TestWindow win("Duskmere (1)", 40, 30, 1280, 720, dir.path / "window.log");
    ASSERT_NE(win.id(), 0u);
    TestWindow cover("Notes", 0, 0, 1400, 800, dir.path / "cover.log", "fill=808080");  // mapped later: on top
    ASSERT_NE(cover.id(), 0u);
    platform::Platform desk = platform::make_x11_platform();
    desk.input->move_to(platform::Point{900, 500}, 0.0);
    const platform::Point pointer = desk.input->cursor_pos();
    const cv::Mat screen = desk.grabber->grab(platform::Rect{40, 30, 1320, 750});
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen.at<cv::Vec3b>(10, 10), cv::Vec3b(128, 128, 128));  // the game is hidden

    const std::string id = "x" + std::to_string(::getpid());
    dm_plugin::DmClientConfig cfg;
    cfg.id = id;
    cfg.start_flag = [] { return true; };
    cfg.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    dm_plugin::DM_Client dm(cfg);

    auto server = platform::ProcessLauncher::start(dm_plugin::dm_server_launch_spec(data.string(), id, false));
    dm.set_server_process(server);
    struct Reaper {
        std::shared_ptr<platform::ChildProcess> p;
        ~Reaper() {
            if (!p->wait_for(5s)) {
                p->kill();
                p->wait_for(5s);
            }
        }
    } reaper{server};

    ASSERT_TRUE(dm.connect(false));
    EXPECT_EQ(dm.init().value("ok", false), true);
    EXPECT_EQ(dm.setpath((data / "DM").string()).value("ok", false), true);
    EXPECT_EQ(dm.ping(true).value("ok", false), true);
    EXPECT_EQ(dm.bind(static_cast<std::int64_t>(win.id())).value("ok", false), true);

    // Raw grab: 1280 x 720 x 4 bytes of the client area.
    dm_plugin::GrabResult raw;
    std::optional<cv::Mat> img;
    // Until the window has painted (another process: real time, 60 s at most).
    for (const auto end = std::chrono::steady_clock::now() + 60s;;) {
        raw = dm.new_grab(0, 0, 1280, 720);
        ASSERT_TRUE(raw.success) << raw.data.dump();
        img = dm_plugin::raw_frame_to_bgr(raw.payload, 1280, 720);
        ASSERT_TRUE(img);
        if (img->at<cv::Vec3b>(710, 1270) == cv::Vec3b(255, 255, 255) || std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(raw.payload.size(), 3686400u);
    expect_quadrants(*img);

    // BMP grab: one BMP file of the same area.
    const auto bmp = dm.grab_from_bmp(0, 0, 1280, 720);
    ASSERT_TRUE(bmp.success) << bmp.data.dump();
    EXPECT_EQ(bmp.payload.substr(0, 2), "BM");
    const auto decoded = dm_plugin::decode_bmp_frame(bmp.payload);
    ASSERT_TRUE(decoded);
    expect_quadrants(*decoded);

    // A key (VK 'A') and a left click at a client point reach the window.
    EXPECT_EQ(dm.key_press(65).value("ok", false), true);
    EXPECT_NE(win.wait_for_line("KeyPress a"), "");
    EXPECT_NE(win.wait_for_line("KeyRelease a"), "");
    EXPECT_EQ(dm.move_to(300, 200).value("ok", false), true);
    EXPECT_EQ(dm.left_click().value("ok", false), true);
    EXPECT_EQ(win.wait_for_line("ButtonPress 1").rfind("ButtonPress 1 300 200", 0), 0u);
    EXPECT_EQ(win.wait_for_line("ButtonRelease 1").rfind("ButtonRelease 1 300 200", 0), 0u);
    EXPECT_EQ(dm.wheel_up().value("ok", false), true);
    EXPECT_EQ(win.wait_for_line("ButtonPress 4").rfind("ButtonPress 4 300 200", 0), 0u);
    std::ifstream cover_log(dir.path / "cover.log");
    std::string line, cover_events;
    while (std::getline(cover_log, line))
        if (line.rfind("READY", 0) != 0) cover_events += line + "\n";
    EXPECT_EQ(cover_events, "");
    EXPECT_EQ(desk.input->cursor_pos(), pointer);

    // Leaving the pipe ends the session; the server then exits by itself.
    dm.close();
    EXPECT_TRUE(server->wait_for(60s));
}
