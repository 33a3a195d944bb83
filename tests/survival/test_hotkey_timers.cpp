// The two HP rules and the two interval rules.
#include <gtest/gtest.h>

#include "survival_fixture.h"

namespace survival_test {
namespace {

class HotkeyTimers : public SurvivalTest {
protected:
    HotkeyTimers() {
        g().HP_low_click_hotkey = "F1";
        g().HP_low_click_hotkey_2 = "F2";
        g().fixed_interval_click_hotkey = "F3";
        g().fixed_interval_click_hotkey_2 = "F4";
        g().fixed_interval_click_num_time = 10;
        g().fixed_interval_click_num_2_time = 40;
        g().fixed_interval_click_num_time_now = h.clock().now();
        g().fixed_interval_click_num_2_time_now = h.clock().now();
    }
    static constexpr int F1 = 112, F2 = 113, F3 = 114, F4 = 115;
};

TEST_F(HotkeyTimers, IntervalCodes) {
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {60, 60}, {61, 120}, {119, 3600}};
    for (const auto& [raw, secs] : cases) EXPECT_EQ(Game_Ctrl::fixed_interval_seconds(raw), secs) << raw;
}

TEST_F(HotkeyTimers, HpRulesFireStrictlyBelowTheirThreshold) {
    struct Case {
        std::optional<int> hp;
        int threshold;
        bool fires;
    };
    const Case cases[] = {
        {76, 76, false}, {76, 77, true}, {77, 77, false}, {85, 86, true}, {85, 85, false},
        {std::nullopt, 99, false},  // unreadable bar reads 99
        {std::nullopt, 100, true},  // a threshold above 99 fires even without a bar
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        h.clear_records();
        g().img_copy = hp_frame(c.hp);
        g().HP_low_click_num_percent = c.threshold;
        g().HP_low_click_num_func(game_view());
        EXPECT_EQ(keys(), c.fires ? std::vector<int>{F1} : std::vector<int>{});
    }
}

TEST_F(HotkeyTimers, BothHpRulesPressInOnePassEachWithItsPause) {
    g().img_copy = hp_frame(80);
    g().HP_low_click_num_percent = 90;
    g().HP_low_click_num_percent_2 = 85;
    h.signals().clear();
    h.clear_records();
    const DataDict d = game_view();
    g().HP_low_click_num_func(d);
    g().HP_low_click_num_func_2(d);
    EXPECT_EQ(keys(), (std::vector<int>{F1, F2}));
    EXPECT_EQ(signal_texts("set_label_HP_Signal").size(), 2u);  // the bar is read twice
    int pauses = 0;
    for (double s : h.clock().sleeps()) pauses += s == 0.3;
    EXPECT_EQ(pauses, 2);
}

TEST_F(HotkeyTimers, IntervalRulesPressWhenDueAndCountFromThePress) {
    const double t0 = h.clock().now();
    const DataDict d = game_view();
    h.clock().set_now(t0 + 9.9);
    g().fixed_interval_click_num_func(d);
    EXPECT_TRUE(keys().empty());

    // The gate is closed at the due time; the next open pass presses at once.
    h.clock().set_now(t0 + 30);
    g().fixed_interval_click_num_func(game_view({{"confirm"}}));
    EXPECT_TRUE(keys().empty());
    h.clock().set_now(t0 + 31);
    g().fixed_interval_click_num_func(d);
    EXPECT_EQ(keys(), (std::vector<int>{F3}));
    const double last = g().fixed_interval_click_num_time_now;
    EXPECT_GT(last, t0 + 31);  // read after the press

    h.clock().set_now(last + 9.9);
    g().fixed_interval_click_num_func(d);
    h.clock().set_now(last + 10);
    g().fixed_interval_click_num_func(d);
    g().fixed_interval_click_num_func_2(d);  // over 40 s since the start: due too
    EXPECT_EQ(keys(), (std::vector<int>{F3, F3, F4}));

    // A blank key presses nothing but restarts the interval.
    g().fixed_interval_click_hotkey = " ";
    h.clock().advance(20);
    const double before = h.clock().now();
    g().fixed_interval_click_num_func(d);
    EXPECT_EQ(keys().size(), 3u);
    EXPECT_GE(g().fixed_interval_click_num_time_now, before);
}

TEST_F(HotkeyTimers, TheGateClosesAllFourRules) {
    g().img_copy = hp_frame(76);
    g().HP_low_click_num_percent = 100;
    g().HP_low_click_num_percent_2 = 100;
    h.clock().advance(3600);
    struct Case {
        const char* name;
        DataDict d;
        std::string state = "normal";
        std::string farm = "arrival";
        bool open;
    };
    const Case cases[] = {
        {"corner close", game_view({{"close_left", 39, 99}}), "normal", "arrival", false},
        {"x 40", game_view({{"close_left", 40, 99}}), "normal", "arrival", true},
        {"y 100", game_view({{"close_left", 39, 100}}), "normal", "arrival", true},
        {"confirm", game_view({{"confirm"}}), "normal", "arrival", false},
        {"cancel", game_view({{"cancel"}}), "normal", "arrival", false},
        {"no tag", scene({}), "normal", "arrival", false},
        {"walking", game_view(), "normal", "walking", false},
        {"go_base", game_view(), "go_base", "arrival", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.clear_records();
        g().state = c.state;
        g().bf_farm_state = c.farm;
        g().fixed_interval_click_num_time_now = 0;
        g().fixed_interval_click_num_2_time_now = 0;
        g().HP_low_click_num_func(c.d);
        g().HP_low_click_num_func_2(c.d);
        g().fixed_interval_click_num_func(c.d);
        g().fixed_interval_click_num_func_2(c.d);
        EXPECT_EQ(keys().size(), c.open ? 4u : 0u);
    }
}

}  // namespace
}  // namespace survival_test
