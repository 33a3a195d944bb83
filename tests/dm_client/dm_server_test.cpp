// The stand-in plugin server on the fake desktop, driven through the client.
#include <thread>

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

    fake.desktop->clear_events();
    EXPECT_EQ(ca->key_press(65)["ok"], true);
    EXPECT_EQ(ca->move_to(10.7, 20)["ok"], true);
    EXPECT_EQ(ca->wheel_down()["ok"], true);
    const auto ev = fake.desktop->events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].kind, InputEvent::Kind::KeyDown);
    EXPECT_EQ(ev[0].window, win);
    EXPECT_EQ(ev[0].vk_code, 65);
    EXPECT_EQ(ev[1].kind, InputEvent::Kind::KeyUp);
    EXPECT_EQ(ev[2].kind, InputEvent::Kind::MoveTo);
    EXPECT_EQ(ev[2].to, (platform::Point{110, 70}));
    EXPECT_EQ(ev[3].kind, InputEvent::Kind::Wheel);
    EXPECT_EQ(ev[3].amount, -1);

    EXPECT_EQ(ca->quit_server()["ok"], true);
}

}  // namespace
