// Farm state machine: power-saving rule, scene cases, the panel step, the
// init steps and the teleport into the farming area.
#include <optional>

#include "farm_fixture.h"
#include "game_variables/variables.h"
#include "signal_recorder.h"

namespace farm_test {
namespace {

class Machine : public FarmTest {
protected:
    Machine() {
        h.set_cfg("is_bf_farm", true);
        h.set_cfg("is_EPIC_farm", false);
        g().BF_MAP = "BF4";
        g().BF_OBJECT_NAME = "bf_4";
    }
    // Runs one bf_farm_2 call; returns "return", "continue" or "break".
    std::string run(const DataDict& d) {
        try {
            g().bf_farm_2(d);
            return "return";
        } catch (const ContinueLoopException&) {
            return "continue";
        } catch (const BreakLoopException&) {
            return "break";
        }
    }
};

TEST_F(Machine, PowerSavingScreenKeptOnlyWhenAllowedAndFarmingConfirmed) {
    struct Case {
        bool power_saving_mode, auto_success;
        const char* outcome;
    };
    for (const Case c : {Case{true, true, "return"}, Case{true, false, "continue"}, Case{false, true, "continue"},
                         Case{false, false, "continue"}}) {
        SCOPED_TRACE(std::to_string(c.power_saving_mode) + std::to_string(c.auto_success));
        clear();
        g().power_saving_mode = c.power_saving_mode;
        g().is_auto_on_off_success = c.auto_success;
        g().bf_farm_state = "walking";
        g().bf_farm_search_zuve_timeout = 0.0;
        EXPECT_EQ(run(scene({{"lock"}, {"gaming_tag"}})), c.outcome);
        if (std::string(c.outcome) == "return") {
            EXPECT_TRUE(acts().empty());
            EXPECT_DOUBLE_EQ(g().bf_farm_search_zuve_timeout, h.clock().now());
            EXPECT_FALSE(g().check_HP_already);  // no step of the sub-state ran
        } else {
            EXPECT_EQ(acts(), (std::vector<Act>{key(vk("L"))}));
            EXPECT_EQ(g().bf_farm_search_zuve_timeout, 0.0);
        }
    }
    // Tower farming applies the same rule.
    clear();
    g().power_saving_mode = false;
    EXPECT_THROW(g().quellspire_farm(scene({{"lock"}, {"auto_off"}})), ContinueLoopException);
    EXPECT_EQ(acts(), (std::vector<Act>{key(vk("L"))}));
    EXPECT_TRUE(g().auto_on_off_list.empty());
}

TEST_F(Machine, SceneCases) {
    struct Case {
        std::vector<Obj> objs;
        bool epic;
        int scene_case;
    };
    const std::vector<Case> cases = {
        {{{"map"}, {"gaming_tag"}}, false, 1}, {{{"map"}, {"gaming_tag"}}, true, 1},
        {{{"auto_on"}}, false, 2},             {{{"auto_on"}}, true, 3},
        {{{"map"}}, false, 3},                 {{{"gaming_tag"}}, false, 4},
        {{{"gaming_tag"}}, true, 4},
    };
    for (const auto& c : cases) {
        h.set_cfg("is_EPIC_farm", c.epic);
        EXPECT_EQ(g().farm_scene_case(scene(c.objs)), c.scene_case);
    }
}

TEST_F(Machine, ContradictoryAndUnrecognisedFramesDragByTheDraw) {
    // Draw 0 drags left_down, 1 right_up, from the centre by the default 100 px.
    h.random().push(0);
    EXPECT_EQ(run(scene({{"map"}, {"gaming_tag"}})), "continue");
    h.random().push(1);
    EXPECT_EQ(run(scene({})), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{drag({640, 360}, {540, 460}), drag({640, 360}, {740, 260})}));
    EXPECT_EQ(g().bf_farm_state, "init");
    // In dungeon farming an unrecognised frame is the map: init closes it.
    clear();
    h.set_cfg("is_EPIC_farm", true);
    h.set_cfg("is_bf_farm", false);
    EXPECT_EQ(run(scene({})), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{key(27)}));
}

TEST_F(Machine, DungeonBadFramesAreBoundedInTime) {
    // Dungeon farming has no watchdog: contradictory or unrecognised frames
    // for more than 120 s in a row stop the run; a recognised frame starts
    // the count over. Battlefield farming is left to the watchdog.
    struct Case {
        const char* what;
        bool dungeon;
        std::vector<Obj> bad;
        bool recognised_between;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"dungeon, map and game view", true, {{"map"}, {"gaming_tag"}}, false, "break"},
        {"dungeon, unrecognised", true, {}, false, "break"},
        {"dungeon, a recognised frame between", true, {{"map"}, {"gaming_tag"}}, true, "continue"},
        {"battlefield", false, {{"map"}, {"gaming_tag"}}, false, "continue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        h.set_cfg("is_EPIC_farm", c.dungeon);
        h.set_cfg("is_bf_farm", !c.dungeon);
        g().bf_farm_state = "walking";
        g().walking_start_time = h.clock().now();
        g().farm_bad_frames_run = -1.0;
        h.vars().start_flag = true;
        std::string last;
        const double start = h.clock().now();
        double previous = start;
        for (int i = 0; i <= 13; ++i) {  // every 10 s (plus the passes' own short waits)
            if (c.recognised_between && i == 7) run(scene({{"gaming_tag"}, {"auto_on"}}));
            for (int k = 0; k < 4; ++k) h.random().push(0);
            const double pass_start = h.clock().now();
            last = run(scene(c.bad));
            if (last == "break") {
                EXPECT_GT(pass_start - start, 120.0);  // the first pass past 120 s
                EXPECT_LE(previous - start, 120.0);
                break;
            }
            previous = pass_start;
            h.clock().advance(10.0);
        }
        EXPECT_EQ(last, c.outcome);
        const auto stops = h.signals().of("stop_signal");
        EXPECT_EQ(stops.size(), c.outcome == "break" ? 1u : 0u);
        if (!stops.empty()) {
            EXPECT_EQ(stops[0].args.at(0), "Stop running, the screen cannot be recognised");
        }
    }
}

TEST_F(Machine, PanelStepClicksCollapseLeftOfX1000ThenCloseButtons) {
    // collapse at 1000 is not the side panel's: nothing to click, the step returns.
    EXPECT_NO_THROW(g().farm_panel_step(scene({{"collapse", 1000, 50}})));
    EXPECT_TRUE(acts().empty());
    // Only the first collapse detection decides.
    EXPECT_NO_THROW(g().farm_panel_step(scene({{"collapse", 1000, 50}, {"collapse", 10, 50}})));
    EXPECT_TRUE(acts().empty());

    EXPECT_THROW(g().farm_panel_step(scene({{"collapse", 999, 50}})), ContinueLoopException);
    EXPECT_EQ(acts(), (std::vector<Act>{click(999, 50)}));

    clear();
    EXPECT_THROW(g().farm_panel_step(scene({{"close_left", 30, 30}, {"close_target", 70, 70}, {"collapse", 5, 5}})),
                 ContinueLoopException);
    EXPECT_EQ(acts(), (std::vector<Act>{click(5, 5), click(70, 70), click(30, 30)}));

    // Runs in the map view of go_farming before its map step.
    clear();
    g().bf_farm_state = "go_farming";
    EXPECT_EQ(run(scene({{"map"}, {"close_target", 70, 70}})), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{click(70, 70)}));
    EXPECT_EQ(g().bf_farm_state, "go_farming");
}

TEST_F(Machine, ShortWaitsGiveThePassPauseBack) {
    struct Case {
        double wait_time, t, slept;
    };
    for (const Case c : {Case{1.0, 0.8, 0.0}, Case{1.0, 2.0, 1.0}, Case{0.1, 0.3, 0.2}, Case{0.4, 0.3, 0.0}}) {
        clear();
        g().wait_time = c.wait_time;
        g().farm_short_wait(c.t);
        double total = 0;
        for (double s : sleeps()) total += s;
        EXPECT_NEAR(total, c.slept, 1e-9) << c.wait_time << " " << c.t;
    }
}

TEST_F(Machine, InitClosesAnOpenMapThenOpensItFromTheGameView) {
    EXPECT_EQ(run(scene({{"map"}})), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{key(27)}));
    EXPECT_EQ(g().bf_farm_state, "init");

    clear();
    push_fresh({{"map"}, {"close_left", 30, 30}, {"close_target", 70, 70}});
    EXPECT_EQ(run(scene({{"gaming_tag"}})), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{key(vk("M")), click(70, 70), click(30, 30)}));
    EXPECT_EQ(g().bf_farm_state, "go_to_post");

    // go_to_post in the game view opens the map again, close_left first.
    clear();
    push_fresh({{"map"}, {"close_left", 30, 30}, {"close_target", 70, 70}});
    EXPECT_EQ(run(scene({{"gaming_tag"}})), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{key(vk("M")), click(30, 30), click(70, 70)}));
    EXPECT_EQ(g().bf_farm_state, "go_to_post");
}

TEST_F(Machine, BookmarkTable) {
    struct Case {
        const char* bf;
        const char* map;
        bool from_base;
        std::optional<int> row;
    };
    const Case cases[] = {
        {"BF4", "BF4_0", false, 3},          {"BF4", "BF4_0", true, 3},
        {"BF4", "BF4_4_1", true, 0},         {"BF4", "BF4_4_0", true, std::nullopt},
        {"BF4", "BF4_4_0", false, 0},        {"BF4", "BF4_2_1_private", false, 1},
        {"BF1", "BF1_0_1_private", false, 0}, {"BF1", "BF1_0_1_private", true, std::nullopt},
        {"BF1", "BF1_6", false, 6},          {"BF3", "BF3_3_0", false, 3},
        {"BF5", "BF5_7_private", false, 7},  {"BF2", "BF3_1", false, std::nullopt},
        {"BF2", "BF2_9", false, std::nullopt}, {"BF1", "BF1_1_x", false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Game_Ctrl::bf_bookmark_row(c.bf, c.map, c.from_base), c.row) << c.bf << " " << c.map;

    for (const char* m : {"BF1_0_0", "BF1_0_1_private", "BF2_0", "BF3_0_private", "BF4_4_0", "BF5_0_private"})
        EXPECT_TRUE(Game_Ctrl::is_bf_entrance_zone(m)) << m;
    for (const char* m : {"BF4_4_1", "BF2_1", "BF4_0", "BF4_4_1_private"})
        EXPECT_FALSE(Game_Ctrl::is_bf_entrance_zone(m)) << m;

    EXPECT_EQ(Game_Ctrl::dungeon_bookmark_row("EPIC_HS_90_0_private"), 0);
    EXPECT_EQ(Game_Ctrl::dungeon_bookmark_row("EPIC_HS_90_1"), 1);
    EXPECT_FALSE(Game_Ctrl::dungeon_bookmark_row("EPIC_HS_90_2"));

    const auto d = Game_Ctrl::bf_map_drag("BF4_4_1_private");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->direction, "left_down");
    EXPECT_EQ(d->delta_x, 300);
    EXPECT_EQ(d->delta_y, 450);
    EXPECT_FALSE(Game_Ctrl::bf_map_drag("BF4_4_0"));
}

class Teleport : public Machine {
protected:
    Teleport() { g().bf_farm_state = "go_to_post"; }
    void point(const std::string& map, int x = 500, int y = 300) { g().bf_map_points = {{map, x, y}}; }
    DataDict map_frame() { return scene({{"map"}, {"bf_4", 600, 40}}); }
};

TEST_F(Teleport, BattlefieldRowClickedTwiceThenConfirmedAndChecked) {
    point("BF4_0");
    g().enter_bf_from_base = true;  // not an entrance zone: teleports all the same
    push_fresh({{"gaming_tag"}});
    push_fresh({{"map"}, {"bf_4", 600, 40}});
    EXPECT_EQ(run(map_frame()), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{click(100, 100), click(row(3).first, row(3).second),
                                        click(row(3).first, row(3).second), click(640, 500), key(vk("M")), key(27)}));
    EXPECT_EQ(g().bf_farm_state, "go_farming");
    EXPECT_EQ(g().user_choose_farming_point, (FarmPoint{"BF4_0", 500, 300}));
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"tester Clicked BF bookmark"}));
}

TEST_F(Teleport, LoadingWaitsAfterTheConfirm) {
    // Bookmark, row twice, confirm, map key, Esc. After the confirm: the short
    // wait of 8.0 s (less the pass pause of 0.4 s), 5.0 s more with the
    // extended loading, 8.0 s more when the game view has not come back.
    struct Case {
        bool extend, loaded;
        double after_confirm;
    };
    for (const Case c : {Case{false, true, 7.6}, Case{true, true, 12.6}, Case{false, false, 15.6},
                         Case{true, false, 20.6}}) {
        SCOPED_TRACE(std::to_string(c.extend) + std::to_string(c.loaded));
        clear();
        g().bf_farm_state = "go_to_post";
        h.set_cfg("is_extend_loading_time", c.extend);
        point("BF4_0");
        push_fresh(c.loaded ? std::vector<Obj>{{"gaming_tag"}} : std::vector<Obj>{});
        push_fresh({{"map"}, {"bf_4", 600, 40}});
        EXPECT_EQ(run(map_frame()), "continue");
        ASSERT_EQ(acts().size(), 6u);
        const std::vector<double> want = {0.3, 0.0, 0.5, c.after_confirm, 1.0};
        const std::vector<double> got = waits_between_acts();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
    }
}

TEST_F(Teleport, EntranceZoneFromBaseNeedsNoTeleport) {
    point("BF4_4_0");
    g().enter_bf_from_base = true;
    EXPECT_EQ(run(map_frame()), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{click(100, 100)}));
    EXPECT_EQ(g().bf_farm_state, "go_farming");
    EXPECT_EQ(det->predict_count(), 0);
}

TEST_F(Teleport, DraggedZoneIsLaidOutWithTheScaledDrag) {
    point("BF4_1_1");
    g().drag_len_ratio = 0.7;  // 350 * 0.7 is just below 245
    push_fresh({});            // still loading: 8 s more
    push_fresh({{"map"}, {"bf_4", 600, 40}});
    push_fresh({{"map"}});
    EXPECT_EQ(run(map_frame()), "continue");
    const auto a = acts();
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(std::vector<Act>(a.end() - 3, a.end()),
              (std::vector<Act>{key(vk("M")), click(1200, 50), drag({639, 359}, {639, 603})}));
    EXPECT_EQ(g().bf_farm_state, "go_farming");
}

TEST_F(Teleport, WrongBattlefieldStopsOnGlobalServerOnly) {
    point("BF4_0");
    EXPECT_EQ(run(scene({{"map"}, {"bf_3", 600, 40}})), "break");
    EXPECT_TRUE(acts().empty());
    const std::string text = "Stop running, select to farm in bf_4 map, but now not in bf_4 map";
    const auto stops = h.signals().of("stop_signal");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].args, (std::vector<std::string>{text, text}));
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"tester " + text}));
    EXPECT_EQ(g().bf_farm_state, "go_to_post");

    // Title lost after the teleport: the same stop.
    clear();
    push_fresh({{"gaming_tag"}});
    push_fresh({{"map"}});
    EXPECT_EQ(run(map_frame()), "break");
    EXPECT_EQ(h.signals().of("stop_signal").size(), 1u);

    // Private server: no title check.
    clear();
    h.set_cfg("server_type", 1);
    point("BF4_0_private");
    push_fresh({{"gaming_tag"}});
    push_fresh({{"map"}});
    EXPECT_EQ(run(scene({{"map"}})), "continue");
    EXPECT_EQ(g().bf_farm_state, "go_farming");
    EXPECT_TRUE(h.signals().of("stop_signal").empty());
}

TEST_F(Teleport, Dungeons) {
    h.set_cfg("is_bf_farm", false);
    h.set_cfg("is_EPIC_farm", true);
    g().EPIC_MAP = "EPIC_HS_90";
    point("EPIC_HS_90_1_private");
    push_fresh({{"map"}});
    EXPECT_EQ(run(scene({{"map"}})), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{click(100, 150), click(row(1, true).first, row(1, true).second),
                                        click(row(1, true).first, row(1, true).second), click(640, 500)}));
    EXPECT_EQ(g().bf_farm_state, "go_farming");

    // A window over the map is closed first; the point is drawn again next time.
    clear();
    g().bf_farm_state = "go_to_post";
    g().EPIC_MAP = "EPIC_TS_97";
    point("EPIC_TS_97_0");
    push_fresh({{"map"}, {"close_left", 30, 30}});
    EXPECT_EQ(run(scene({{"map"}})), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{click(30, 30)}));
    EXPECT_EQ(g().bf_farm_state, "go_to_post");
    push_fresh({{"map"}});
    EXPECT_EQ(run(scene({})), "continue");  // dungeon: no map class still counts as the map
    EXPECT_EQ(acts(), (std::vector<Act>{click(30, 30)}));
    EXPECT_EQ(g().bf_farm_state, "go_farming");
}

}  // namespace
}  // namespace farm_test
