// The farm-point store: proximity queries, placement rules and drags.
#include <gtest/gtest.h>

#include "settings_panels/farm_point_store.h"

using namespace farm_points;
using nlohmann::ordered_json;

namespace {

ordered_json pt(const std::string& map, int x, int y) { return ordered_json::array({map, x, y}); }

// Point 9/12 from (100, 100) is exactly 15 away; 6/8 exactly 10.
TEST(FarmPointQueries, RadiusIsStrict) {
    struct Case {
        int dx, dy;
        double radius;
        bool found;
    } cases[] = {
        {9, 12, 15, false}, {9, 11, 15, true},  // 15.0 vs ~14.2
        {6, 8, 10, false},  {6, 7, 10, true},   // 10.0 vs ~9.2
        {0, 0, 10, true},
    };
    for (const auto& c : cases) {
        ordered_json store{{"BF1 - Lv40", {pt("BF1_0_0", 100 + c.dx, 100 + c.dy)}}};
        Farm_Point_Store s(store);
        EXPECT_EQ(s.find_nearest("BF1_0_0", 100, 100, c.radius).has_value(), c.found) << c.dx << "," << c.dy;
        EXPECT_EQ(s.is_near("BF1_0_0", 100, 100, std::nullopt, c.radius), c.found) << c.dx << "," << c.dy;
    }
}

TEST(FarmPointQueries, NearestWinsAcrossLevelsAndTiesGoToScanOrder) {
    ordered_json store{{"BF1 - Lv40", {pt("BF1_0_0", 112, 100), pt("BF1_0_0", 100, 110)}},
                       {"BF1 - Lv45", {pt("BF1_0_0", 105, 100), pt("BF1_0_0", 95, 100)}}};
    Farm_Point_Store s(store);
    // 12 then 10 then 5 then 5: the first 5 (a later level) wins.
    EXPECT_EQ(s.find_nearest("BF1_0_0", 100, 100), (Point_Ref{"BF1 - Lv45", 0}));
    // Within one level the lower index wins a tie.
    ordered_json one{{"BF1 - Lv40", {pt("BF1_0_0", 105, 100), pt("BF1_0_0", 95, 100)}}};
    EXPECT_EQ(Farm_Point_Store(one).find_nearest("BF1_0_0", 100, 100), (Point_Ref{"BF1 - Lv40", 0}));
}

TEST(FarmPointQueries, OtherMapsMalformedAndEmptyNeverMatch) {
    ordered_json store{{"BF1 - Lv40", {pt("BF1_0_1", 100, 100), pt("BF1_0_0_private", 100, 100),
                                       ordered_json::array({"BF1_0_0", 100}), ordered_json("junk")}},
                       {"BF1 - Lv45", ordered_json::array()}};
    Farm_Point_Store s(store);
    EXPECT_FALSE(s.find_nearest("BF1_0_0", 100, 100));
    EXPECT_FALSE(s.is_near("BF1_0_0", 100, 100));
    EXPECT_FALSE(s.find_nearest("-", 100, 100));
    const ordered_json before = store;
    EXPECT_FALSE(s.delete_nearest("BF1_0_0", 100, 100));
    EXPECT_EQ(store, before);
    ordered_json empty = ordered_json::object();
    EXPECT_FALSE(Farm_Point_Store(empty).delete_nearest("BF1_0_0", 1, 1));
}

TEST(FarmPointQueries, SkippedPointNeedsLevelAndIndex) {
    ordered_json store{{"BF1 - Lv40", {pt("BF1_0_0", 500, 500), pt("BF1_0_0", 300, 300)}},
                       {"BF1 - Lv45", {pt("BF1_0_0", 900, 900), pt("BF1_0_0", 304, 300)}}};
    Farm_Point_Store s(store);
    // The dragged point itself never counts, even at its own place.
    EXPECT_FALSE(s.is_near("BF1_0_0", 500, 500, Point_Ref{"BF1 - Lv40", 0}, 10));
    // Same index in another level still counts.
    EXPECT_TRUE(s.is_near("BF1_0_0", 300, 300, Point_Ref{"BF1 - Lv40", 1}, 10));
}

TEST(FarmPointQueries, DeleteShiftsLaterPointsAndKeepsEmptyLevel) {
    ordered_json store{{"BF1 - Lv40", {pt("BF1_0_0", 100, 100), pt("BF1_0_0", 200, 200), pt("BF1_0_0", 300, 300)}},
                       {"BF1 - Lv45", {pt("BF1_0_0", 600, 600)}}};
    Farm_Point_Store s(store);
    EXPECT_TRUE(s.delete_nearest("BF1_0_0", 112, 100));  // 12 px: inside the pick radius 15
    EXPECT_EQ(store["BF1 - Lv40"], ordered_json::array({pt("BF1_0_0", 200, 200), pt("BF1_0_0", 300, 300)}));
    EXPECT_TRUE(s.delete_nearest("BF1_0_0", 600, 600));
    ASSERT_TRUE(store.contains("BF1 - Lv45"));
    EXPECT_TRUE(store["BF1 - Lv45"].empty());
}

TEST(FarmPointPlacement, AddRulesAtTheirBoundaries) {
    struct Case {
        const char* map;
        const char* level;
        int x, y;
        Placement want;
    } cases[] = {
        {"BF1_0_0", "BF1 - Lv40", 35, 95, Placement::ok},
        {"BF1_0_0", "BF1 - Lv40", 1225, 710, Placement::ok},
        {"BF1_0_0", "BF1 - Lv40", 34, 300, Placement::out_of_range},
        {"BF1_0_0", "BF1 - Lv40", 1226, 300, Placement::out_of_range},
        {"BF1_0_0", "BF1 - Lv40", 300, 94, Placement::out_of_range},
        {"BF1_0_0", "BF1 - Lv40", 300, 711, Placement::out_of_range},
        {"BF1_0_0", "BF1 - Lv40", 565, 700, Placement::ok},
        {"BF1_0_0", "BF1 - Lv40", 715, 700, Placement::ok},
        {"BF1_0_0", "BF1 - Lv40", 600, 630, Placement::ok},
        {"BF1_0_0", "BF1 - Lv40", 566, 631, Placement::world_button},
        {"BF1_0_0", "BF1 - Lv40", 714, 700, Placement::world_button},
        {"BF2_0", "BF1 - Lv40", 300, 300, Placement::map_prefix},
        {"BF1_0_0_private", "BF1 - Lv40", 300, 300, Placement::ok},
        {"EPIC_HS_90_0", "EPIC_HS_90 - Lv90", 300, 150, Placement::broadcast_band},
        {"EPIC_HS_90_0", "EPIC_HS_90 - Lv90", 300, 225, Placement::broadcast_band},
        {"EPIC_HS_90_0", "EPIC_HS_90 - Lv90", 300, 149, Placement::ok},
        {"EPIC_HS_90_0", "EPIC_HS_90 - Lv90", 300, 226, Placement::ok},
        {"BF1_0_0", "BF1 - Lv40", 300, 150, Placement::ok},  // the band is for dungeons only
        {"BF2_0", "BF1 - Lv40", 34, 300, Placement::out_of_range},  // range is tested first
    };
    for (const auto& c : cases) {
        ordered_json store = ordered_json::object();
        Farm_Point_Store s(store);
        EXPECT_EQ(s.add(c.map, c.level, c.x, c.y), c.want) << c.map << " " << c.x << "," << c.y;
        EXPECT_EQ(s.count(c.level), c.want == Placement::ok ? 1 : 0);
    }
}

TEST(FarmPointPlacement, ThirtyPointsPerLevelOverAllItsMaps) {
    ordered_json store = ordered_json::object();
    Farm_Point_Store s(store);
    for (int i = 0; i < 30; ++i) {
        const char* map = i % 2 ? "BF1_0_0" : "BF1_1";
        ASSERT_EQ(s.add(map, "BF1 - Lv40", 40 + 20 * (i / 2), 300), Placement::ok) << i;
    }
    EXPECT_EQ(s.add("BF1_0_1", "BF1 - Lv40", 600, 500), Placement::level_full);
    EXPECT_EQ(s.count("BF1 - Lv40"), 30);
    EXPECT_EQ(s.add("BF1_0_1", "BF1 - Lv45", 600, 500), Placement::ok);
}

TEST(FarmPointPlacement, SpacingRefusalLeavesTheNewLevelEmptyAndAppendsInOrder) {
    ordered_json store{{"BF1 - Lv40", {pt("BF1_0_0", 300, 300)}}};
    Farm_Point_Store s(store);
    EXPECT_EQ(s.add("BF1_0_0", "BF1 - Lv45", 306, 307), Placement::too_close);
    ASSERT_TRUE(store.contains("BF1 - Lv45"));
    EXPECT_TRUE(store["BF1 - Lv45"].empty());
    EXPECT_EQ(s.add("BF1_0_0", "BF1 - Lv45", 306, 308), Placement::ok);  // exactly 10 away
    EXPECT_EQ(s.add("BF1_0_0", "BF1 - Lv40", 500, 500), Placement::ok);
    EXPECT_EQ(store["BF1 - Lv40"][1], pt("BF1_0_0", 500, 500));
}

TEST(FarmPointDrag, RulesAtEachStepAndDropReplacesInPlace) {
    ordered_json store{{"BF1 - Lv40", {pt("BF1_0_0", 300, 300), pt("BF1_0_0", 400, 300)}},
                       {"BF1 - Lv45", {pt("BF1_0_0", 600, 300)}}};
    Farm_Point_Store s(store);
    const Point_Ref drag{"BF1 - Lv40", 0};
    EXPECT_EQ(s.check_drag("BF1_0_0", drag, 305, 300), Placement::ok);  // beside its own place
    EXPECT_EQ(s.check_drag("BF1_0_0", drag, 600, 640), Placement::world_button);
    EXPECT_EQ(s.check_drag("BF1_0_0", drag, 20, 300), Placement::out_of_range);
    EXPECT_EQ(s.check_drag("BF1_0_0", drag, 595, 300), Placement::too_close);  // another level's point
    EXPECT_EQ(s.drop("BF1_0_0", drag, 350, 350), Placement::ok);
    EXPECT_EQ(store["BF1 - Lv40"], ordered_json::array({pt("BF1_0_0", 350, 350), pt("BF1_0_0", 400, 300)}));
    ordered_json epic{{"EPIC_HS_90 - Lv90", {pt("EPIC_HS_90_0", 300, 300)}}};
    EXPECT_EQ(Farm_Point_Store(epic).check_drag("EPIC_HS_90_0", {"EPIC_HS_90 - Lv90", 0}, 300, 200),
              Placement::broadcast_band);
}

// A drag that began before a change of map, server or store must not write.
TEST(FarmPointDrag, StaleDragIsRefusedWithoutWriting) {
    ordered_json store{{"BF1 - Lv40", {pt("BF1_0_0", 300, 300)}}};
    Farm_Point_Store s(store);
    const ordered_json before = store;
    struct Case {
        const char* map;
        Point_Ref ref;
    } cases[] = {
        {"BF1_0_1", {"BF1 - Lv40", 0}},          // map changed
        {"BF1_0_0_private", {"BF1 - Lv40", 0}},  // server type changed
        {"BF1_0_0", {"BF1 - Lv40", 1}},          // index past the end (point deleted meanwhile)
        {"BF1_0_0", {"BF1 - Lv40", -1}},
        {"BF1_0_0", {"BF2 - Lv64", 0}},          // level not in this store
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.check_drag(c.map, c.ref, 500, 500), Placement::stale_drag) << c.map;
        EXPECT_EQ(s.drop(c.map, c.ref, 500, 500), Placement::stale_drag) << c.map;
        EXPECT_EQ(store, before);
    }
}

TEST(FarmPointStore, DrawListAndCounts) {
    ordered_json store{{"BF1 - Lv40", {pt("BF1_0_0", 100, 100), pt("BF1_1", 200, 200)}},
                       {"EPIC_HS_90 - Lv90", {pt("EPIC_HS_90_0", 300, 300)}}};
    Farm_Point_Store s(store);
    const auto on = s.points_on("BF1_0_0");
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].short_label, "Lv40");
    EXPECT_EQ(s.points_on("EPIC_HS_90_0").at(0).short_label, "Lv90");
    EXPECT_EQ(s.count("BF1 - Lv40"), 2);
    EXPECT_EQ(s.count("BF1 - Lv45"), 0);
    EXPECT_EQ(level_map_prefix("EPIC_HS_90 - Lv90"), "EPIC_HS_90");
    EXPECT_EQ(stored_map_name("BF1_0_0", 1), "BF1_0_0_private");
    EXPECT_STREQ(store_key(0), "bf_map_points");
    EXPECT_STREQ(store_key(1), "bf_map_points_private");
}

}  // namespace
