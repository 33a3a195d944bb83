// Keys, clicks, drags and wheel turns in both input modes, and the named
// game keys and fixed-point clicks built on them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_harness.h"
#include "expect_pauses.h"
#include "game_ctrl/key_hold.h"

using engine_test::EngineHarness;
using engine_test::expect_pauses;
using platform::InputEvent;
using K = InputEvent::Kind;

namespace {

// Foreground harness: running, origin (300, 150), records cleared.
struct Fg {
    EngineHarness h;
    Fg() {
        h.set_running();
        h.clear_records();
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Foreground mode
// ---------------------------------------------------------------------------

TEST(ForegroundKeys, PressHotkeySendsDownAndUpWithPauses) {
    Fg f;
    const double t0 = f.h.clock().now();
    f.h.ctrl().press_hotkey("Q");
    const auto ev = f.h.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, K::KeyDown);
    EXPECT_EQ(ev[1].kind, K::KeyUp);
    for (const auto& e : ev) {
        EXPECT_EQ(e.vk_code, 81);
        EXPECT_EQ(e.window, f.h.game_window());
    }
    EXPECT_NEAR(ev[0].time, t0, 1e-6);
    EXPECT_NEAR(ev[1].time, t0 + 0.05, 1e-6);
    expect_pauses(f.h.clock().sleeps(), {0.05, 0.05});

    // A window passed in receives the key instead of the game window.
    f.h.clear_records();
    f.h.ctrl().press_hotkey("F1", platform::WindowId{0x77});
    for (const auto& e : f.h.events()) {
        EXPECT_EQ(e.window, platform::WindowId{0x77});
        EXPECT_EQ(e.vk_code, 112);
    }
}

TEST(ForegroundKeys, OneBlankIsNoKeyButOtherBlanksAreErrors) {
    Fg f;
    f.h.ctrl().press_hotkey(" ");
    EXPECT_TRUE(f.h.events().empty());
    EXPECT_TRUE(f.h.clock().sleeps().empty());
    EXPECT_ANY_THROW(f.h.ctrl().press_hotkey(""));
    EXPECT_ANY_THROW(f.h.ctrl().press_hotkey("  "));
    EXPECT_ANY_THROW(f.h.ctrl().press_hotkey("NOPE"));
    EXPECT_TRUE(f.h.events().empty());
}

TEST(ForegroundKeys, EscAndEqualUseFixedCodes) {
    Fg f;
    f.h.ctrl().press_esc();
    f.h.ctrl().press_equal();
    const auto ev = f.h.events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].vk_code, 27);
    EXPECT_EQ(ev[1].vk_code, 27);
    EXPECT_EQ(ev[2].vk_code, 187);
    EXPECT_EQ(ev[3].vk_code, 187);
    expect_pauses(f.h.clock().sleeps(), {0.05, 0.05, 0.05, 0.05});
}

TEST(ForegroundKeys, HoldsAndReleasesUseTheWalkBindings) {
    Fg f;
    f.h.set_cfg("hotkey_move_forward", "W");
    f.h.set_cfg("hotkey_move_backward", "S");
    f.h.ctrl().key_down_move_forward();
    f.h.ctrl().key_up_move_forward();
    f.h.ctrl().key_down_move_backward();
    f.h.ctrl().key_up_move_backward();
    const auto ev = f.h.events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].kind, K::KeyDown);
    EXPECT_EQ(ev[0].vk_code, 87);
    EXPECT_EQ(ev[1].kind, K::KeyUp);
    EXPECT_EQ(ev[1].vk_code, 87);
    EXPECT_EQ(ev[2].kind, K::KeyDown);
    EXPECT_EQ(ev[2].vk_code, 83);
    EXPECT_EQ(ev[3].kind, K::KeyUp);
    expect_pauses(f.h.clock().sleeps(), {0.05, 0.05, 0.05, 0.05});

    // The hold has no blank rule: a blank binding is an unknown key name.
    f.h.clear_records();
    f.h.set_cfg("hotkey_move_forward", " ");
    EXPECT_ANY_THROW(f.h.ctrl().key_down_move_forward());
    EXPECT_TRUE(f.h.events().empty());
}

TEST(ForegroundKeys, HeldKeyIsReleasedWhenAStopUnwindsTheWalk) {
    Fg f;
    f.h.set_cfg("hotkey_move_backward", "S");
    f.h.set_running(false);  // the first wait sees the stop
    EXPECT_THROW(
        {
            KeyHold hold(f.h.ctrl(), KeyHold::Direction::Backward);
            f.h.ctrl().check_breakloop(1.0);
        },
        BreakLoopException);
    const auto ev = f.h.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, K::KeyDown);
    EXPECT_EQ(ev[1].kind, K::KeyUp);
    EXPECT_EQ(ev[1].vk_code, 83);

    // An explicit release is not repeated by the guard.
    f.h.clear_records();
    {
        KeyHold hold(f.h.ctrl(), KeyHold::Direction::Backward);
        hold.release();
        EXPECT_FALSE(hold.held());
    }
    EXPECT_EQ(f.h.events().size(), 2u);
}

TEST(ForegroundPointer, ClickAddsTheClientOriginUnlessToldNot) {
    Fg f;
    f.h.ctrl().mouse_click_left({100, 200});
    auto ev = f.h.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, K::MoveTo);
    EXPECT_EQ(ev[0].to, (platform::Point{400, 350}));
    EXPECT_DOUBLE_EQ(ev[0].duration, 0.1);
    EXPECT_EQ(ev[1].kind, K::Click);
    EXPECT_EQ(ev[1].to, (platform::Point{400, 350}));
    EXPECT_EQ(ev[1].button, platform::MouseButton::Left);
    // own pauses and the pointer's settle pauses: 0.4 s in all
    expect_pauses(f.h.clock().sleeps(), {0.1, 0.1, 0.1, 0.1});

    f.h.clear_records();
    f.h.ctrl().mouse_click_left({100, 200}, 0.1, false);
    ev = f.h.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].to, (platform::Point{100, 200}));
    EXPECT_EQ(ev[1].to, (platform::Point{100, 200}));
}

TEST(ForegroundPointer, DragJumpsToStartThenDragsOverTheDuration) {
    Fg f;
    f.h.ctrl().drag_from_A_to_B({120, 77}, {120, 295}, 0.3);
    const auto ev = f.h.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, K::MoveTo);
    EXPECT_EQ(ev[0].to, (platform::Point{420, 227}));
    EXPECT_DOUBLE_EQ(ev[0].duration, 0.1);
    EXPECT_EQ(ev[1].kind, K::Drag);
    EXPECT_EQ(ev[1].from, (platform::Point{420, 227}));
    EXPECT_EQ(ev[1].to, (platform::Point{420, 445}));
    EXPECT_DOUBLE_EQ(ev[1].duration, 0.3);
    // settle, the drag itself, settle, own pause: duration + 0.3 s
    expect_pauses(f.h.clock().sleeps(), {0.1, 0.3, 0.1, 0.1});
}

TEST(ForegroundPointer, DirectionalDragTable) {
    struct Case {
        std::string position;
        std::optional<int> sx, sy;
        double dx, dy;
        platform::Point from, to;  // client points
    };
    const std::vector<Case> cases = {
        {"up", {}, {}, 100, 100, {640, 360}, {640, 260}},
        {"down", {}, {}, 100, 100, {640, 360}, {640, 460}},
        {"left", {}, {}, 100, 100, {640, 360}, {540, 360}},
        {"right", {}, {}, 99.9, 100, {640, 360}, {739, 360}},
        {"right_up", 10, 20, 5, 6, {10, 20}, {15, 14}},
        {"right_down", 10, 20, 5, 6, {10, 20}, {15, 26}},
        {"left_up", 10, 20, 5, 6, {10, 20}, {5, 14}},
        {"left_down", 100, 100, 50, 20, {100, 100}, {50, 120}},
        {"right", 0, 0, -50.5, 0, {0, 0}, {-50, 0}},
        {"down", 0, 0, 0, 150.7, {0, 0}, {0, 150}},
    };
    Fg f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        f.h.clear_records();
        f.h.ctrl().mouse_drag(c.position, c.sx, c.sy, c.dx, c.dy);
        const auto ev = f.h.events();
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[1].kind, K::Drag);
        EXPECT_EQ(ev[1].from, (platform::Point{c.from.x + 300, c.from.y + 150}));
        EXPECT_EQ(ev[1].to, (platform::Point{c.to.x + 300, c.to.y + 150}));
        EXPECT_DOUBLE_EQ(ev[1].duration, 0.3);
    }

    f.h.clear_records();
    EXPECT_THROW(f.h.ctrl().mouse_drag(""), std::invalid_argument);
    EXPECT_THROW(f.h.ctrl().mouse_drag("UP"), std::invalid_argument);
    EXPECT_TRUE(f.h.events().empty());
}

TEST(ForegroundPointer, DirectionalDragStartsAtTheTruncatedCentre) {
    Fg f;
    f.h.ctrl().w = 1281;
    f.h.ctrl().h = 721;
    f.h.ctrl().mouse_drag("up");
    EXPECT_EQ(f.h.events().at(1).from, (platform::Point{640 + 300, 360 + 150}));
}

TEST(ForegroundPointer, ScrollOneNotchPerClick) {
    Fg f;
    f.h.ctrl().mouse_scroll("down", 3);
    auto ev = f.h.events();
    ASSERT_EQ(ev.size(), 3u);
    for (const auto& e : ev) {
        EXPECT_EQ(e.kind, K::Wheel);
        EXPECT_EQ(e.amount, -1);
    }
    expect_pauses(f.h.clock().sleeps(), {0.1, 0.1, 0.1, 0.1, 0.1, 0.1});

    f.h.clear_records();
    f.h.ctrl().mouse_scroll("up");
    f.h.ctrl().mouse_scroll("sideways");
    ev = f.h.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].amount, 1);
    EXPECT_EQ(ev[1].amount, -1);

    f.h.clear_records();
    f.h.ctrl().mouse_scroll("up", 0);
    f.h.ctrl().mouse_scroll("up", -2);
    EXPECT_TRUE(f.h.events().empty());
    EXPECT_TRUE(f.h.clock().sleeps().empty());
}

// ---------------------------------------------------------------------------
// Named keys and fixed points
// ---------------------------------------------------------------------------

TEST(NamedKeys, EachMethodPressesItsBindingAsItIsNow) {
    struct Case {
        std::string setting;
        void (Game_Ctrl::*press)(std::optional<platform::WindowId>);
    };
    const std::vector<Case> cases = {
        {"hotkey_map", &Game_Ctrl::press_map},
        {"hotkey_sleep_mode", &Game_Ctrl::press_sleep_mode},
        {"hotkey_attack", &Game_Ctrl::press_attack},
        {"hotkey_designate_attacker", &Game_Ctrl::press_designate_attacker},
        {"hotkey_auto_combat", &Game_Ctrl::press_auto_combat},
        {"hotkey_move_forward", &Game_Ctrl::press_move_forward},
        {"hotkey_move_backward", &Game_Ctrl::press_move_backward},
        {"hotkey_change_target", &Game_Ctrl::press_change_target},
        {"hotkey_jump", &Game_Ctrl::press_jump},
        {"hotkey_radar", &Game_Ctrl::press_radar},
        {"hotkey_bag", &Game_Ctrl::press_bag},
    };
    Fg f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        f.h.set_cfg(c.setting, "N");
        f.h.clear_records();
        (f.h.ctrl().*c.press)(std::nullopt);
        auto ev = f.h.events();
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[0].vk_code, 78);

        // Read at every press: a blank binding now sends nothing.
        f.h.set_cfg(c.setting, " ");
        f.h.clear_records();
        (f.h.ctrl().*c.press)(std::nullopt);
        EXPECT_TRUE(f.h.events().empty());
    }
}

TEST(NamedKeys, ScrollKeysComeFromTheQuickSlotMap) {
    Fg f;
    f.h.set_cfg("item_dict", {{"TP", "3"}, {"Base", "expanded_2"}});
    f.h.rebuild_item_hotkeys();
    f.h.ctrl().press_tp();
    f.h.ctrl().press_return_base();
    const auto ev = f.h.events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].vk_code, 51);   // "3"
    EXPECT_EQ(ev[2].vk_code, 98);   // "NUMPAD2"

    f.h.set_cfg("item_dict", {{"TP", "3"}});
    f.h.rebuild_item_hotkeys();
    f.h.clear_records();
    try {
        f.h.ctrl().press_return_base();
        ADD_FAILURE() << "pressed";
    } catch (const std::runtime_error& e) {
        // The failure names the setting it comes from.
        EXPECT_NE(std::string(e.what()).find("settings file 'data/cfg.json', entry 'item_dict'"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(f.h.events().empty());
}

TEST(FixedPoints, EachClickReadsItsKeyPair) {
    struct Case {
        std::string key;
        std::function<void(Game_Ctrl&)> click;
    };
    const std::vector<Case> cases = {
        {"bf_map_collapse", [](Game_Ctrl& g) { g.click_bf_map_collapse(); }},
        {"menu", [](Game_Ctrl& g) { g.click_menu(); }},
        {"bookmark", [](Game_Ctrl& g) { g.click_bookmark(); }},
        {"bookmark_0", [](Game_Ctrl& g) { g.click_bookmark_0(); }},
        {"bookmark_1", [](Game_Ctrl& g) { g.click_bookmark_1(); }},
        {"bookmark_2", [](Game_Ctrl& g) { g.click_bookmark_2(); }},
        {"bookmark_3", [](Game_Ctrl& g) { g.click_bookmark_3(); }},
        {"bookmark_4", [](Game_Ctrl& g) { g.click_bookmark_4(); }},
        {"bookmark_5", [](Game_Ctrl& g) { g.click_bookmark_5(); }},
        {"bookmark_6", [](Game_Ctrl& g) { g.click_bookmark_6(); }},
        {"bookmark_7", [](Game_Ctrl& g) { g.click_bookmark_7(); }},
        {"tp_bookmark_confirm", [](Game_Ctrl& g) { g.click_tp_bookmark_confirm(); }},
        {"dismantle_common", [](Game_Ctrl& g) { g.click_dismantle_common(); }},
        {"dismantle_uncommon", [](Game_Ctrl& g) { g.click_dismantle_uncommon(); }},
        {"dismantle_collect", [](Game_Ctrl& g) { g.click_dismantle_collect(); }},
        {"dismantle_OK", [](Game_Ctrl& g) { g.click_dismantle_OK(); }},
        {"dismantle_Cancel", [](Game_Ctrl& g) { g.click_dismantle_Cancel(); }},
        {"purchase_plus_10", [](Game_Ctrl& g) { g.click_plus_10(); }},
        {"purchase_plus_100", [](Game_Ctrl& g) { g.click_plus_100(); }},
        {"purchase_all", [](Game_Ctrl& g) { g.click_purchase_all(); }},
        {"purchase", [](Game_Ctrl& g) { g.click_purchase(); }},
        {"purchase_cancel", [](Game_Ctrl& g) { g.click_purchse_cancel(); }},
    };
    nlohmann::json table = {{"bookmark_y_offset", 33}};
    int i = 0;
    for (const auto& c : cases) {
        table[c.key + "_x"] = 10 + i;
        table[c.key + "_y"] = 500 + i;
        ++i;
    }
    Fg f;
    f.h.set_static_cfg(table);
    i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        f.h.clear_records();
        c.click(f.h.ctrl());
        const auto ev = f.h.events();
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[1].to, (platform::Point{300 + 10 + i, 150 + 500 + i}));
        ++i;
    }

    // The bookmark offset moves only y, and only with has_time.
    f.h.clear_records();
    f.h.ctrl().click_bookmark_2(true);
    f.h.ctrl().click_bookmark(true);
    const auto ev = f.h.events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[1].to, (platform::Point{300 + 15, 150 + 505 + 33}));
    EXPECT_EQ(ev[3].to, (platform::Point{300 + 12, 150 + 502 + 33}));

    // A missing key pair is an error before anything is sent.
    f.h.set_static_cfg({{"menu_x", 1}});
    f.h.clear_records();
    EXPECT_ANY_THROW(f.h.ctrl().click_menu());
    EXPECT_TRUE(f.h.events().empty());
}

TEST(DetectionClicks, FirstDetectionOfTheClass) {
    Fg f;
    const std::vector<std::string> cls{"red", "dead_icon", "dead_icon"};
    const std::vector<std::pair<int, int>> centres{{10, 10}, {20, 30}, {40, 50}};
    nlohmann::ordered_map<std::string, std::vector<int>> index;
    index["red"] = {0};
    index["dead_icon"] = {1, 2};
    index["me"] = {};

    f.h.ctrl().click_item("dead_icon", cls, centres);
    f.h.ctrl().click_first_item("dead_icon", index, centres);
    auto ev = f.h.events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[1].to, (platform::Point{320, 180}));
    EXPECT_EQ(ev[3].to, (platform::Point{320, 180}));

    f.h.clear_records();
    EXPECT_THROW(f.h.ctrl().click_item("me", cls, centres), std::invalid_argument);
    EXPECT_THROW(f.h.ctrl().click_first_item("me", index, centres), std::out_of_range);
    EXPECT_THROW(f.h.ctrl().click_first_item("nope", index, centres), std::out_of_range);
    EXPECT_TRUE(f.h.events().empty());
}

// ---------------------------------------------------------------------------
// Background mode: the plugin client against a recording server
// ---------------------------------------------------------------------------

struct Bg {
    EngineHarness h;
    engine_test::RecordingPluginServer* server = nullptr;
    Bg() {
        h.set_running();
        h.set_bg_mode(true);
        server = &h.start_plugin_server();
        h.clear_records();
    }
};

TEST(BackgroundInput, KeysBecomePluginCommandsWithTheirPauses) {
    Bg b;
    b.h.ctrl().press_hotkey("Q", platform::WindowId{0x77});  // the window is ignored
    b.h.ctrl().press_hotkey(" ");
    b.h.ctrl().press_esc();
    b.h.ctrl().press_equal();
    b.h.set_cfg("hotkey_move_forward", "W");
    b.h.ctrl().key_down_move_forward();
    b.h.ctrl().key_up_move_forward();

    const auto req = b.server->requests();
    ASSERT_EQ(req.size(), 5u);
    EXPECT_EQ(req[0].line, R"({"cmd": "keypress", "vk_code": 81})");
    EXPECT_EQ(req[1].line, R"({"cmd": "keypress", "vk_code": 27})");
    EXPECT_EQ(req[2].line, R"({"cmd": "keypress", "vk_code": 187})");
    EXPECT_EQ(req[3].line, R"({"cmd": "keydown", "vk_code": 87})");
    EXPECT_EQ(req[4].line, R"({"cmd": "keyup", "vk_code": 87})");
    expect_pauses(b.h.clock().sleeps(), {0.05, 0.05, 0.05, 0.05, 0.05});
    EXPECT_TRUE(b.h.events().empty());  // nothing went to the desktop
}

TEST(BackgroundInput, PointerUsesClientPointsUnchanged) {
    Bg b;
    b.h.ctrl().mouse_click_left({100, 200});
    b.h.ctrl().drag_from_A_to_B({120, 77}, {120, 295}, 0.3);
    b.h.ctrl().mouse_drag("left_down", 100, 100, 50, 20);
    b.h.ctrl().mouse_scroll("up", 1);
    b.h.ctrl().mouse_scroll("down", 2);

    const auto req = b.server->requests();
    ASSERT_EQ(req.size(), 7u);
    EXPECT_EQ(req[0].line, R"({"cmd": "moveto", "x": 100, "y": 200})");
    EXPECT_EQ(req[1].line, R"({"cmd": "leftclick"})");
    EXPECT_NEAR(req[1].time - req[0].time, 0.1, 1e-6);
    EXPECT_EQ(req[2].line, R"({"cmd": "drag_from_A_to_B", "start_x": 120, "start_y": 77, "end_x": 120, "end_y": 295})");
    EXPECT_EQ(req[3].line, R"({"cmd": "drag_from_A_to_B", "start_x": 100, "start_y": 100, "end_x": 50, "end_y": 120})");
    EXPECT_EQ(req[4].line, R"({"cmd": "wheelup"})");
    EXPECT_EQ(req[5].line, R"({"cmd": "wheeldown"})");
    EXPECT_EQ(req[6].line, R"({"cmd": "wheeldown"})");
    expect_pauses(b.h.clock().sleeps(), {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1});
    EXPECT_TRUE(b.h.events().empty());
}

TEST(BackgroundInput, NotConnectedClickStillTakesItsPauses) {
    EngineHarness h;
    h.set_running();
    h.set_bg_mode(true);
    h.clear_records();
    EXPECT_NO_THROW(h.ctrl().mouse_click_left({1, 2}));
    expect_pauses(h.clock().sleeps(), {0.1, 0.1});
    EXPECT_TRUE(h.events().empty());
}
