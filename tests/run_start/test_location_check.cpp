// The location check at run start, on scripted detection records.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"

namespace {

using Box = std::pair<std::string, std::pair<int, int>>;  // class, centre

DataDict record(const std::vector<Box>& boxes) {
    DataDict d;
    for (const char* c : {"lock", "map", "confirm", "close_left", "bf_1", "bf_2", "bf_3", "bf_4", "bf_5"})
        d.obj_name_obj_index_dict[c] = {};
    for (const auto& [cls, centre] : boxes) {
        d.obj_name_obj_index_dict[cls].push_back(d.obj_num++);
        d.cls_str_list.push_back(cls);
        d.obj_center_list.push_back(centre);
    }
    return d;
}

struct LocationCheck : ::testing::Test {
    engine_test::EngineHarness h;
    std::deque<DataDict> frames;
    int looks = 0;

    void SetUp() override {
        h.set_running();
        h.set_cfg("item_dict", {{"TP", "1"}, {"Base", "2"}});
        h.rebuild_item_hotkeys();
        h.ctrl().BF_MAP = "BF3";
        h.ctrl().location_check_infer = [this] {
            ++looks;
            if (frames.empty()) return record({});
            DataDict d = std::move(frames.front());
            frames.pop_front();
            return d;
        };
    }
    void script(std::vector<DataDict> list) {
        frames.clear();
        for (auto& d : list) frames.push_back(std::move(d));
    }
    void mode(bool bf, bool epic) {
        h.set_cfg("is_bf_farm", bf);
        h.set_cfg("is_EPIC_farm", epic);
    }
    // Key codes pressed, in order.
    std::vector<int> keys() const {
        std::vector<int> out;
        for (const auto& e : h.events())
            if (e.kind == platform::InputEvent::Kind::KeyDown) out.push_back(e.vk_code);
        return out;
    }
    std::vector<platform::Point> clicks() const {
        std::vector<platform::Point> out;
        for (const auto& e : h.events())
            if (e.kind == platform::InputEvent::Kind::Click) out.push_back(e.to);
        return out;
    }
    int vk(const std::string& name) { return h.ctrl().vk_code(name); }
    int base_vk() { return vk(h.vars().item_dict_mapping_hotkey.at("Base")); }
    double elapsed(double t0) { return h.clock().now() - t0; }
    // The check's own waits since the records were cleared: every pause on
    // the clock less the pauses of the key presses and clicks themselves
    // (measured once on the same clock). Pauses are summed as given, so the
    // figures are exact (the clock's own reading is too coarse for that).
    double slept() {
        double total = 0.0;
        for (double s : h.clock().sleeps()) total += s;
        return total;
    }
    double waits_since(double) {
        return slept() - static_cast<double>(keys().size()) * key_time - static_cast<double>(clicks().size()) * click_time;
    }
    void measure_inputs() {
        h.clear_records();
        h.ctrl().press_esc();
        key_time = slept();
        h.clear_records();
        h.ctrl().mouse_click_left({1, 1});
        click_time = slept();
        h.clear_records();
    }
    double key_time = 0.0, click_time = 0.0;
};

constexpr int kEsc = 27;

TEST_F(LocationCheck, DungeonAlwaysGoesToBase) {
    mode(false, true);
    script({record({{"bf_3", {1, 1}}})});
    measure_inputs();
    const double t0 = h.clock().now();
    h.ctrl().init_check_now_location();
    EXPECT_EQ(h.ctrl().state, "go_base");
    EXPECT_EQ(keys(), (std::vector<int>{base_vk()}));
    EXPECT_EQ(looks, 1);  // the map is never opened
    EXPECT_NEAR(waits_since(t0), 1.5, 1e-9);
}

TEST_F(LocationCheck, BattlefieldTitleDecides) {
    struct Row {
        const char* title;
        bool extend;
        const char* state;
        bool to_base;
        double waits;
    };
    measure_inputs();
    for (const Row r : {Row{"bf_3", false, "normal", false, 3.5}, Row{"bf_2", false, "go_base", true, 5.0},
                        Row{"bf_3", true, "normal", false, 6.5}, Row{"bf_2", true, "go_base", true, 8.0}}) {
        SCOPED_TRACE(std::string(r.title) + (r.extend ? " extended" : ""));
        h.clear_records();
        mode(true, false);
        h.set_cfg("is_extend_loading_time", r.extend);
        h.ctrl().state = "normal";
        script({record({}), record({{r.title, {5, 5}}})});
        const double t0 = h.clock().now();
        h.ctrl().init_check_now_location();
        EXPECT_EQ(h.ctrl().state, r.state);
        std::vector<int> want{vk(h.vars().cfg_get<std::string>("hotkey_map")), kEsc};
        if (r.to_base) want.push_back(base_vk());
        EXPECT_EQ(keys(), want);
        EXPECT_NEAR(waits_since(t0), r.waits, 1e-9);
    }
}

TEST_F(LocationCheck, ClearsLockMapAndTheEarlierConfirm) {
    mode(true, false);
    std::vector<DataDict> list;
    list.push_back(record({{"lock", {0, 0}}}));
    // Map open and two confirm buttons in one frame.
    list.push_back(record({{"map", {0, 0}}, {"confirm", {100, 200}}, {"confirm", {400, 500}}}));
    list.push_back(record({}));                          // after the confirm click
    list.push_back(record({{"close_left", {50, 60}}}));  // map opened by the check
    list.push_back(record({{"bf_3", {9, 9}}}));          // after closing the window
    script(std::move(list));
    measure_inputs();
    const double t0 = h.clock().now();
    h.ctrl().init_check_now_location();
    EXPECT_NEAR(waits_since(t0), 1.0 + 1.5 + 0.5 + 2.0 + 0.5 + 1.5, 1e-9);
    const int sleep_key = vk(h.vars().cfg_get<std::string>("hotkey_sleep_mode"));
    EXPECT_EQ(keys(), (std::vector<int>{sleep_key, kEsc, vk(h.vars().cfg_get<std::string>("hotkey_map")), kEsc}));
    const int x1 = h.ctrl().x1, y1 = h.ctrl().y1;
    EXPECT_EQ(clicks(), (std::vector<platform::Point>{{x1 + 100, y1 + 200}, {x1 + 50, y1 + 60}}));
    EXPECT_EQ(h.ctrl().state, "normal");
    EXPECT_EQ(looks, 5);
}

TEST_F(LocationCheck, StopDuringTheMapWaitLeavesTheStateAlone) {
    mode(true, false);
    Variables* v = &h.vars();
    const int map_vk = vk(h.vars().cfg_get<std::string>("hotkey_map"));
    h.clock().set_on_sleep([this, v, map_vk](double) {
        for (const auto& e : h.events())
            if (e.kind == platform::InputEvent::Kind::KeyDown && e.vk_code == map_vk) v->start_flag = false;
    });
    EXPECT_THROW(h.ctrl().init_check_now_location(), BreakLoopException);
    EXPECT_EQ(h.ctrl().state, "normal");
    EXPECT_EQ(keys(), (std::vector<int>{map_vk}));
}

}  // namespace
