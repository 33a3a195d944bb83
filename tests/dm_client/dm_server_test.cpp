// The stand-in plugin server on the fake desktop, driven through the client.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "fake_plugin_server.h"
#include "game_ctrl/dm_client.h"
#include "platform/fake_desktop.h"
#include "platform/pipe_endpoint.h"
#include "platform/pipe_listener.h"
#include "plugin_server.h"

using dm_plugin::DM_Client;
using dm_plugin::Json;
using platform::InputEvent;
using namespace std::chrono_literals;

namespace {

// One server session on a thread, serving endpoint `id` in `dir`.
struct Session {
    platform::PipeListener listener;
    std::unique_ptr<dm_server::PluginServer> server;
    std::thread thread;
    Session(platform::Platform p, const std::string& id, const std::string& dir) {
        listener.listen(platform::plugin_pipe_endpoint(id), dir);
        server = std::make_unique<dm_server::PluginServer>(p, platform::ensure_private_pipe_dir(dir));
        thread = std::thread([this] {
            auto conn = listener.accept(10s);
            if (conn) server->serve(*conn);
        });
    }
    ~Session() {
        listener.shutdown();
        thread.join();
    }
};

std::unique_ptr<DM_Client> client_for(const std::string& id, const std::string& dir) {
    dm_plugin::DmClientConfig c;
    c.id = id;
    c.pipe_runtime_dir = dir;
    c.start_flag = [] { return true; };
    auto client = std::make_unique<DM_Client>(c);
    client->connect(false);
    return client;
}

TEST(StandInServer, BindGrabAndInputOnTheFakeDesktop) {
    dmtest::TempDir dir;
    auto fake = platform::make_fake_platform();
    const platform::WindowId win = fake.desktop->add_window("Duskmere", "game", {100, 50, 140, 80});
    cv::Mat frame(30, 40, CV_8UC3, cv::Scalar(1, 2, 3));
    fake.desktop->set_frame_source([&](const platform::Rect& r) {
        return frame(cv::Rect(0, 0, r.width(), r.height())).clone();
    });

    Session a(fake.platform, "sa", dir.path());
    auto ca = client_for("sa", dir.path());
    EXPECT_EQ(ca->init()["ok"], true);
    EXPECT_EQ(ca->setpath(dir.path())["ok"], true);
    EXPECT_EQ(ca->setpath(dir.path() + "/missing")["ok"], false);

    auto unbound = ca->new_grab(0, 0, 40, 30);
    EXPECT_FALSE(unbound.success);
    EXPECT_EQ(unbound.data["error"], "not bound");
    EXPECT_EQ(ca->bind(static_cast<std::int64_t>(win))["ok"], true);
    EXPECT_EQ(ca->bind(999999), (Json{{"ok", false}, {"error", "window not found"}}));
    EXPECT_EQ(ca->is_bind(static_cast<std::int64_t>(win))["is_bind"], 1);

    // A second server of this user sees the window as taken.
    Session b(fake.platform, "sb", dir.path());
    auto cb = client_for("sb", dir.path());
    EXPECT_EQ(cb->is_bind(static_cast<std::int64_t>(win))["is_bind"], 1);
    EXPECT_EQ(cb->bind(static_cast<std::int64_t>(win)), (Json{{"ok", false}, {"error", "already bound"}}));

    auto g = ca->new_grab(0, 0, 40, 30);
    ASSERT_TRUE(g.success);
    auto img = dm_plugin::raw_frame_to_bgr(g.payload, 40, 30);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->at<cv::Vec3b>(5, 5), cv::Vec3b(1, 2, 3));
    g = ca->grab_from_bmp(0, 0, 40, 30);
    ASSERT_TRUE(g.success);
    auto bmp = dm_plugin::decode_bmp_frame(g.payload);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->size(), cv::Size(40, 30));

    // Background input: every event goes to the bound window at client
    // points; the user's pointer never moves.
    fake.desktop->set_cursor(platform::Point{500, 400});
    fake.desktop->clear_events();
    EXPECT_EQ(ca->key_press(65)["ok"], true);
    EXPECT_EQ(ca->move_to(10.7, 20)["ok"], true);
    EXPECT_EQ(ca->left_click()["ok"], true);
    EXPECT_EQ(ca->wheel_down()["ok"], true);
    const auto ev = fake.desktop->events();
    ASSERT_EQ(ev.size(), 6u);
    using K = InputEvent::Kind;
    const std::vector<std::tuple<K, int, platform::Point>> want = {
        {K::KeyDown, 65, {0, 0}},    {K::KeyUp, 65, {0, 0}},      {K::MoveTo, 0, {10, 20}},
        {K::ButtonDown, 0, {10, 20}}, {K::ButtonUp, 0, {10, 20}}, {K::Wheel, 0, {10, 20}}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(ev[i].to_window) << i;
        EXPECT_EQ(ev[i].window, win) << i;
        EXPECT_EQ(ev[i].kind, std::get<0>(want[i])) << i;
        EXPECT_EQ(ev[i].vk_code, std::get<1>(want[i])) << i;
        EXPECT_EQ(ev[i].to, std::get<2>(want[i])) << i;
    }
    EXPECT_EQ(ev[5].amount, -1);
    EXPECT_EQ(fake.desktop->cursor_pos(), (platform::Point{500, 400}));

    EXPECT_EQ(ca->quit_server()["ok"], true);
}

TEST(StandInServer, NumbersOutOfRangeAreRefused) {
    dmtest::TempDir dir;
    auto fake = platform::make_fake_platform();
    const platform::WindowId win = fake.desktop->add_window("Duskmere", "game", {100, 50, 140, 80});
    fake.desktop->set_frame_source([](const platform::Rect& r) { return cv::Mat(r.height(), r.width(), CV_8UC3); });
    dm_server::PluginServer server(fake.platform, platform::ensure_private_pipe_dir(dir.path()));
    auto reply = [&](const std::string& line) {
        const std::string frame = server.handle_line(line);
        return Json::parse(frame.substr(9));
    };
    ASSERT_EQ(reply(R"({"cmd": "bind", "hwnd": )" + std::to_string(win) + "}"), (Json{{"ok", true}}));
    fake.desktop->clear_events();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"cmd": "moveto", "x": 2147483600, "y": 1})", "x is out of range"},
        {R"({"cmd": "moveto", "x": 1e300, "y": 1})", "x is out of range"},
        {R"({"cmd": "moveto", "x": 1, "y": -1e300})", "y is out of range"},
        {R"({"cmd": "moveto", "x": "1", "y": 1})", "x is not a number"},
        {R"({"cmd": "moveto", "y": 1})", "missing x"},
        {R"({"cmd": "drag_from_A_to_B", "start_x": 1, "start_y": 1, "end_x": 1e19, "end_y": 1})", "end_x is out of range"},
        {R"({"cmd": "new_grab", "x": 2147483600, "w": 10})", "x is out of range"},
        {R"({"cmd": "new_grab", "x": 30, "w": 2147483600})", "w is out of range"},
        {R"({"cmd": "new_grab", "x": 30, "w": 20})", "region is not inside the window"},
        {R"({"cmd": "new_grab", "x": -1, "w": 5})", "region is not inside the window"},
        {R"({"cmd": "keypress", "vk_code": 300})", "vk_code is out of range"},
        {R"({"cmd": "keypress", "vk_code": -1})", "vk_code is out of range"},
        {R"({"cmd": "keypress", "vk_code": 18446744073709551615})", "vk_code is out of range"},
        {R"({"cmd": "keypress", "vk_code": 65.5})", "vk_code is not a whole number"},
        {R"({"cmd": "bind", "hwnd": 1e300})", "invalid window"},
        {R"({"cmd": "bind", "hwnd": -5})", "invalid window"},
        {R"({"cmd": "is_bind", "hwnd": 1099511627776})", "invalid window"},
        {R"({"cmd": 5})", "unknown command: "},
    };
    for (const auto& [line, error] : cases) EXPECT_EQ(reply(line), (Json{{"ok", false}, {"error", error}})) << line;
    EXPECT_TRUE(fake.desktop->events().empty());
    EXPECT_EQ(server.handle_line(R"({"cmd": "new_grab", "x": 30, "w": 10, "h": 1})")[4], '\x01');  // a frame
}

TEST(StandInServer, BindLocksLeaveNoFilesBehind) {
    ::setenv("DISPLAY", ":7.1", 1);  // the lock names carry the display
    dmtest::TempDir dir;
    auto fake = platform::make_fake_platform();
    const platform::WindowId win = fake.desktop->add_window("Duskmere", "game", {0, 0, 10, 10});
    const std::string locks = platform::ensure_private_pipe_dir(dir.path());
    auto lock_files = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(locks))
            if (e.path().extension() == ".lock") names.push_back(e.path().filename().string());
        return names;
    };
    const std::string bind = R"({"cmd": "bind", "hwnd": )" + std::to_string(win) + "}";
    const std::string is_bind = R"({"cmd": "is_bind", "hwnd": )" + std::to_string(win) + "}";
    {
        dm_server::PluginServer a(fake.platform, locks), b(fake.platform, locks);
        EXPECT_EQ(Json::parse(b.handle_line(is_bind).substr(9))["is_bind"], 0);
        EXPECT_TRUE(lock_files().empty());  // the probe removed what it made
        a.handle_line(bind);
        EXPECT_EQ(lock_files(), std::vector<std::string>{"bound-_7.1-" + std::to_string(win) + ".lock"});
        EXPECT_EQ(Json::parse(b.handle_line(bind).substr(9))["error"], "already bound");
    }
    {
        // The same window id on another X display is another window.
        dm_server::PluginServer a(fake.platform, locks), b(fake.platform, locks);
        a.handle_line(bind);
        ::setenv("DISPLAY", ":8", 1);
        EXPECT_EQ(Json::parse(b.handle_line(bind).substr(9))["ok"], true);
        ::setenv("DISPLAY", ":7.1", 1);
    }
    EXPECT_TRUE(lock_files().empty());  // gone with the server that held it

    // A window bound, released and bound again by another server.
    auto a = std::make_unique<dm_server::PluginServer>(fake.platform, locks);
    dm_server::PluginServer b(fake.platform, locks);
    a->handle_line(bind);
    a = std::make_unique<dm_server::PluginServer>(fake.platform, locks);
    EXPECT_EQ(Json::parse(b.handle_line(bind).substr(9)), (Json{{"ok", true}}));
    EXPECT_EQ(Json::parse(a->handle_line(bind).substr(9))["error"], "already bound");
}

TEST(StandInServer, IdleServerExitsAndStalledClientIsDropped) {
    dmtest::TempDir dir;
    auto fake = platform::make_fake_platform();
    dm_server::ServeLimits limits;
    EXPECT_EQ(limits.accept_wait, std::chrono::seconds(60));  // the server's own defaults
    EXPECT_EQ(limits.read_wait, std::chrono::seconds(60));
    limits.accept_wait = 150ms;
    limits.read_wait = 150ms;

    // No client at all: the server ends and leaves no socket behind.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dm_server::run_plugin_server("idle", false, fake.platform, limits, dir.path()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_FALSE(std::filesystem::exists(platform::pipe_socket_path("dm_helper_pipe_idle", dir.path())));

    // Half a request line, then silence: the client is dropped. The server
    // waits for this client as long as it takes the test to connect.
    limits.accept_wait = 60s;
    int rc = -1;
    std::thread srv([&] { rc = dm_server::run_plugin_server("stall", false, fake.platform, limits, dir.path()); });
    platform::PipeTransport c;
    c.connect("dm_helper_pipe_stall", 60000ms, dir.path());
    c.write_all(R"({"cmd": "pi)");
    EXPECT_THROW(c.read_some(16, 60000ms), platform::PipeClosedError);
    srv.join();
    EXPECT_EQ(rc, 0);
}

TEST(StandInServer, TricklingOrUnreadingClientLosesItsSession) {
    dmtest::TempDir dir;
    auto fake = platform::make_fake_platform();
    dm_server::ServeLimits limits;
    EXPECT_EQ(limits.line_wait, std::chrono::seconds(60));  // the server's own defaults
    EXPECT_EQ(limits.write_wait, std::chrono::seconds(30));
    limits.accept_wait = 60s;  // only until the test's client connects
    limits.read_wait = 1s;     // each byte below comes well within it
    limits.line_wait = 400ms;
    limits.write_wait = 300ms;
    const std::string ping = "{\"cmd\": \"ping\"}\n";
    struct Case {
        const char* name;
        std::function<void(platform::PipeTransport&)> client;
    };
    const std::vector<Case> cases = {
        {"trickle: a line that is never done in time",
         [&](platform::PipeTransport& c) {
             // Answered in time when the line completes quickly.
             c.write_all(ping);
             EXPECT_NO_THROW(c.read_some(64, 60000ms));
             for (int i = 0; i < 40; ++i) {  // 4 s at most
                 try {
                     c.write_all(std::string(1, ping[static_cast<size_t>(i) % (ping.size() - 1)]), 100ms);
                 } catch (const platform::PipeError&) {
                     return;
                 }
                 std::this_thread::sleep_for(100ms);
             }
         }},
        {"flood: requests whose replies are never read",
         [&](platform::PipeTransport& c) {
             std::string batch;
             for (int i = 0; i < 256; ++i) batch += ping;
             for (int i = 0; i < 20000; ++i) {
                 try {
                     c.write_all(batch, 100ms);
                 } catch (const platform::PipeError&) {
                     return;
                 }
             }
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        int rc = -1;
        std::promise<std::chrono::steady_clock::time_point> ended;
        auto ended_at = ended.get_future();
        std::thread srv([&] {
            rc = dm_server::run_plugin_server("slow", false, fake.platform, limits, dir.path());
            ended.set_value(std::chrono::steady_clock::now());
        });
        platform::PipeTransport c;
        c.connect("dm_helper_pipe_slow", 60000ms, dir.path());
        const auto t0 = std::chrono::steady_clock::now();
        k.client(c);
        // The session ended on its own (how soon: below), before the client
        // gave up.
        const bool ended_by_itself = ended_at.wait_for(60s) == std::future_status::ready;
        EXPECT_TRUE(ended_by_itself);
        c.close();  // frees a server that is still stuck
        srv.join();
        EXPECT_EQ(rc, 0);
        if (ended_by_itself) {
            EXPECT_LT(ended_at.get() - t0, 2500ms);
        }
    }
}

}  // namespace
