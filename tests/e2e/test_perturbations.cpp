// Whole sessions in which the game does not behave: a combat key it does not
// take, loading screens in the middle of a walk, a screen that never comes
// back, scrolls that do nothing, alert targets that keep coming. Each checks
// what the user finally sees and receives.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_variables/variables.h"
#include "scenario.h"
#include "scenario_checks.h"

using namespace e2e;

// The combat key does nothing: a few presses, then the run stops and says so,
// instead of idling at the point with combat off.
TEST(E2EPerturbed, CombatToggleThatNeverTakesStopsTheRunWithAReport) {
    Scenario s;
    s.game().auto_key_ignored = true;
    s.run();

    const auto j = s.game().journal();
    EXPECT_LT(index_of(j, "arrived at farming point"), j.size()) << s.story();
    EXPECT_GE(count_of(j, "automatic combat key ignored"), 1u) << s.story();
    EXPECT_FALSE(s.game().auto_on);
    EXPECT_EQ(s.stop_reasons(), std::vector<std::string>{"無法開啟自動戰鬥, 已停止掛機"}) << s.story();
    EXPECT_TRUE(any_contains(s.log_texts(), "畫面一直沒有顯示自動戰鬥開啟")) << s.story();
    EXPECT_TRUE(telegram_has(s, "畫面一直沒有顯示自動戰鬥開啟")) << s.story();
    EXPECT_FALSE(s.ctrl().is_auto_on_off_success);
    EXPECT_LT(s.run_seconds(), 600.0);  // long before the watchdog would have
    expect_program_healthy(s);
}

// Loading screens flash up while the character walks to a dungeon point:
// they are not taken for the arrival.
TEST(E2EPerturbed, LoadingFramesDuringADungeonWalkAreNotArrival) {
    Scenario s;
    s.set("is_bf_farm", false);
    s.set("is_EPIC_farm", true);
    s.game().walk_seconds = 60.0;
    double next_blank = 0.0;
    s.game().script = [&](FakeGame& g, double now) {
        if (g.walking && g.place == Place::Dungeon && now >= next_blank) {
            g.blank_until = now + 3.0;
            next_blank = now + 8.0;
        }
    };
    stop_after_farming(s, Place::DungeonPoint, 30);
    s.run();

    const auto j = s.game().journal();
    const std::size_t arrived = index_of(j, "arrived at farming point");
    ASSERT_LT(arrived, j.size()) << s.story();
    // Combat was switched on only once the character stood at the point.
    EXPECT_GT(index_of(j, "automatic combat on"), arrived) << s.story();
    EXPECT_TRUE(s.stop_reasons().empty()) << s.story();
    EXPECT_EQ(s.ctrl().bf_farm_state, "arrival");
    EXPECT_EQ(count_of(s.log_texts(), "e2e_bot 已經走到掛機點, 開始掛機"), 1u) << s.story();
    expect_program_healthy(s);
}

// On the way to a battlefield point the map shows no walking marker for a
// moment (the detector misses it), and the short vertical drag that re-checks
// the map brings a fade frame: that frame is not taken for the arrival.
TEST(E2EPerturbed, FadeFrameAfterTheBattlefieldRecheckDragIsNotArrival) {
    Scenario s;
    s.game().walk_seconds = 90.0;
    int phase = 0, drags_before = 0;
    s.game().script = [&](FakeGame& g, double now) {
        if (phase == 0 && g.walking && !g.walking_to_relay && now - (g.walk_end - g.walk_seconds) > 5.0) {
            g.walk_marker_missed = true;
            drags_before = g.drags;
            phase = 1;
            g.note("walking marker missed");
        } else if (phase == 1 && g.drags > drags_before && g.last_drag.first == 0 &&
                   std::abs(g.last_drag.second) == 150) {
            g.walk_marker_missed = false;
            g.blank_until = now + 3.0;
            phase = 2;
            g.note("fade after the map drag");
        }
    };
    stop_after_farming(s, Place::BfPoint, 30);
    s.run();

    const auto j = s.game().journal();
    ASSERT_LT(index_of(j, "fade after the map drag"), j.size()) << s.story();
    const std::size_t arrived = index_of(j, "arrived at farming point");
    ASSERT_LT(arrived, j.size()) << s.story();
    // Farming started only once the character stood at the point.
    EXPECT_GT(index_of(j, "automatic combat on"), arrived) << s.story();
    EXPECT_TRUE(s.stop_reasons().empty()) << s.story();
    EXPECT_EQ(count_of(s.log_texts(), "e2e_bot 已經走到掛機點, 開始掛機"), 1u) << s.story();
    expect_program_healthy(s);
}

// The screen never comes back during a dungeon walk: the run stops with a
// reason instead of dragging for ever.
TEST(E2EPerturbed, DungeonScreenThatNeverComesBackStopsTheRun) {
    Scenario s;
    s.set("is_bf_farm", false);
    s.set("is_EPIC_farm", true);
    s.game().script = [&](FakeGame& g, double now) {
        if (g.walking && g.place == Place::Dungeon && g.blank_until < 0) {
            g.blank_until = now + 100000.0;
            g.note("screen stays black");
        }
    };
    s.run();

    EXPECT_EQ(s.stop_reasons(), std::vector<std::string>{"停止掛機, 畫面長時間無法辨識"}) << s.story();
    EXPECT_TRUE(any_contains(s.log_texts(), "畫面長時間無法辨識")) << s.story();
    EXPECT_FALSE(any_contains(s.log_texts(), "已經走到掛機點")) << s.story();
    EXPECT_LT(s.run_seconds(), 1200.0);
    expect_program_healthy(s);
}

// The return scroll does nothing while HP is low under attack: the escape is
// reported as failed, in the log viewer and on Telegram, never as escaped.
TEST(E2EPerturbed, AFailedEscapeIsReportedAsFailed) {
    Scenario s;
    bool dropped = false;
    s.game().script = [&](FakeGame& g, double now) {
        if (!dropped && g.place == Place::BfPoint && g.auto_on && now - g.at_point_since > 60) {
            dropped = true;
            g.hp = 50;
            g.attacked = true;
            g.scrolls_blocked = true;
            g.note("HP falls under attack, scrolls blocked");
        }
    };
    s.run();

    const auto j = s.game().journal();
    EXPECT_LT(index_of(j, "scroll did nothing"), j.size()) << s.story();
    EXPECT_FALSE(any_contains(j, "return scroll to base")) << s.story();
    const auto texts = s.log_texts();
    EXPECT_EQ(count_of(texts, "e2e_bot  HP 低於 80%, 逃脫失敗"), 1u) << s.story();
    EXPECT_EQ(count_of(texts, "e2e_bot  HP 低於 80%, 逃脫"), 0u) << s.story();
    EXPECT_TRUE(telegram_has(s, "HP 低於 80%, 逃脫失敗")) << s.story();
    // The run then ends on the HP that does not come back.
    EXPECT_EQ(s.stop_reasons(), std::vector<std::string>{"停止掛機, 血量一直無法回復到 80 %"}) << s.story();
    EXPECT_TRUE(any_contains(s.labels("set_label_log_Signal"), "逃脫失敗")) << s.story();
    expect_program_healthy(s);
}

// Tower farming: alert targets keep coming; every teleport escape keeps the
// run going (only the cool-down spaces them), however many in an hour.
TEST(E2EPerturbed, TeleportEscapesDoNotUseUpTheHourlyLimit) {
    ScenarioOptions o;
    o.user_stop_after = 900;
    Scenario s(o);
    farm_tower_in_place(s);
    s.set("slider_escape_limit", 3);
    double next_alert = 100.0;
    int alerts = 0;
    s.on_tick = [&](double t) {
        auto& g = s.game();
        if (t >= next_alert && alerts < 6 && !g.alert && g.auto_on) {
            g.alert = true;
            ++alerts;
            next_alert = t + 100.0;
            g.note("alert target appears");
        }
    };
    s.run();

    EXPECT_EQ(alerts, 6) << s.story();
    EXPECT_EQ(count_of(s.game().journal(), "teleport scroll"), 6u) << s.story();
    EXPECT_TRUE(s.stop_reasons().empty()) << s.story();
    EXPECT_TRUE(s.ctrl().escape_num_list.empty());
    EXPECT_EQ(count_of(s.log_texts(), "e2e_bot 偵測到警戒目標, 逃脫"), 6u) << s.story();
    expect_program_healthy(s);
}

// The battlefield is full and a slow server keeps the queue's dialog up for
// minutes: the trip waits it out and farming starts.
TEST(E2EPerturbed, SlowBattlefieldQueueIsWaitedOut) {
    Scenario s;
    s.game().place = Place::Base;  // outside the battlefield: the run starts through base
    s.game().queue_seconds = 150.0;
    stop_after_farming(s, Place::BfPoint, 30);
    s.run();

    const auto j = s.game().journal();
    const std::size_t queued = index_of(j, "battlefield full: queue");
    ASSERT_LT(queued, j.size()) << s.story();
    EXPECT_LT(queued, index_of(j, "entered battlefield")) << s.story();
    EXPECT_LT(index_of(j, "entered battlefield"), index_of(j, "arrived at farming point")) << s.story();
    EXPECT_TRUE(s.stop_reasons().empty()) << s.story();
    EXPECT_TRUE(any_contains(s.log_texts(), "激戰之地飽和, 正在排隊進入")) << s.story();
    EXPECT_TRUE(any_contains(s.log_texts(), "e2e_bot 成功排隊進入激戰之地")) << s.story();
    EXPECT_EQ(s.ctrl().bf_farm_state, "arrival");
    expect_program_healthy(s);
}

// The one dungeon reached by bookmark: EPIC_HS_90 enters from the menu, then
// teleports by its bookmark row to the point's area before the walk.
TEST(E2EPerturbed, Hs90DungeonTeleportsByBookmark) {
    ScenarioOptions o;
    o.EPIC_area_text = "EPIC_HS_90 - Lv90";
    o.EPIC_point_map = "EPIC_HS_90_1";
    Scenario s(o);
    s.set("is_bf_farm", false);
    s.set("is_EPIC_farm", true);
    s.game().dungeon = "EPIC_HS_90";
    stop_after_farming(s, Place::DungeonPoint, 30);
    s.run();

    EXPECT_TRUE(in_order(s.game().journal(),
                         {"run started", "return scroll to base", "bought supplies", "menu: dungeon", "entered dungeon",
                          "bookmark teleport row 1", "move order", "arrived at farming point", "automatic combat on",
                          "user pressed Stop", "run ended"},
                         s));
    EXPECT_EQ(s.ctrl().EPIC_MAP, "EPIC_HS_90");
    EXPECT_TRUE(s.stop_reasons().empty()) << s.story();
    EXPECT_EQ(s.game().place, Place::DungeonPoint);
    expect_program_healthy(s);
}

// A far point of BF4_4_0: the move order first leads to the relay, the map is
// laid out again by bookmark and wheel, then the point itself is ordered.
TEST(E2EPerturbed, FarBattlefieldPointTakesTheRelayLeg) {
    ScenarioOptions o;
    o.bf_farm_text = "BF4 - Lv100";
    o.bf_point_map = "BF4_4_0";
    o.bf_point_x = 950;
    Scenario s(o);
    s.game().relay_leg = true;
    stop_after_farming(s, Place::BfPoint, 30);
    s.run();

    EXPECT_TRUE(in_order(s.game().journal(),
                         {"run started", "bookmark teleport row 0", "move order to the relay", "reached the relay",
                          "move order", "arrived at farming point", "automatic combat on", "user pressed Stop",
                          "run ended"},
                         s));
    EXPECT_TRUE(s.stop_reasons().empty()) << s.story();
    EXPECT_EQ(s.game().place, Place::BfPoint);
    expect_program_healthy(s);
}
