// Walking and arrival, the walking limit, the automatic-combat keeper and
// monster gathering.
#include "farm_fixture.h"
#include "game_variables/variables.h"
#include "signal_recorder.h"

namespace farm_test {
namespace {

class Walk : public FarmTest {
protected:
    Walk() {
        h.set_cfg("is_bf_farm", true);
        h.set_cfg("is_EPIC_farm", false);
        g().bf_farm_state = "walking";
        g().walking_start_time = h.clock().now();
        g().user_choose_farming_point = FarmPoint{"BF3_1", 500, 600};
    }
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
    DataDict map_with(int markers) {
        std::vector<Obj> objs{{"map"}};
        for (int i = 0; i < markers; ++i) objs.push_back({"target_with_close", 1000 + 30 * i, 100});
        return scene(objs);
    }
};

TEST_F(Walk, MarkerCountOfTheMapPass) {
    // One marker: still walking, the map is closed and the count starts over.
    g().success_arrival_num = 1;
    g().check_HP_already = true;
    EXPECT_EQ(run(map_with(1)), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{key(27)}));
    EXPECT_EQ(g().success_arrival_num, 0);
    EXPECT_FALSE(g().check_HP_already);

    // Two or more: not judged, nothing counted or pressed.
    clear();
    g().success_arrival_num = 1;
    EXPECT_EQ(run(map_with(2)), "return");
    EXPECT_TRUE(acts().empty());
    EXPECT_EQ(g().success_arrival_num, 1);

    // None, once: counted, the map stays open.
    clear();
    g().success_arrival_num = 0;
    EXPECT_EQ(run(map_with(0)), "continue");
    EXPECT_TRUE(acts().empty());
    EXPECT_EQ(g().success_arrival_num, 1);
    EXPECT_EQ(g().bf_farm_state, "walking");
}

TEST_F(Walk, ArrivalDecisionOnTheSecondEmptyCheck) {
    struct Case {
        bool dungeon;
        int point_y;
        bool marker_after_drag;
        std::vector<Act> acts;
        const char* state;
        const char* entry;
    };
    const std::vector<Case> cases = {
        {false, 600, false, {drag({639, 359}, {639, 209}), key(27)}, "arrival",
         "tester Already reached the farming point, starting to farm"},
        {false, 599, false, {drag({639, 359}, {639, 509}), key(27)}, "arrival",
         "tester Already reached the farming point, starting to farm"},
        {false, 599, true, {drag({639, 359}, {639, 509}), key(27)}, "walking",
         "tester After dragging up or down, re-detected still walking"},
        {true, 600, false, {key(27)}, "arrival", "tester Already reached the farming point, starting to farm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dungeon) + " " + std::to_string(c.point_y) + " " +
                     std::to_string(c.marker_after_drag));
        clear();
        h.set_cfg("is_bf_farm", !c.dungeon);
        h.set_cfg("is_EPIC_farm", c.dungeon);
        g().bf_farm_state = "walking";
        g().success_arrival_num = 1;
        g().arrival_failed_num = 1;
        g().check_HP_already = true;
        g().user_choose_farming_point->y = c.point_y;
        if (!c.dungeon) push_fresh(c.marker_after_drag ? std::vector<Obj>{{"map"}, {"target_with_close", 900, 90}}
                                                       : std::vector<Obj>{{"map"}});
        const int before = static_cast<int>(log_texts().size());
        EXPECT_EQ(run(map_with(0)), "continue");
        EXPECT_EQ(acts(), c.acts);
        EXPECT_EQ(g().bf_farm_state, c.state);
        EXPECT_EQ(g().success_arrival_num, 0);
        EXPECT_EQ(g().arrival_failed_num, std::string(c.state) == "arrival" ? 0 : 1);
        if (std::string(c.state) == "walking") {
            EXPECT_FALSE(g().check_HP_already);
        }
        const auto texts = log_texts();
        ASSERT_EQ(static_cast<int>(texts.size()), before + 1);
        EXPECT_EQ(texts.back(), c.entry);
        h.clock().advance(2.0);  // entries a second apart
    }
}

TEST_F(Walk, UnrecognisedDungeonFramesAreNotArrival) {
    // Loading screens and fades between two map checks: no evidence either
    // way. Only map passes without the marker count toward arrival.
    h.set_cfg("is_bf_farm", false);
    h.set_cfg("is_EPIC_farm", true);
    g().success_arrival_num = 0;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(run(scene({})), "continue");
    EXPECT_EQ(run(scene({{"auto_on"}})), "continue");
    EXPECT_EQ(g().success_arrival_num, 0);
    EXPECT_EQ(g().bf_farm_state, "walking");
    EXPECT_TRUE(acts().empty());
    EXPECT_TRUE(log_texts().empty());

    // The dungeon map seen without the class `map` still counts by its marks.
    EXPECT_EQ(run(scene({{"red", 900, 300}})), "continue");
    EXPECT_EQ(g().success_arrival_num, 1);
    EXPECT_EQ(run(scene({{"map"}})), "continue");
    EXPECT_EQ(g().bf_farm_state, "arrival");
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"tester Already reached the farming point, starting to farm"}));
}

TEST_F(Walk, BlankFrameAfterTheRecheckDragIsNotArrival) {
    // A loading or fade frame right after the battlefield re-check drag: no
    // evidence either way, the map stays open and the next pass looks again.
    g().success_arrival_num = 1;
    g().check_HP_already = true;
    push_fresh({});
    EXPECT_EQ(run(map_with(0)), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{drag({639, 359}, {639, 209})}));
    EXPECT_EQ(g().bf_farm_state, "walking");
    EXPECT_TRUE(g().check_HP_already);
    EXPECT_TRUE(log_texts().empty());

    // The next map pass without the marker re-checks at once and arrives.
    clear();
    push_fresh({{"map"}});
    EXPECT_EQ(run(map_with(0)), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{drag({639, 359}, {639, 209}), key(27)}));
    EXPECT_EQ(g().bf_farm_state, "arrival");
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"tester Already reached the farming point, starting to farm"}));
}

TEST_F(Walk, RecheckDragStartsAwayFromDetections) {
    g().success_arrival_num = 1;
    push_fresh({{"map"}});
    // A detection at the centre pushes the drag start 80 px away from it.
    EXPECT_EQ(run(scene({{"map"}, {"red", 640, 360}})), "continue");
    const auto a = acts();
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a[0].kind, Act::Drag);
    const int dx = a[0].from.first - 640, dy = a[0].from.second - 360;
    EXPECT_GE(dx * dx + dy * dy, 80 * 80);
}

TEST_F(Walk, WalkingLimitEscapesFirstAndFarmsInPlaceSecond) {
    // Exactly 300 s: not over the limit.
    h.clock().advance(300.0);
    EXPECT_EQ(run(map_with(1)), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{key(27)}));
    EXPECT_EQ(g().state, "normal");

    // Above it, first time: escape to base, the run travels back.
    clear();
    h.clock().advance(0.1);
    push_fresh({{"gaming_tag"}});  // the escape's check: no combat any more
    EXPECT_EQ(run(map_with(1)), "continue");
    ASSERT_FALSE(acts().empty());
    EXPECT_EQ(acts()[0], key(27));
    EXPECT_EQ(g().state, "from_base_to_bf");
    EXPECT_EQ(g().arrival_failed_num, 1);
    EXPECT_EQ(g().bf_farm_state, "walking");
    EXPECT_EQ(log_texts().back(),
              "tester Already walked for 300 seconds and still unable to reach the destination, retrying from the "
              "beginning");

    // The next walk over the limit: farming starts where the character stands.
    clear();
    g().change_state("normal");
    g().walking_start_time = h.clock().now();
    h.clock().advance(301.0);
    EXPECT_EQ(run(map_with(1)), "continue");
    EXPECT_TRUE(acts().empty());  // the map stays open
    EXPECT_EQ(g().bf_farm_state, "arrival");
    EXPECT_EQ(g().arrival_failed_num, 0);
    EXPECT_EQ(log_texts().back(),
              "tester Already walked for 300 seconds and still unable to reach the destination, directly start auto "
              "farming");
    // The first arrival pass then closes it.
    clear();
    EXPECT_EQ(run(scene({{"map"}})), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{key(27)}));

    // A dungeon run travels back to its dungeon.
    clear();
    h.set_cfg("is_bf_farm", false);
    h.set_cfg("is_EPIC_farm", true);
    g().bf_farm_state = "walking";
    g().walking_start_time = h.clock().now() - 400.0;
    push_fresh({{"gaming_tag"}});
    EXPECT_EQ(run(map_with(1)), "continue");
    EXPECT_EQ(g().state, "from_base_to_EPIC");
}

TEST_F(Walk, GameViewPassesAlternate) {
    g().user_choose_farming_point = FarmPoint{"BF4_2_1", 500, 300};
    g().drag_len_ratio = 0.7;
    EXPECT_EQ(run(scene({{"gaming_tag"}})), "return");
    EXPECT_TRUE(acts().empty());
    EXPECT_TRUE(g().check_HP_already);

    push_fresh({{"map"}, {"close_target", 70, 70}, {"close_left", 30, 30}});
    push_fresh({{"map"}});
    EXPECT_EQ(run(scene({{"gaming_tag"}})), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{key(vk("M")), click(1200, 50), click(30, 30), click(70, 70),
                                        drag({639, 359}, {639, 44})}));  // up 450 * 0.7 = 315
    EXPECT_TRUE(g().check_HP_already);

    // A map outside the drag table is not dragged.
    clear();
    g().user_choose_farming_point = FarmPoint{"BF3_1", 500, 300};
    push_fresh({{"map"}});
    push_fresh({{"map"}});
    EXPECT_EQ(run(scene({{"gaming_tag"}})), "continue");
    EXPECT_EQ(acts(), (std::vector<Act>{key(vk("M")), click(1200, 50)}));
}

// ---------------------------------------------------------------- keeper

class Keeper : public FarmTest {
protected:
    Keeper() {
        h.set_cfg("is_bf_farm", true);
        g().bf_farm_state = "arrival";
    }
};

TEST_F(Keeper, VoteLengthFollowsTheLatencyChoice) {
    // Vote lengths 4, 3, 2 for the latency choices 0, 1, 2.
    for (const int n : {4, 3, 2}) {
        SCOPED_TRACE(n);
        clear();
        g().auto_on_off_success_num = n;
        g().auto_on_off_list.clear();
        g().is_auto_on_off_success = false;
        for (int i = 0; i < n - 1; ++i) {
            g().bf_farm_2(scene({{"gaming_tag"}, {"auto_off"}}));
            g().bf_farm_2(scene({{"gaming_tag"}}));  // no indicator: not counted
        }
        EXPECT_TRUE(acts().empty());
        g().bf_farm_2(scene({{"gaming_tag"}, {"auto_off"}, {"auto_on"}}));  // both: counts as off
        EXPECT_EQ(acts(), (std::vector<Act>{key(vk("Q"))}));
        EXPECT_TRUE(g().auto_on_off_list.empty());
        EXPECT_FALSE(g().is_auto_on_off_success);  // pressed, not yet seen on

        clear();
        g().bf_farm_search_zuve_timeout = 0.0;
        for (int i = 0; i < n; ++i) g().quellspire_farm(scene({{"auto_on"}}));
        EXPECT_TRUE(acts().empty());
        EXPECT_TRUE(g().auto_on_off_list.empty());
        EXPECT_TRUE(g().is_auto_on_off_success);
        EXPECT_EQ(g().auto_on_off_unconfirmed_presses, 0);
        EXPECT_DOUBLE_EQ(g().bf_farm_search_zuve_timeout, h.clock().now());
    }
}

TEST_F(Keeper, MixedVoteSlides) {
    g().auto_on_off_success_num = 2;
    g().quellspire_farm(scene({{"auto_off"}}));
    g().quellspire_farm(scene({{"auto_on"}}));
    EXPECT_EQ(g().auto_on_off_list, (std::vector<int>{1}));
    EXPECT_FALSE(g().is_auto_on_off_success);
    g().quellspire_farm(scene({{"auto_on"}}));
    EXPECT_TRUE(g().auto_on_off_list.empty());
    EXPECT_TRUE(g().is_auto_on_off_success);
    EXPECT_TRUE(acts().empty());
}

TEST_F(Keeper, ToggleCountsOnlyWhenALaterFrameShowsItOn) {
    // Power saving allowed: until combat is seen on, the power-saving screen
    // is left (sleep key) and the watchdog is not refreshed.
    g().auto_on_off_success_num = 2;
    g().power_saving_mode = true;
    g().bf_farm_search_zuve_timeout = 0.0;
    g().quellspire_farm(scene({{"auto_off"}}));
    g().quellspire_farm(scene({{"auto_off"}}));
    EXPECT_EQ(acts(), (std::vector<Act>{key(vk("Q"))}));
    clear();
    EXPECT_THROW(g().quellspire_farm(scene({{"lock"}})), ContinueLoopException);
    EXPECT_EQ(acts(), (std::vector<Act>{key(vk("L"))}));
    EXPECT_DOUBLE_EQ(g().bf_farm_search_zuve_timeout, 0.0);
    // Seen on: from now on the power-saving screen stays and refreshes the watchdog.
    g().quellspire_farm(scene({{"auto_on"}}));
    g().quellspire_farm(scene({{"auto_on"}}));
    clear();
    h.clock().advance(5.0);
    g().quellspire_farm(scene({{"lock"}}));
    EXPECT_TRUE(acts().empty());
    EXPECT_DOUBLE_EQ(g().bf_farm_search_zuve_timeout, h.clock().now());
}

TEST_F(Keeper, ToggleThatNeverTakesStopsTheRunWithAReport) {
    struct Case {
        const char* what;
        int off_votes;        // full "off" votes before the stop
        double quiet_after;   // then frames without an indicator for this long
        bool stops;
    };
    const Case cases[] = {
        {"three presses, then a fourth off vote", 4, 0.0, true},
        {"one press, then nothing shown for 121 s", 1, 121.0, true},
        {"one press, then nothing shown for 120 s", 1, 120.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g().auto_on_off_success_num = 2;
        g().auto_on_off_list.clear();
        g().auto_on_off_unconfirmed_presses = 0;
        g().is_auto_on_off_success = false;
        h.vars().start_flag = true;
        clear();
        const auto reports = [&] {
            int n = 0;
            for (const auto& t : log_texts()) n += t.find("never showed auto combat on") != std::string::npos;
            return n;
        };
        const int reports_before = reports();
        bool stopped = false;
        try {
            for (int v = 0; v < c.off_votes; ++v) {
                g().bf_farm_2(scene({{"gaming_tag"}, {"auto_off"}}));
                g().bf_farm_2(scene({{"gaming_tag"}, {"auto_off"}}));
            }
            h.clock().advance(c.quiet_after);
            g().bf_farm_2(scene({{"gaming_tag"}}));
        } catch (const BreakLoopException&) {
            stopped = true;
        }
        EXPECT_EQ(stopped, c.stops);
        int presses = 0;
        for (const auto& a : acts()) presses += a == key(vk("Q"));
        EXPECT_EQ(presses, std::min(c.off_votes, 3));
        EXPECT_EQ(h.signals().of("stop_signal").size(), c.stops ? 1u : 0u);
        EXPECT_EQ(reports() - reports_before, c.stops ? 1 : 0);
    }
}

TEST_F(Keeper, LabelOnEveryArrivalPassOfTheMachineOnly) {
    g().bf_farm_2(scene({{"gaming_tag"}}));
    h.set_cfg("now_language", "zh-TW");
    g().bf_farm_2(scene({{"gaming_tag"}}));
    h.set_cfg("is_bf_farm", false);
    h.set_cfg("is_EPIC_farm", true);
    g().bf_farm_2(scene({{"gaming_tag"}}));
    g().quellspire_farm(scene({{"auto_on"}}));
    std::vector<std::string> labels;
    for (const auto& e : h.signals().of("set_label_log_Signal")) labels.push_back(e.args.at(0));
    EXPECT_EQ(labels, (std::vector<std::string>{"BF farming", "已在激戰之地掛機", "已在EPIC掛機"}));
}

// ---------------------------------------------------------------- gathering

class Gather : public FarmTest {
protected:
    Gather() {
        g().bf_farm_state = "arrival";
        g().group_monster_time = h.clock().now();
        g().group_monster_state = "W";
    }
    std::vector<std::pair<bool, int>> key_events() const {
        std::vector<std::pair<bool, int>> out;
        for (const auto& e : h.events()) {
            if (e.kind == platform::InputEvent::Kind::KeyDown) out.emplace_back(true, e.vk_code);
            if (e.kind == platform::InputEvent::Kind::KeyUp) out.emplace_back(false, e.vk_code);
        }
        return out;
    }
};

TEST_F(Gather, AlternatesForwardAndBackEverySixtySecondsAtThePoint) {
    const int W = vk("W"), S = vk("S");
    h.clock().advance(59.9);
    g().group_monster_func();
    EXPECT_TRUE(key_events().empty());

    h.clock().advance(0.1);
    const double start = h.clock().now();
    g().group_monster_func();
    EXPECT_EQ(key_events(), (std::vector<std::pair<bool, int>>{{true, W}, {false, W}}));
    EXPECT_EQ(g().group_monster_state, "S");
    EXPECT_GE(g().group_monster_time, start + 3.0);  // counted from the end of the walk

    clear();
    g().bf_farm_state = "walking";
    h.clock().advance(120.0);
    g().group_monster_func();  // only at the point
    EXPECT_TRUE(key_events().empty());

    g().bf_farm_state = "arrival";
    g().group_monster_func();
    EXPECT_EQ(key_events(), (std::vector<std::pair<bool, int>>{{true, S}, {false, S}}));
    EXPECT_EQ(g().group_monster_state, "W");
}

TEST_F(Gather, StopDuringTheWalkReleasesTheKey) {
    const int W = vk("W");
    h.clock().advance(60.0);
    const double before = g().group_monster_time;
    int sleeps_seen = 0;
    h.clock().set_on_sleep([&](double) {
        if (++sleeps_seen == 3) h.vars().start_flag = false;  // Stop pressed during the hold
    });
    EXPECT_THROW(g().group_monster_func(), BreakLoopException);
    h.clock().set_on_sleep(nullptr);
    EXPECT_EQ(key_events(), (std::vector<std::pair<bool, int>>{{true, W}, {false, W}}));
    EXPECT_EQ(g().group_monster_state, "W");
    EXPECT_EQ(g().group_monster_time, before);
}

}  // namespace
}  // namespace farm_test
