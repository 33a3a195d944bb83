#include <gtest/gtest.h>

#include "platform/fake_desktop.h"
#include "platform/platform.h"

using namespace platform;
using Kind = InputEvent::Kind;

namespace {

struct VirtualClock {
    double t = 0.0;
};

struct FakeFixture : ::testing::Test {
    FakePlatform fake = make_fake_platform();
    FakeDesktop& desk = *fake.desktop;
    VirtualClock clock;

    void SetUp() override {
        desk.set_clock([this] { return clock.t; });
        desk.set_sleep([this](double s) { clock.t += s; });
    }
};

cv::Mat solid(int w, int h, cv::Scalar bgr) { return cv::Mat(h, w, CV_8UC3, bgr); }

}  // namespace

TEST_F(FakeFixture, RecordsEveryActionInOrderWithItsTime) {
    const WindowId game = desk.add_window("Game", "UnrealWindow", Rect{300, 150, 1580, 870});
    InputDevice& in = *fake.platform.input;

    in.key_down(game, 81);
    clock.t = 0.05;
    in.key_up(game, 81);
    in.move_to(Point{400, 350}, 0.1);   // a jump takes no time
    in.click(Point{400, 350}, MouseButton::Left);
    in.move_to(Point{500, 360}, 0.5);   // a timed move sleeps through the fake's sleep
    in.drag(Point{940, 510}, Point{940, 410}, 0.3, MouseButton::Left);
    in.button_down(MouseButton::Right);
    in.button_up(MouseButton::Right);
    in.wheel(-3);
    in.wheel(0);  // nothing to send
    EXPECT_TRUE(fake.platform.windows->bring_to_front(game));

    const auto ev = desk.events();
    ASSERT_EQ(ev.size(), 10u);
    const Kind kinds[] = {Kind::KeyDown, Kind::KeyUp,      Kind::MoveTo,   Kind::Click, Kind::MoveTo,
                          Kind::Drag,    Kind::ButtonDown, Kind::ButtonUp, Kind::Wheel, Kind::BringToFront};
    for (size_t i = 0; i < ev.size(); ++i) EXPECT_EQ(ev[i].kind, kinds[i]) << i << " " << to_string(ev[i].kind);

    EXPECT_EQ(ev[0].window, game);
    EXPECT_EQ(ev[0].vk_code, 81);
    EXPECT_DOUBLE_EQ(ev[0].time, 0.0);
    EXPECT_DOUBLE_EQ(ev[1].time, 0.05);
    EXPECT_EQ(ev[3].to, (Point{400, 350}));
    EXPECT_EQ(ev[4].from, (Point{400, 350}));
    EXPECT_DOUBLE_EQ(ev[4].duration, 0.5);
    EXPECT_DOUBLE_EQ(ev[5].time, 0.55);  // stamped when the drag starts, after the 0.5 s move
    EXPECT_EQ(ev[5].from, (Point{940, 510}));
    EXPECT_EQ(ev[5].to, (Point{940, 410}));
    EXPECT_EQ(ev[6].button, MouseButton::Right);
    EXPECT_EQ(ev[6].to, (Point{940, 410}));  // buttons act where the pointer is
    EXPECT_EQ(ev[8].amount, -3);
    EXPECT_DOUBLE_EQ(ev[9].time, 0.85);
    EXPECT_EQ(ev[9].window, game);
    EXPECT_EQ(fake.platform.input->cursor_pos(), (Point{940, 410}));

    desk.clear_events();
    EXPECT_TRUE(desk.events().empty());
}

TEST_F(FakeFixture, WindowsRectsFocusAndIconify) {
    WindowSystem& ws = *fake.platform.windows;
    const WindowId a = desk.add_window("遊戲 A", "UnrealWindow", Rect{100, 50, 1380, 770});
    const WindowId b = desk.add_window("Hidden", "Other", Rect{0, 0, 10, 10}, false);

    auto list = ws.list_top_level_windows();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, b);  // the newest window is on top
    EXPECT_FALSE(list[0].visible);
    EXPECT_EQ(list[1].title, "遊戲 A");
    EXPECT_EQ(list[1].class_name, "UnrealWindow");

    EXPECT_EQ(ws.client_rect(a), (Rect{100, 50, 1380, 770}));
    EXPECT_EQ(ws.client_size(a), (Rect{0, 0, 1280, 720}));

    desk.set_iconified(a, true);
    EXPECT_EQ(ws.client_rect(a), (Rect{-32000, -32000, -32000, -32000}));
    EXPECT_TRUE(ws.client_rect(a).iconified());
    EXPECT_EQ(ws.client_size(a), (Rect{0, 0, 0, 0}));

    EXPECT_TRUE(ws.bring_to_front(a));  // restores and raises
    EXPECT_EQ(ws.foreground_window(), a);
    EXPECT_EQ(ws.list_top_level_windows()[0].id, a);
    EXPECT_FALSE(ws.client_rect(a).iconified());

    desk.set_refuse_bring_to_front(true);
    EXPECT_FALSE(ws.bring_to_front(b));
    EXPECT_EQ(ws.foreground_window(), a);

    desk.remove_window(a);
    EXPECT_FALSE(ws.is_window(a));
    EXPECT_EQ(ws.foreground_window(), kNoWindow);
    EXPECT_THROW(ws.client_rect(a), WindowError);
    EXPECT_THROW(ws.window_title(a), WindowError);
    EXPECT_FALSE(ws.bring_to_front(a));
}

TEST_F(FakeFixture, FrameQueueThenSourceThenFailures) {
    ScreenGrabber& g = *fake.platform.grabber;
    const Rect region{10, 20, 30, 40};

    EXPECT_TRUE(g.grab(region).empty());  // nothing to give
    EXPECT_FALSE(g.last_error().empty());

    desk.push_frame(solid(20, 20, {1, 2, 3}));
    desk.set_frame_source([](const Rect& r) { return solid(r.width(), r.height(), {9, 9, 9}); });
    cv::Mat first = g.grab(region);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));  // queued frames come first
    EXPECT_TRUE(g.last_error().empty());
    EXPECT_EQ(g.grab(region).at<cv::Vec3b>(5, 5), cv::Vec3b(9, 9, 9));

    desk.fail_next_grabs(2, "screen locked");
    EXPECT_TRUE(g.grab(region).empty());
    EXPECT_EQ(g.last_error(), "screen locked");
    EXPECT_TRUE(g.grab(region).empty());
    EXPECT_FALSE(g.grab(region).empty());

    const WindowId w = desk.add_window("Game", "UnrealWindow", Rect{100, 100, 164, 148});
    cv::Mat client = g.grab_window_client(w);
    EXPECT_EQ(client.cols, 64);
    EXPECT_EQ(client.rows, 48);
    desk.set_iconified(w, true);
    EXPECT_TRUE(g.grab_window_client(w).empty());

    desk.set_frame_source([](const Rect&) { return cv::Mat(); });
    EXPECT_TRUE(g.grab(region).empty());

    const auto regions = desk.grabbed_regions();
    ASSERT_GE(regions.size(), 2u);
    EXPECT_EQ(regions[1], region);
}

TEST_F(FakeFixture, SystemFacts) {
    SystemInfo& sys = *fake.platform.system;
    EXPECT_TRUE(sys.is_admin());
    desk.set_admin(false);
    EXPECT_FALSE(sys.is_admin());

    desk.set_cpu_percents({12.5, 100.0});
    EXPECT_DOUBLE_EQ(sys.cpu_percent_over(1.0), 12.5);
    EXPECT_DOUBLE_EQ(sys.cpu_percent_over(1.0), 100.0);
    EXPECT_DOUBLE_EQ(sys.cpu_percent_over(1.0), 100.0);
    EXPECT_DOUBLE_EQ(clock.t, 3.0);  // each sample takes its interval on the virtual clock

    EXPECT_TRUE(sys.open_with_shell("/tmp/x"));
    desk.set_shell_open_result(false);
    EXPECT_FALSE(sys.open_with_shell("https://example.invalid/"));
    EXPECT_EQ(desk.shell_opened().size(), 2u);
}
