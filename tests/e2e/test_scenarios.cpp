// Whole farming sessions, from the Start press to the close of the program:
// the real game loop thread, start step and routines against the fake game.
// Each scenario checks the order of the important happenings in the game and
// the final state; a failure prints the whole story of the session.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_variables/variables.h"
#include "scenario.h"
#include "scenario_checks.h"

using namespace e2e;

// 1. Battlefield farming from inside the battlefield: teleport, move order,
//    walk, arrival, automatic combat kept on for several minutes.
TEST(E2E, BattlefieldFarmingFromInsideTheBattlefield) {
    ScenarioOptions o;
    o.user_stop_after = 900;
    Scenario s(o);
    s.run();

    const auto j = s.game().journal();
    EXPECT_TRUE(in_order(j, {"user pressed Start", "run started", "map opened", "bookmark teleport row 1",
                             "move order", "arrived at farming point", "automatic combat on", "user pressed Stop",
                             "run ended"},
                         s));
    // Combat was switched on once and then left alone while farming.
    EXPECT_EQ(count_of(j, "automatic combat on"), 1u) << s.story();
    EXPECT_EQ(count_of(j, "automatic combat off"), 0u) << s.story();
    EXPECT_FALSE(any_contains(j, "return scroll")) << s.story();
    EXPECT_TRUE(s.game().auto_on);
    EXPECT_EQ(s.game().place, Place::BfPoint);
    // Several minutes at the point; the votes kept renewing the watchdog.
    const double now = s.ctrl().clock->now();
    EXPECT_GE(now - s.game().at_point_since, 300.0) << s.story();
    EXPECT_LT(now - s.ctrl().bf_farm_search_zuve_timeout, 60.0);
    EXPECT_TRUE(s.stop_reasons().empty()) << s.story();
    EXPECT_EQ(s.ctrl().bf_farm_state, "arrival");
    EXPECT_EQ(s.ctrl().state, "normal");
    EXPECT_TRUE(s.ctrl().is_auto_on_off_success);
    EXPECT_TRUE(any_contains(s.labels("set_label_log_Signal"), "已在激戰之地掛機")) << s.story();

    const auto status = s.labels("set_label_status_Signal");
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "Status : Stop");
    EXPECT_TRUE(in_order(status, {"Status : Running", "Status : Stop"}, s));
    EXPECT_TRUE(in_order(s.log_texts(),
                         {"e2e_bot 開始掛機", "e2e_bot 點擊激戰收藏", "e2e_bot 已經走到掛機點, 開始掛機",
                          "e2e_bot 已停止掛機 (Pressed Stop button)"},
                         s));
    expect_program_healthy(s);
    EXPECT_LT(s.run_seconds(), 1200.0);
}

// 2. HP falls while farming: escape by return scroll, shop trip at base,
//    travel back into the battlefield, farming again.
TEST(E2E, LowHpEscapeShopTripAndBackToFarming) {
    Scenario s;
    Once drop, stop;
    s.game().script = [&](FakeGame& g, double now) {
        if (g.place == Place::BfPoint && g.auto_on && now - g.at_point_since > 60 && drop()) {
            g.hp = 50;
            g.attacked = true;
            g.note("HP falls under attack");
        }
    };
    s.on_tick = [&](double) {
        auto& g = s.game();
        if (drop.done && g.place == Place::BfPoint && g.auto_on && g.at_point_since > 0 &&
            s.ctrl().clock->now() - g.at_point_since > 120 && stop())
            s.press_stop();
    };
    s.run();

    EXPECT_TRUE(in_order(s.game().journal(),
                         {"run started", "arrived at farming point", "automatic combat on", "HP falls under attack",
                          "return scroll to base", "walking to the shop", "reached the shop", "bought supplies",
                          "menu: battlefield", "entered battlefield", "bookmark teleport row 1", "move order",
                          "arrived at farming point", "automatic combat on", "user pressed Stop", "run ended"},
                         s));
    EXPECT_TRUE(s.stop_reasons().empty()) << s.story();
    EXPECT_EQ(s.ctrl().state, "normal");
    EXPECT_EQ(s.ctrl().bf_farm_state, "arrival");
    EXPECT_EQ(s.ctrl().escape_num_list.size(), 1u);
    EXPECT_TRUE(s.ctrl().enter_bf_from_base);
    EXPECT_EQ(s.game().purchases, 1);
    EXPECT_TRUE(in_order(s.log_texts(),
                         {"e2e_bot  HP 低於 80%, 逃脫", "e2e_bot 正在據點, 前往購買消耗品", "e2e_bot 已到達雜貨店",
                          "e2e_bot 消耗品已購買完畢", "成功進入激戰之地, 無須排隊", "e2e_bot 已經走到掛機點, 開始掛機"},
                         s));
    // The escape went to Telegram with its picture.
    const auto tg = s.telegram();
    EXPECT_TRUE(std::any_of(tg.begin(), tg.end(), [](const Scenario::TelegramRequest& r) {
        return r.method == "sendPhoto" && r.text.find("逃脫") != std::string::npos;
    })) << s.story();
    EXPECT_EQ(s.ctrl().escape_threads_alive(), 0u);
    expect_program_healthy(s);
}

// 3. Death: resurrection, the trip through base back to farming; the second
//    death reaches the resurrection limit and stops the run with its reason.
TEST(E2E, DeathResurrectionAndTheResurrectionLimit) {
    Scenario s;
    s.set("slider_resurrect_limit", 2);
    s.game().death_penalty_icon = true;
    double last_death_arrival = -2.0;
    s.game().script = [&](FakeGame& g, double now) {
        if (g.place == Place::BfPoint && g.auto_on && !g.dead && g.at_point_since != last_death_arrival &&
            now - g.at_point_since > 60) {
            last_death_arrival = g.at_point_since;
            g.dead = true;
            ++g.deaths;
            g.note("died");
        }
    };
    s.run();

    EXPECT_TRUE(in_order(s.game().journal(),
                         {"run started", "arrived at farming point", "died", "resurrected at base",
                          "death penalty icon cleared", "walking to the shop",
                          "bought supplies", "entered battlefield", "arrived at farming point", "died",
                          "resurrected at base", "run ended"},
                         s));
    EXPECT_EQ(s.game().deaths, 2);
    EXPECT_EQ(s.ctrl().dead_num, 2);
    EXPECT_EQ(s.stop_reasons(), std::vector<std::string>{"停止掛機, 已死亡 2 次"}) << s.story();
    EXPECT_TRUE(in_order(s.log_texts(),
                         {"e2e_bot 已死亡(Dead)", "e2e_bot 已按下復活", "e2e_bot 消耗品已購買完畢", "e2e_bot 已死亡(Dead)",
                          "e2e_bot 停止掛機, 已死亡 2 次", "e2e_bot 已停止掛機 "},
                         s));
    // Each death and the stop went to Telegram.
    const auto tg = s.telegram();
    const auto dead_reports = std::count_if(tg.begin(), tg.end(), [](const Scenario::TelegramRequest& r) {
        return r.text.find("已死亡(Dead)") != std::string::npos;
    });
    EXPECT_EQ(dead_reports, 2) << s.story();
    EXPECT_TRUE(std::any_of(tg.begin(), tg.end(), [](const Scenario::TelegramRequest& r) {
        return r.method == "sendMessage" && r.text.find("已死亡 2 次") != std::string::npos;
    })) << s.story();
    EXPECT_EQ(s.labels("set_label_status_Signal").back(), "Status : Stop");
    expect_program_healthy(s);
}

// 4. Supplies run out at the farming point: restock trip; running out again
//    within 300 s of the first trip stops the run.
TEST(E2E, SuppliesRunOutRestockAndTheRestockLimit) {
    Scenario s;
    s.set("is_auto_buy_water", true);
    s.game().walk_seconds = 20;
    double last_drain_arrival = -2.0;
    s.game().script = [&](FakeGame& g, double now) {
        if (g.place == Place::BfPoint && g.auto_on && g.at_point_since != last_drain_arrival &&
            now - g.at_point_since > 20) {
            last_drain_arrival = g.at_point_since;
            g.slot_counts["HP"] = 3;
            g.note("potions nearly gone");
        }
    };
    s.run();

    EXPECT_TRUE(in_order(s.game().journal(),
                         {"run started", "arrived at farming point", "potions nearly gone", "return scroll to base",
                          "bought supplies", "entered battlefield", "arrived at farming point", "potions nearly gone",
                          "return scroll to base", "run ended"},
                         s));
    EXPECT_EQ(s.game().purchases, 1);
    EXPECT_EQ(s.stop_reasons(), std::vector<std::string>{"停止掛機, 消耗品一直不足"}) << s.story();
    const auto& trips = s.ctrl().auto_buy_water_num_list;
    ASSERT_EQ(trips.size(), 2u) << s.story();
    EXPECT_LE(trips[1] - trips[0], 300.0);
    EXPECT_EQ(count_of(s.labels("set_label_HP_detect_Signal"), "3") > 0, true) << s.story();
    const auto logs = s.log_texts();
    EXPECT_TRUE(any_contains(logs, "消耗品不足, 返回據點  |  血瓶剩 3, 小於設定值 20")) << s.story();
    EXPECT_TRUE(any_contains(logs, "e2e_bot 停止掛機, 消耗品一直不足")) << s.story();
    expect_program_healthy(s);
}

// 5. Tower farming in place: automatic combat kept on, an alert target makes
//    the character teleport away, farming goes on.
TEST(E2E, TowerFarmingInPlaceWithAlertTargetEscape) {
    ScenarioOptions o;
    o.user_stop_after = 300;
    Scenario s(o);
    farm_tower_in_place(s);
    Once alert;
    s.on_tick = [&](double t) {
        if (t > 120 && s.game().auto_on && alert()) {
            s.game().alert = true;
            s.game().note("alert target appears");
        }
    };
    s.run();

    EXPECT_TRUE(in_order(s.game().journal(),
                         {"run started", "automatic combat on", "alert target appears", "teleport scroll",
                          "user pressed Stop", "run ended"},
                         s));
    const auto j = s.game().journal();
    EXPECT_FALSE(any_contains(j, "return scroll")) << s.story();
    EXPECT_FALSE(any_contains(j, "map opened")) << s.story();  // farming in place: no travel at all
    EXPECT_EQ(s.game().place, Place::Tower);
    EXPECT_TRUE(s.game().auto_on);
    EXPECT_FALSE(s.game().alert);
    EXPECT_TRUE(s.stop_reasons().empty()) << s.story();
    EXPECT_EQ(s.ctrl().state, "normal");
    EXPECT_TRUE(s.ctrl().escape_num_list.empty());  // teleport escapes are not counted
    EXPECT_TRUE(in_order(s.log_texts(), {"e2e_bot 開始掛機", "e2e_bot 偵測到警戒目標, 逃脫", "e2e_bot 已停止掛機 (Pressed Stop button)"},
                         s));
    const auto tg = s.telegram();
    EXPECT_TRUE(std::any_of(tg.begin(), tg.end(), [](const Scenario::TelegramRequest& r) {
        return r.method == "sendPhoto" && r.text.find("偵測到警戒目標") != std::string::npos;
    })) << s.story();
    EXPECT_EQ(s.ctrl().escape_threads_alive(), 0u);
    expect_program_healthy(s);
}

// 6. Dungeon farming always starts through base: return scroll, shop, the
//    dungeon entrance from the menu, then the farming point.
TEST(E2E, DungeonFarmingStartsThroughBase) {
    Scenario s;
    s.set("is_bf_farm", false);
    s.set("is_EPIC_farm", true);
    Once stop;
    s.on_tick = [&](double) {
        auto& g = s.game();
        if (g.place == Place::DungeonPoint && g.auto_on && s.ctrl().clock->now() - g.at_point_since > 60 && stop())
            s.press_stop();
    };
    s.run();

    EXPECT_TRUE(in_order(s.game().journal(),
                         {"run started", "return scroll to base", "walking to the shop", "reached the shop",
                          "bought supplies", "menu: dungeon", "entered dungeon", "map opened", "move order",
                          "arrived at farming point", "automatic combat on", "user pressed Stop", "run ended"},
                         s));
    const auto j = s.game().journal();
    EXPECT_FALSE(any_contains(j, "bookmark teleport")) << s.story();
    EXPECT_FALSE(any_contains(j, "entered battlefield")) << s.story();
    EXPECT_EQ(s.game().place, Place::DungeonPoint);
    EXPECT_TRUE(s.stop_reasons().empty()) << s.story();
    EXPECT_EQ(s.ctrl().state, "normal");
    EXPECT_EQ(s.ctrl().bf_farm_state, "arrival");
    EXPECT_TRUE(in_order(s.log_texts(), {"e2e_bot 消耗品已購買完畢", "e2e_bot 成功進入副本", "e2e_bot 已經走到掛機點, 開始掛機"},
                         s));
    EXPECT_TRUE(any_contains(s.labels("set_label_log_Signal"), "已在EPIC掛機")) << s.story();
    expect_program_healthy(s);
}

// 7. Background mode: the plugin server dies mid-run. The run stops with a
//    reason, the program stays up and a new run starts once the server is back.
TEST(E2E, PluginServerDiesMidRunInBackgroundMode) {
    ScenarioOptions o;
    o.bg_mode = true;
    o.user_stop_after = 45;
    Scenario s(o);
    s.set("is_bf_farm_start_directly", true);
    // One pass a second: every pass moves a whole frame through the pipe.
    s.set("ai_infer_speed", 2);
    s.game().place = Place::BfPoint;
    s.game().at_point_since = 0.0;
    Once kill;
    s.on_tick = [&](double t) {
        if (t > 40 && s.runs_started() == 1 && kill()) s.kill_plugin_server();
    };
    s.after_stop = [&](int n) {
        if (n == 1) {
            s.revive_plugin_server();
            return true;  // the user starts again
        }
        return false;
    };
    s.run();

    EXPECT_TRUE(in_order(s.game().journal(),
                         {"user pressed Start", "run started", "automatic combat on", "plugin server died", "run ended",
                          "user pressed Start", "run started", "user pressed Stop", "run ended"},
                         s));
    EXPECT_EQ(s.runs_started(), 2);
    const auto reasons = s.stop_reasons();
    ASSERT_EQ(reasons.size(), 1u) << s.story();
    EXPECT_NE(reasons[0].find("截圖(new_grab)失敗"), std::string::npos) << s.story();
    // Reported in the log viewer as well, and followed by the stop entry.
    EXPECT_TRUE(any_contains(s.log_texts(), "e2e_bot 截圖(new_grab)失敗")) << s.story();
    // Both runs linked to the server: init, setpath, bind each time.
    const auto cmds = s.plugin_commands();
    EXPECT_EQ(count_of(cmds, "bind"), 2u);
    EXPECT_TRUE(in_order(cmds, {"init", "setpath", "bind", "new_grab", "init", "setpath", "bind", "new_grab"}, s));
    const auto status = s.labels("set_label_status_Signal");
    EXPECT_TRUE(in_order(status, {"Status : Running", "Status : Stop", "Status : Running", "Status : Stop"}, s));
    expect_program_healthy(s);
}
