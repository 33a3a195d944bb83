// Base shop trip, the walk and purchase, the shelter restock and the loot
// dismantling, on scripted detection records and the virtual clock.
#include "supplies_fixture.h"

using namespace supplies_test;

namespace {

class TripsTest : public SuppliesTest {
protected:
    std::vector<Point> purchase_clicks() {
        std::vector<Point> v{pt("purchase_all")};
        for (int i = 0; i < 6; ++i) v.push_back(pt("purchase"));
        v.push_back(pt("menu"));
        return v;
    }
};

const std::vector<Box> kArrivedAtShop = {{"sundries", 700, 300}};

}  // namespace

// ---------------------------------------------------------------------------
// Base shop trip
// ---------------------------------------------------------------------------

TEST_F(TripsTest, BaseTripFindsEntryWalksBuysAndHandsOver) {
    ctrl().sundries_failed_num = 1;
    // Search: a dialog with both buttons (only confirm is clicked); the list
    // entry is the first sundries left of x 210 in the same frame.
    push({{"confirm", 500, 400}, {"cancel", 600, 400}, {"gaming_tag", 50, 50}, {"sundries", 210, 200},
          {"sundries", 100, 220}});
    // Walk: still in the list; a loading screen; a pop-up; then arrived.
    push({{"gaming_tag", 50, 50}, {"sundries", 100, 220}});
    push({});
    push({{"confirm", 500, 400}});
    push(kArrivedAtShop);
    // After the purchase the game view is back.
    push({{"gaming_tag", 50, 50}});

    ctrl().in_base_buy_water(dd({}));

    std::vector<Point> want{{500, 400}, {100, 220}};
    for (const Point& p : purchase_clicks()) want.push_back(p);
    EXPECT_EQ(clicks(), want);
    EXPECT_EQ(drags(), 0);
    EXPECT_EQ(ctrl().state, "from_base_to_bf");
    EXPECT_EQ(ctrl().sundries_failed_num, 0);
    EXPECT_EQ(labels(), (std::vector<std::string>{"In the base, going to buy consumables", "Walking to the sundries",
                                                  "Arrived at the sundries", "Consumables have been purchased."}));
    ASSERT_EQ(entries.size(), 3u);
    for (const Entry& e : entries) {
        EXPECT_TRUE(e.has_img);
        EXPECT_FALSE(e.telegram);
    }
    EXPECT_EQ(entries[2].text, "bob Consumables have been purchased.");
}

TEST_F(TripsTest, ArrivalAndPurchaseFollowTheShopScreen) {
    struct Case {
        const char* what;
        std::vector<Box> walk;   // the frame of the first arrival check
        bool arrives_at_once;
        std::vector<Box> after;  // the frame after the purchase and the menu click
        bool confirmed;
    };
    const std::vector<Case> cases = {
        {"shop panel with its own cancel; menu opened over the game", {{"cancel", 900, 650}, {"sundries", 700, 300}},
         true, {{"gaming_tag", 50, 50}, {"bf_icon", 1000, 300}}, true},
        {"shop panel alone; the opened menu hides the game view", {{"cancel", 900, 650}},
         true, {{"bf_icon", 1000, 300}}, true},
        {"a pop-up asking to confirm", {{"confirm", 500, 400}, {"cancel", 600, 400}}, false, {{"gaming_tag", 50, 50}}, true},
        {"a loading screen", {}, false, {{"gaming_tag", 50, 50}}, true},
        {"shop still open after the clicks", {{"sundries", 700, 300}}, true, {{"bf_icon", 1000, 300}, {"cancel", 900, 650}},
         false},
        {"nothing recognised after the clicks", {{"sundries", 700, 300}}, true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frames.clear();
        entries.clear();
        looks = 0;
        h.clear_records();
        h.signals().clear();
        ctrl().state = "go_base";
        push({{"gaming_tag", 50, 50}, {"sundries", 100, 220}});  // the entry in the left list
        push(c.walk);
        if (!c.arrives_at_once) push(kArrivedAtShop);
        push(c.after);
        ctrl().in_base_buy_water(dd({}));
        EXPECT_EQ(looks, c.arrives_at_once ? 3 : 4);
        EXPECT_NE(entry_with("bob Arrived at the sundries"), nullptr);
        EXPECT_EQ(entry_with("bob Consumables have been purchased.") != nullptr, c.confirmed);
        EXPECT_EQ(entry_with("bob Could not confirm the purchase, going on to the farming area.") != nullptr,
                  !c.confirmed);
        EXPECT_EQ(ctrl().state, "from_base_to_bf");
    }
}

TEST_F(TripsTest, UncheckedPurchaseIsReportedAsSuchAndDungeonFarmingTravelsOn) {
    h.set_cfg("is_bf_farm", false);
    h.set_cfg("is_EPIC_farm", true);
    h.set_cfg("now_language", "zh-TW");
    push({{"gaming_tag", 50, 50}, {"sundries", 100, 220}});
    push(kArrivedAtShop);
    push({{"cancel", 600, 400}});  // a dialog still open after the clicks
    ctrl().in_base_buy_water(dd({}));
    EXPECT_EQ(ctrl().state, "from_base_to_EPIC");
    EXPECT_EQ(entry_with("bob 消耗品已購買完畢"), nullptr);
    const Entry* e = entry_with("bob 無法確認消耗品已購買, 繼續前往掛機地點");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->telegram);
}

TEST_F(TripsTest, BaseTripDragsTheListAndStopsAfterSixtyAttempts) {
    // An entry left of 210 without the game view is not clickable.
    push({{"sundries", 100, 220}}, 60);
    EXPECT_THROW(ctrl().in_base_buy_water(dd({})), BreakLoopException);
    EXPECT_EQ(looks, 60);
    EXPECT_EQ(drags(), 60);
    for (const InputEvent& e : h.events())
        if (e.kind == InputEvent::Kind::Drag) {
            EXPECT_EQ(e.from.x - ctrl().x1, 120);
            EXPECT_EQ(e.from.y - ctrl().y1, 77);
            EXPECT_EQ(e.to.y - ctrl().y1, 295);
        }
    EXPECT_TRUE(clicks().empty());
    EXPECT_EQ(stops(), (std::vector<std::string>{"Stop running, unable to detect the sundries icon"}));
    const Entry* e = entry_with("bob Stop running, unable to detect the sundries icon");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->telegram);
}

TEST_F(TripsTest, FailedWalksRetryThroughReturnScrollThenStop) {
    push({{"gaming_tag", 50, 50}, {"sundries", 100, 220}}, 90);
    for (int n = 1; n <= 2; ++n) {
        h.clock().advance(1000.0);
        const double before = h.clock().now();
        ctrl().state = "go_base";
        EXPECT_THROW(ctrl().go_to_sundries_buy_water(dd({}), "Base"), ContinueLoopException);
        EXPECT_EQ(ctrl().sundries_failed_num, n);
        EXPECT_EQ(ctrl().state, "go_base");
        EXPECT_GE(ctrl().bf_farm_search_zuve_timeout, before + 90.0);
        EXPECT_EQ(labels().back(), "Unable to reach the sundries, trying again.");
    }
    EXPECT_EQ(keys(), (std::vector<int>{kReturnScroll, kReturnScroll}));
    EXPECT_EQ(looks, 180);

    EXPECT_THROW(ctrl().go_to_sundries_buy_water(dd({}), "Base"), BreakLoopException);
    EXPECT_EQ(stops(), (std::vector<std::string>{"Stop running, Unable to reach the sundries"}));
    const Entry* e = entry_with("bob Unable to reach the sundries, stop running");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->telegram);
    EXPECT_EQ(keys().size(), 2u);
}

TEST_F(TripsTest, PurchaseClicksAndWaits) {
    double t0 = h.clock().now();
    ctrl().mouse_click_left({1, 1});
    const double per_click = h.clock().now() - t0;
    h.clear_records();

    push(kArrivedAtShop);
    t0 = h.clock().now();
    ctrl().go_to_sundries_buy_water(dd({}), "Base");
    EXPECT_EQ(clicks(), purchase_clicks());
    EXPECT_EQ(looks, 1);
    // 1.0 before the look; 1.0 + 1.0 + 1.0 + 1.5 + 1.0 around the clicks.
    EXPECT_NEAR(h.clock().now() - t0, 1.0 + 5.5 + 8 * per_click, 1e-4);
}

// ---------------------------------------------------------------------------
// Shelter restock
// ---------------------------------------------------------------------------

TEST_F(TripsTest, ShelterWaitsForACleanShopViewThenBuys) {
    for (const auto& boxes : std::vector<std::vector<Box>>{{{"gaming_tag", 1, 1}},
                                                           {{"sundries", 700, 300}},
                                                           {{"sundries", 700, 300}, {"gaming_tag", 1, 1}, {"cancel", 5, 5}}}) {
        ctrl().state = "go_shelter";
        ctrl().in_shelter_buy_water(dd(boxes));
        EXPECT_EQ(ctrl().state, "go_shelter");
        EXPECT_EQ(labels().back(), "Wating for sundries icon");
    }
    EXPECT_TRUE(clicks().empty());
    EXPECT_EQ(looks, 0);

    const double watchdog = ctrl().bf_farm_search_zuve_timeout;
    ctrl().bf_farm_state = "walking";
    push(kArrivedAtShop);
    ctrl().in_shelter_buy_water(dd({{"sundries", 100, 220}, {"gaming_tag", 1, 1}}));
    EXPECT_EQ(ctrl().state, "normal");
    EXPECT_EQ(ctrl().bf_farm_state, "init");
    EXPECT_FALSE(ctrl().enter_bf_from_base);
    EXPECT_EQ(ctrl().bf_farm_search_zuve_timeout, watchdog);
    EXPECT_EQ(clicks(), purchase_clicks());
    EXPECT_EQ(labels().back(), "Consumables have been purchased. Preparing to go to the BF farming location.");
}

TEST_F(TripsTest, ShelterWaitIsBounded) {
    h.set_cfg("is_bf_farm", false);
    h.set_cfg("is_EPIC_farm", true);
    const DataDict waiting = dd({{"gaming_tag", 1, 1}});
    ctrl().in_shelter_buy_water(waiting);
    h.clock().advance(500.0);  // a long gap: an earlier wait, not this one
    const double start = h.clock().now();
    int calls = 0;
    try {
        for (; calls < 1000; ++calls) ctrl().in_shelter_buy_water(waiting);
        FAIL() << "the wait never ended";
    } catch (const BreakLoopException&) {
    }
    EXPECT_GT(h.clock().now() - start, 600.0);
    EXPECT_LT(h.clock().now() - start, 603.0);
    ASSERT_EQ(stops().size(), 1u);
    const Entry* e = entry_with("bob " + stops()[0]);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->telegram);
}

// ---------------------------------------------------------------------------
// Loot dismantling
// ---------------------------------------------------------------------------

TEST_F(TripsTest, DismantleOnlyWhenDueAtTheFarmingPointOnAGameFrame) {
    ctrl().dismantle_timeout = 1800.0;
    struct Case { double elapsed; const char* farm_state; std::vector<Box> frame; bool due; };
    for (const Case& c : std::vector<Case>{
             {1800.0, "arrival", {{"gaming_tag", 1, 1}}, true},
             {1799.9, "arrival", {{"gaming_tag", 1, 1}}, false},
             {9999.0, "walking", {{"gaming_tag", 1, 1}}, false},
             {9999.0, "arrival", {{"confirm", 1, 1}}, false},  // loading screen / other view
             {1800.0, "arrival", {{"lock", 1, 1}}, true},
         }) {
        h.clear_records();
        looks = 0;
        ctrl().bf_farm_state = c.farm_state;
        ctrl().dismantle_time = h.clock().now() - c.elapsed;
        ctrl().auto_dismantle(dd(c.frame));
        EXPECT_EQ(looks > 0, c.due) << c.elapsed << " " << c.farm_state;
    }
}

TEST_F(TripsTest, DismantleSequenceFromTheGameView) {
    for (int ir : {0, 1}) {
        h.clear_records();
        entries.clear();
        h.set_cfg("dismantle_IR", ir);
        ctrl().bf_farm_state = "arrival";
        ctrl().dismantle_time = 0.0;
        push({{"dismantle", 900, 100}});
        ctrl().auto_dismantle(dd({{"gaming_tag", 1, 1}}));
        std::vector<Point> want{{900, 100}, pt("dismantle_common")};
        if (ir == 1) want.push_back(pt("dismantle_uncommon"));
        for (const char* s : {"dismantle_collect", "dismantle_OK", "dismantle_Cancel"}) want.push_back(pt(s));
        EXPECT_EQ(clicks(), want);
        EXPECT_EQ(keys(), (std::vector<int>{kBag, kBag}));
        EXPECT_EQ(ctrl().dismantle_time, h.clock().now());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].text, "bob Equipment has been automatically dismantled.");
        EXPECT_FALSE(entries[0].has_img);
        EXPECT_FALSE(entries[0].telegram);
    }
}

TEST_F(TripsTest, DismantleFromPowerSavingReturnsToIt) {
    ctrl().bf_farm_state = "arrival";
    push({{"gaming_tag", 1, 1}});
    push({{"dismantle", 900, 100}});
    ctrl().auto_dismantle(dd({{"lock", 1, 1}}));
    EXPECT_EQ(keys(), (std::vector<int>{kSleep, kBag, kBag, kSleep}));
    EXPECT_EQ(clicks().size(), 5u);

    // Power-saving left but no game view after it: stop there, timer kept.
    h.clear_records();
    const double last = ctrl().dismantle_time = 0.0;
    push({});
    ctrl().auto_dismantle(dd({{"lock", 1, 1}}));
    EXPECT_EQ(keys(), (std::vector<int>{kSleep}));
    // No dismantle button after opening the bag: retried later.
    h.clear_records();
    push({});
    ctrl().auto_dismantle(dd({{"gaming_tag", 1, 1}}));
    EXPECT_EQ(keys(), (std::vector<int>{kBag}));
    EXPECT_TRUE(clicks().empty());
    EXPECT_EQ(ctrl().dismantle_time, last);
}

TEST_F(TripsTest, GameLoopDispatchReachesTheTrips) {
    ctrl().state = "go_shelter";
    DataDict waiting = dd({{"gaming_tag", 1, 1}});
    ctrl().dispatch_routines(waiting);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Wating for sundries icon"}));

    ctrl().state = "from_base_to_EPIC";
    ctrl().EPIC_MAP = "EPIC_TS_86";
    push({{"bf_icon", 300, 300}}, 5);
    DataDict none = dd({});
    EXPECT_THROW(ctrl().dispatch_routines(none), BreakLoopException);
    EXPECT_EQ(stops(), (std::vector<std::string>{"Cannot click Dungeon"}));
}
