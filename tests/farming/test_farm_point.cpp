// Calibrated farming-point click, the move button, the move order with its
// relay leg, and the bound on a map that never opens in dungeon farming.
#include "farm_fixture.h"
#include "game_variables/variables.h"
#include "signal_recorder.h"

namespace farm_test {
namespace {

class PointClick : public FarmTest {
protected:
    PointClick() {
        h.set_cfg("is_bf_farm", true);
        h.set_cfg("is_EPIC_farm", false);
    }
    void table(const std::string& map, CalibrationTable t) { h.vars().map_calibration_dict[map] = std::move(t); }
    std::optional<std::pair<double, double>> offset(const std::vector<Obj>& objs) {
        const DataDict d = scene(objs);
        return g().farm_marker_offset("M", d.cls_str_list, d.obj_center_list);
    }
    void click_point(const std::string& map, int x, int y, const std::vector<Obj>& objs) {
        const DataDict d = scene(objs);
        g().click_user_farming_point(map, x, y, d.cls_str_list, d.obj_center_list);
    }
};

TEST_F(PointClick, MarkersMatchWithinFiftyPixelsOfTheirOwnClass) {
    table("M", {{130, 140, "red"}});  // exactly 50 px away
    EXPECT_FALSE(offset({{"red", 100, 100}}));
    table("M", {{130, 139, "red"}});
    const auto v = offset({{"red", 100, 100}});
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, map_navigation::vector_properties({100, 100}, {130, 139}));

    // Equally near positions: the earlier one decides, even with the wrong class.
    table("M", {{110, 100, "gray"}, {90, 100, "red"}});
    EXPECT_FALSE(offset({{"red", 100, 100}}));
    // Other classes never match, however near.
    table("M", {{100, 100, "red"}});
    EXPECT_FALSE(offset({{"move", 100, 100}, {"gaming_tag", 101, 100}}));

    // Opposite offsets cancel; an exact match is a zero vector that counts.
    table("M", {{110, 100, "red"}, {190, 100, "blue_wind"}, {300, 300, "blue_house"}});
    const auto zero = offset({{"red", 100, 100}, {"blue_wind", 200, 100}});
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->second, 0.0);
    click_point("M", 500, 300, {{"red", 100, 100}, {"blue_wind", 200, 100}});
    EXPECT_EQ(acts(), (std::vector<Act>{click(500, 300)}));  // clicked as stored, no drag
    const auto half = offset({{"red", 100, 100}, {"blue_house", 300, 300}});
    ASSERT_TRUE(half);
    EXPECT_DOUBLE_EQ(half->second, 5.0);
}

TEST_F(PointClick, BattlefieldDragsBackAboveSixPixelsElseClicksCorrected) {
    struct Case {
        CalibrationPoint ref;  // where the marker at (100, 100) belongs
        bool drags;
        std::vector<Act> clicks;
    };
    const std::vector<Case> cases = {
        {{106, 100, "red"}, false, {click(494, 300)}},  // 6.0 px: clicked, corrected
        {{106, 101, "red"}, true, {}},                  // 6.1 px: dragged back
        {{100, 100, "red"}, false, {click(500, 300)}},  // in place
        {{100, 100, "gray"}, false, {click(500, 300)}}, // no match: as stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref.x);
        clear();
        table("BF3_1", {c.ref});
        if (!c.drags) {
            click_point("BF3_1", 500, 300, {{"red", 100, 100}});
            EXPECT_EQ(acts(), c.clicks);
            continue;
        }
        EXPECT_THROW(click_point("BF3_1", 500, 300, {{"red", 100, 100}}), ContinueLoopException);
        const auto off = map_navigation::vector_properties({100, 100}, {106, 101});
        ASSERT_DOUBLE_EQ(off.second, 6.1);
        const auto end = map_navigation::calculate_new_point_by_vector({639, 359}, off.first, 28.1);
        EXPECT_EQ(acts(), (std::vector<Act>{drag({639, 359}, end)}));
        EXPECT_EQ(sleeps().back(), 1.0);
    }
}

TEST_F(PointClick, DungeonNeverDragsAndRunsTheHs90Leg) {
    h.set_cfg("is_bf_farm", false);
    h.set_cfg("is_EPIC_farm", true);
    // Markers 10 px left of their places (bearing 90, length 10): moved left.
    table("EPIC_TS_86_0", {{110, 100, "red"}});
    click_point("EPIC_TS_86_0", 500, 300, {{"red", 100, 100}});
    EXPECT_EQ(acts(), (std::vector<Act>{click(490, 300)}));

    clear();
    table("EPIC_HS_90_1", {{110, 100, "red"}});
    click_point("EPIC_HS_90_1", 500, 300, {});
    EXPECT_EQ(acts(), (std::vector<Act>{click(400, 300), click(1000, 620), click(1060, 620), click(500, 300)}));
    double total = 0;
    for (double s : sleeps()) total += s;
    EXPECT_GE(total, 12.0 + 1.0 + 0.5);

    clear();
    click_point("EPIC_HS_90_1", 500, 300, {{"red", 100, 100}});
    EXPECT_EQ(acts(), (std::vector<Act>{click(390, 300), click(990, 620), click(1050, 620), click(490, 300)}));

    // Neither mode on: nothing.
    clear();
    h.set_cfg("is_EPIC_farm", false);
    click_point("EPIC_HS_90_1", 500, 300, {});
    EXPECT_TRUE(acts().empty());
}

TEST_F(PointClick, MapWithoutCalibrationTableClicksThePointAsStored) {
    click_point("NO_SUCH_MAP", 500, 300, {{"red", 100, 100}});
    EXPECT_EQ(acts(), (std::vector<Act>{click(500, 300)}));
}

TEST_F(PointClick, MoveButtonWithOneDragToLookAgain) {
    push_fresh({{"move", 900, 650}});
    g().click_move_with_retry(300);
    EXPECT_EQ(acts(), (std::vector<Act>{click(900, 650)}));

    for (const int y : {600, 599}) {
        clear();
        push_fresh({{"map"}});
        push_fresh({{"move", 900, 650}});
        g().click_move_with_retry(y);
        const Point end = y >= 600 ? Point{639, 209} : Point{639, 509};
        EXPECT_EQ(acts(), (std::vector<Act>{drag({639, 359}, end), click(900, 650)}));
    }

    clear();
    push_fresh({{"map"}});
    push_fresh({{"map"}});
    EXPECT_THROW(g().click_move_with_retry(300), BreakLoopException);
    const std::string label = "Stop, custom farming point error, cannot find \"move\" or \"auto move\"";
    const auto stops = h.signals().of("stop_signal");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].args, (std::vector<std::string>{label, label}));
    EXPECT_EQ(log_texts().back(),
              "tester Detect custom farming point error, cannot find \"move\" or \"auto move\"");
}

// ---------------------------------------------------------------- go_farming

class MoveOrder : public PointClick {
protected:
    MoveOrder() { g().bf_farm_state = "go_farming"; }
};

TEST_F(MoveOrder, RelayWaypointTable) {
    EXPECT_EQ(Game_Ctrl::relay_waypoint("BF4_4_0", 891), (Point{892, 308}));
    EXPECT_FALSE(Game_Ctrl::relay_waypoint("BF4_4_0", 890));
    EXPECT_EQ(Game_Ctrl::relay_waypoint("BF4_4_1", 716), (Point{710, 585}));
    EXPECT_FALSE(Game_Ctrl::relay_waypoint("BF4_4_1", 715));
    EXPECT_FALSE(Game_Ctrl::relay_waypoint("BF4_4_1_private", 1200));
}

TEST_F(MoveOrder, PointClickGivesTheMoveOrderAndStartsTheWalk) {
    g().user_choose_farming_point = FarmPoint{"BF3_1", 500, 300};
    push_fresh({{"map"}});
    push_fresh({{"map"}, {"move", 900, 650}});
    EXPECT_THROW(g().bf_farm_2(scene({{"map"}})), ContinueLoopException);
    EXPECT_EQ(acts(), (std::vector<Act>{click(500, 300), click(900, 650)}));
    EXPECT_EQ(g().bf_farm_state, "walking");
    EXPECT_FALSE(g().has_arrived_waypoint);
    EXPECT_DOUBLE_EQ(g().walking_start_time, h.clock().now());
}

TEST_F(MoveOrder, FarPointTakesTheRelayLegFirst) {
    const int M = vk("M"), SPACE = vk("SPACE");
    struct Case {
        FarmPoint point;
        std::vector<Act> after_wheel;  // between the relay leg and the point click
    };
    const std::vector<Case> cases = {
        {{"BF4_4_0", 891, 300}, {}},
        {{"BF4_4_1", 716, 300}, {drag({639, 359}, {429, 674})}},  // left_down 300 / 450 * 0.7
    };
    g().drag_len_ratio = 0.7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point.map_name);
        clear();
        g().bf_farm_state = "go_farming";
        g().has_arrived_waypoint = false;
        g().user_choose_farming_point = c.point;
        const Point relay = *Game_Ctrl::relay_waypoint(c.point.map_name, c.point.x);
        push_fresh({{"move", 900, 650}});  // relay move button
        push_fresh({{"map"}});             // after the bookmark and the wheel
        push_fresh({{"map"}});             // before the drag
        push_fresh({{"map"}});             // the point click's frame
        push_fresh({{"move", 900, 650}});  // point move button
        EXPECT_THROW(g().bf_farm_2(scene({{"map"}})), ContinueLoopException);
        std::vector<Act> want = {click(relay.first, relay.second),
                                 click(900, 650),
                                 key(M),
                                 key(SPACE),
                                 key(SPACE),
                                 key(M),
                                 click(100, 100),
                                 click(row(4).first, row(4).second),
                                 click(row(0).first, row(0).second),
                                 Act{Act::Wheel, -1, {}, {}},
                                 Act{Act::Wheel, -1, {}, {}},
                                 Act{Act::Wheel, -1, {}, {}},
                                 Act{Act::Wheel, -1, {}, {}}};
        want.insert(want.end(), c.after_wheel.begin(), c.after_wheel.end());
        want.push_back(click(c.point.x, c.point.y));
        want.push_back(click(900, 650));
        EXPECT_EQ(acts(), want);
        EXPECT_EQ(g().bf_farm_state, "walking");
        EXPECT_FALSE(g().has_arrived_waypoint);  // the next approach takes the leg again
        // The leg's waits, from the relay's move button to the last wheel
        // notch: 10 s of walking, map, jumps, map, five waits of 5 s, the
        // bookmark list, its two rows, the wheel.
        const std::vector<double> leg = {10.0, 1.0, 4.0, 1.0, 1.0 + 5 * 5.0, 0.3, 0.0, 2.0, 1.0, 1.0, 1.0};
        const std::vector<double> got = waits_between_acts();
        ASSERT_GE(got.size(), 1 + leg.size());
        for (std::size_t i = 0; i < leg.size(); ++i) EXPECT_NEAR(got[1 + i], leg[i], 1e-5) << i;
    }
}

TEST_F(MoveOrder, RelayLegNotRepeatedAfterTheMapWasDraggedBack) {
    g().user_choose_farming_point = FarmPoint{"BF4_4_0", 891, 300};
    g().has_arrived_waypoint = true;
    table("BF4_4_0", {{120, 100, "red"}});
    push_fresh({{"map"}, {"red", 100, 100}});  // 20 px off: dragged back
    EXPECT_THROW(g().bf_farm_2(scene({{"map"}})), ContinueLoopException);
    ASSERT_EQ(acts().size(), 1u);
    EXPECT_EQ(acts()[0].kind, Act::Drag);
    EXPECT_EQ(g().bf_farm_state, "go_farming");
    EXPECT_TRUE(g().has_arrived_waypoint);
}

TEST_F(MoveOrder, DungeonMapThatNeverOpensStopsTheRun) {
    h.set_cfg("is_bf_farm", false);
    h.set_cfg("is_EPIC_farm", true);
    g().user_choose_farming_point = FarmPoint{"EPIC_TS_97_0", 500, 300};
    const int max = g().farm_map_open_max;
    auto game_view_pass = [&] {
        push_fresh({{"gaming_tag"}});
        g().bf_farm_2(scene({{"gaming_tag"}}));
    };
    // Every step that opens the map counts: go_farming, go_to_post, walking.
    for (int i = 0; i < max - 2; ++i) EXPECT_THROW(game_view_pass(), ContinueLoopException);
    g().bf_farm_state = "go_to_post";
    EXPECT_THROW(game_view_pass(), ContinueLoopException);
    g().bf_farm_state = "walking";
    g().check_HP_already = true;
    EXPECT_THROW(game_view_pass(), ContinueLoopException);
    EXPECT_TRUE(h.signals().of("stop_signal").empty());

    clear();
    g().bf_farm_state = "go_farming";
    EXPECT_THROW(game_view_pass(), BreakLoopException);
    EXPECT_TRUE(acts().empty());
    const auto stops = h.signals().of("stop_signal");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].args.at(0), "Stop running, the map cannot be opened");
    EXPECT_EQ(log_texts().back(), "tester Stop running, the map cannot be opened");

    // A new run counts afresh.
    g().start_game_time += 100.0;
    EXPECT_THROW(game_view_pass(), ContinueLoopException);
    EXPECT_EQ(g().farm_map_open_num, 1);

    // A map pass in between starts the count again.
    g().farm_map_open_num = max;
    push_fresh({{"map"}});
    push_fresh({{"map"}, {"move", 900, 650}});
    EXPECT_THROW(g().bf_farm_2(scene({{"map"}})), ContinueLoopException);
    EXPECT_EQ(g().farm_map_open_num, 0);

    // Battlefield farming is bounded by the game loop's watchdog instead.
    h.set_cfg("is_bf_farm", true);
    h.set_cfg("is_EPIC_farm", false);
    g().bf_farm_state = "go_farming";
    g().farm_map_open_num = max;
    EXPECT_THROW(game_view_pass(), ContinueLoopException);
}

}  // namespace
}  // namespace farm_test
