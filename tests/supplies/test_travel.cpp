// Travel from base: battlefield (menu icon, pilot, direct entry, queue up to
// 7200 s) and each dungeon level (clicks, arrival markers).
#include <cmath>

#include "supplies_fixture.h"

using namespace supplies_test;

namespace {

const std::vector<Box> kMenuOpen = {{"bf_icon", 900, 300}};
const std::vector<Box> kPilot = {{"enter_to_bf_2", 420, 320}};
const Point kMenuIconPoint{900, 300};

class TravelTest : public SuppliesTest {
protected:
    void SetUp() override {
        SuppliesTest::SetUp();
        ctrl().BF_MAP = "BF2";
        ctrl().BF_OBJECT_NAME = "bf_2";
        ctrl().ENTER_TO_BF_NAME = "enter_to_bf_2";
        ctrl().enter_bf_from_base = false;
        ctrl().bf_farm_state = "walking";
        ctrl().state = "from_base_to_bf";
    }
    // Menu found, pilot in two frames, clicked.
    void reach_pilot() {
        push(kMenuOpen);
        push(kPilot, 2);
    }
    void expect_arrived() {
        EXPECT_EQ(ctrl().state, "normal");
        EXPECT_EQ(ctrl().bf_farm_state, "init");
        EXPECT_TRUE(ctrl().enter_bf_from_base);
        EXPECT_EQ(ctrl().bf_farm_search_zuve_timeout, h.clock().now());
    }
};

}  // namespace

TEST_F(TravelTest, BattlefieldDirectEntry) {
    ctrl().reach_bf_pilot_num = 1;
    push({{"bf_icon", 640, 300}});  // exactly half the width: not the icon
    push({{"bf_icon", 300, 300}, {"bf_icon", 900, 300}});
    // The pilot in detections 1 and 4, 5 (not 1 and 3 alone).
    push(kPilot);
    push({});
    push({});
    push({{"enter_to_bf_2", 400, 300}});
    push(kPilot);
    push({{"gaming_tag", 1, 1}, {"sundries", 100, 200}});
    ctrl().from_base_to_somewhere("BF2");

    EXPECT_EQ(clicks(), (std::vector<Point>{pt("menu"), pt("menu"), kMenuIconPoint, {420, 320}}));
    EXPECT_EQ(ctrl().reach_bf_pilot_num, 0);
    expect_arrived();
    const Entry* e = entry_with("Successfully entered BF, no need queue");
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->has_img);
    EXPECT_FALSE(e->telegram);
}

TEST_F(TravelTest, NeitherViewNorConfirmStillArrivesAndPrivateServerClicks) {
    h.set_cfg("server_type", 1);
    reach_pilot();
    const double t0 = h.clock().now();
    ctrl().from_base_to_somewhere("BF2");
    EXPECT_EQ(clicks(), (std::vector<Point>{pt("menu"), kMenuIconPoint, {712, 472}, {420, 320}}));
    EXPECT_GE(h.clock().now() - t0, 20.0);  // two entry checks after 10 s each
    expect_arrived();
}

TEST_F(TravelTest, PilotMissedRetriesTwiceThenStops) {
    for (int n = 1; n <= 2; ++n) {
        push(kMenuOpen);
        const double t0 = h.clock().now();
        EXPECT_THROW(ctrl().from_base_to_somewhere("BF2"), ContinueLoopException);
        EXPECT_EQ(ctrl().reach_bf_pilot_num, n);
        EXPECT_EQ(ctrl().state, "from_base_to_bf");
        EXPECT_GE(h.clock().now() - ctrl().bf_farm_search_zuve_timeout, 8.0);
        EXPECT_GT(ctrl().bf_farm_search_zuve_timeout, t0);
        EXPECT_EQ(labels().back(), "Unable to reach the BF pilot, trying again.");
    }
    EXPECT_EQ(keys(), (std::vector<int>{kReturnScroll, kReturnScroll}));
    push(kMenuOpen);
    EXPECT_THROW(ctrl().from_base_to_somewhere("BF2"), BreakLoopException);
    EXPECT_EQ(stops(), (std::vector<std::string>{"Stop running, Unable to reach the BF pilot"}));
    const Entry* e = entry_with("bob Unable to reach the BF pilot, stop running");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->telegram);
}

TEST_F(TravelTest, MenuIconMissingStopsEitherTravel) {
    struct Case { const char* target; const char* stop; const char* entry; };
    for (const Case& c : std::vector<Case>{
             {"BF2", "Cannot click BF in menu, stop running", "bob Cannot click BF in menu, stop running"},
             {"EPIC_TS_86", "Cannot click Dungeon", "bob Cannot click Dungeon, stop running"}}) {
        h.clear_records();
        h.signals().clear();
        push({{"bf_icon", 300, 300}}, 5);
        EXPECT_THROW(ctrl().from_base_to_somewhere(c.target), BreakLoopException);
        EXPECT_EQ(clicks(), std::vector<Point>(5, pt("menu")));
        EXPECT_EQ(stops(), (std::vector<std::string>{c.stop}));
        const Entry* e = entry_with(c.entry);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->telegram);
    }
    h.clear_records();
    looks = 0;
    ctrl().from_base_to_somewhere("BF9");
    ctrl().from_base_to_somewhere("EPIC_XX_1");
    EXPECT_EQ(looks, 0);
    EXPECT_TRUE(h.events().empty());
}

TEST_F(TravelTest, QueueHandlesEachScreenUntilTheBattlefieldTitle) {
    reach_pilot();
    push({{"confirm", 640, 400}});  // entry check: full
    push({{"confirm", 640, 410}});  // one more confirm before the queue
    push({});                       // confirms gone: the queue starts
    push({{"enter_to_bf_2", 1, 1}, {"confirm", 2, 2}});   // pilot wins: Esc
    push({{"confirm", 650, 420}, {"gaming_tag", 1, 1}});  // confirm wins over the view
    push({{"gaming_tag", 1, 1}, {"map", 1, 1}});          // view wins over the map: map key
    push({{"map", 1, 1}, {"close_target", 1000, 100}, {"close_left", 800, 200}});
    push({{"map", 1, 1}});                                // no title: Esc, jump
    push({{"map", 1, 1}});
    push({{"map", 1, 1}, {"bf_2", 1100, 60}});            // the title: in the battlefield
    push({{"enter_to_bf_2", 1, 1}});                      // after Esc: pilot window again
    ctrl().from_base_to_somewhere("BF2");

    EXPECT_EQ(clicks(), (std::vector<Point>{pt("menu"), kMenuIconPoint, {420, 320}, {640, 400}, {640, 410},
                                            {650, 420}, {1000, 100}, {800, 200}, pt("menu")}));
    EXPECT_EQ(keys(), (std::vector<int>{kEsc, kMap, kEsc, kJump, kEsc}));
    const Entry* e = entry_with("bob Successfully queued to enter BF");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->has_img);
    EXPECT_FALSE(e->telegram);  // a short queue
    EXPECT_NE(entry_with("BF is full, waiting to enter"), nullptr);
    expect_arrived();
}

TEST_F(TravelTest, QueueLongerThanTenMinutesIsReportedAndTwoHoursStop) {
    for (double wait : {600.0, 600.1, 7200.0}) {
        h.clear_records();
        h.signals().clear();
        entries.clear();
        frames.clear();
        reach_pilot();
        push({{"confirm", 640, 400}});
        push({});
        // The queue shows nothing until `wait` has passed, then the title.
        double queue_start = -1.0;
        bool title_shown = false;
        ctrl().supplies_infer = [&] {
            if (!frames.empty()) {
                DataDict d = frames.front();
                frames.pop_front();
                if (frames.empty()) {
                    // The confirms are gone: the queue starts on a whole second.
                    h.clock().set_now(std::floor(h.clock().now()));
                    queue_start = h.clock().now();
                }
                return d;
            }
            if (title_shown || h.clock().now() - queue_start >= wait) {
                if (!title_shown) h.clock().set_now(queue_start + wait);
                title_shown = true;
                return dd({{"map", 1, 1}, {"bf_2", 1, 1}});
            }
            return dd({{"map", 1, 1}});
        };
        if (wait == 7200.0) {
            ctrl().supplies_infer = [&, inner = ctrl().supplies_infer] {
                DataDict d = inner();
                return d.has("bf_2") ? dd({}) : d;  // never shows the title
            };
            EXPECT_THROW(ctrl().from_base_to_somewhere("BF2"), BreakLoopException);
            const double queued = h.clock().now() - queue_start;
            EXPECT_GT(queued, 7200.0);
            EXPECT_LT(queued, 7200.0 + 10.0);
            const std::string text = "Stop running, queued to enter BF for more than 120 minutes without response";
            EXPECT_EQ(stops(), (std::vector<std::string>{text}));
            const Entry* e = entry_with(text);
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->telegram);
            EXPECT_FALSE(e->has_img);
            continue;
        }
        // Esc and a settle pause follow the title; land those on the boundary too.
        h.clock().set_on_sleep([&](double) {
            if (title_shown) h.clock().set_now(queue_start + wait);
        });
        ctrl().from_base_to_somewhere("BF2");
        h.clock().set_on_sleep(nullptr);
        const Entry* e = entry_with("bob Successfully queued to enter BF");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->telegram, wait > 600.0) << wait;
    }
}

// A slow server shows the queue's dialog for minutes: the trip waits it
// out; one that never goes away stops the run after 300 s.
class QueueConfirm : public TravelTest, public ::testing::WithParamInterface<int> {};

TEST_P(QueueConfirm, IsBoundedByTimeNotClicks) {
    const int dialogs = GetParam();  // frames with the dialog after the first click
    const bool stops_expected = dialogs > 300;
    reach_pilot();
    push({{"confirm", 640, 400}}, 1 + dialogs);
    push({});                  // the dialogs are gone
    push({{"map", 1, 1}});
    push({{"map", 1, 1}, {"bf_2", 1100, 60}});  // and the queue ends at once
    bool stopped = false;
    try {
        ctrl().from_base_to_somewhere("BF2");
    } catch (const BreakLoopException&) {
        stopped = true;
    }
    EXPECT_EQ(stopped, stops_expected);
    int confirm_clicks = 0;
    for (const Point& p : clicks())
        if (p == Point{640, 400}) ++confirm_clicks;
    if (stops_expected) {
        EXPECT_GT(confirm_clicks, 150);  // one every second or so, for 300 s
        EXPECT_LT(confirm_clicks, 302);
        EXPECT_EQ(stops(), (std::vector<std::string>{"Stop running, the BF queue confirmation keeps showing"}));
        const Entry* e = entry_with("bob Stop running, the BF queue confirmation keeps showing");
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->telegram);
    } else {
        EXPECT_EQ(confirm_clicks, 1 + dialogs);
        EXPECT_EQ(stops(), std::vector<std::string>{});
        expect_arrived();
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, QueueConfirm, ::testing::Values(15, 120, 400));

// ---------------------------------------------------------------------------
// Dungeon travel
// ---------------------------------------------------------------------------

TEST_F(TravelTest, EachDungeonLevelClicksItsRowsAndChecksTheMap) {
    const Point epic = pt("epic_pos_in_dungeon"), second = pt("second_pos_in_epic");
    struct Case { const char* level; int server; std::vector<Point> rows; };
    const std::vector<Case> cases = {
        {"EPIC_HS_90", 0, {pt("special_pos_in_dungeon"), {142, 484}, {1120, 140}}},
        {"EPIC_HS_90", 1, {epic, {1120, 140}}},
        {"EPIC_HS_90", 2, {{1120, 140}}},
        {"EPIC_HS_118", 0, {epic, {1120, 140}}},
        {"EPIC_TS_86", 0, {epic, second, {1120, 140}}},
        {"EPIC_TS_97", 0, {epic, second, {1120, 195}, {1120, 195}}},
        {"EPIC_TS_110", 0, {epic, second, {1120, 250}, {1120, 250}}},
        {"EPIC_TS_126", 0, {epic, second, {1120, 300}, {1120, 300}}},
    };
    for (const Case& c : cases) {
        h.clear_records();
        entries.clear();
        ctrl().state = "from_base_to_EPIC";
        h.set_cfg("server_type", c.server);
        push(kMenuOpen);
        const bool hs90 = std::string(c.level) == "EPIC_HS_90";
        push(hs90 ? std::vector<Box>{{"gray", 1000, 100}, {"gray", 1010, 100}, {"red", 1100, 100}, {"red", 900, 100}}
                  : std::vector<Box>{{"gray_circle", 1000, 100}, {"red", 1100, 100}});
        ctrl().from_base_to_somewhere(c.level);

        std::vector<Point> want{pt("menu"), pt("menu_dungeon")};
        for (const Point& p : c.rows) want.push_back(p);
        want.push_back({715, 450});
        EXPECT_EQ(clicks(), want) << c.level << " server " << c.server;
        EXPECT_EQ(keys(), (std::vector<int>{kMap, kEsc})) << c.level;
        expect_arrived();
        const Entry* e = entry_with("bob Successfully enter the dungeon");
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->telegram);
    }
}

TEST_F(TravelTest, DungeonArrivalMarkersAndFailureReachesTelegram) {
    struct Case { const char* level; std::vector<Box> map; };
    for (const Case& c : std::vector<Case>{
             // only markers right of x 970 count
             {"EPIC_HS_90", {{"gray", 970, 100}, {"gray", 1000, 100}, {"red", 1100, 100}}},
             {"EPIC_TS_86", {{"gray", 1000, 100}, {"red", 1100, 100}, {"red", 1110, 100}}},
             {"EPIC_TS_86", {{"gray", 1000, 100}}},
         }) {
        h.signals().clear();
        entries.clear();
        ctrl().state = "from_base_to_EPIC";
        push(kMenuOpen);
        push(c.map);
        EXPECT_THROW(ctrl().from_base_to_somewhere(c.level), BreakLoopException);
        EXPECT_EQ(stops(), (std::vector<std::string>{"Stop running, failed to enter the dungeon"}));
        const Entry* e = entry_with("bob Failed to enter the dungeon");
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->has_img);
        EXPECT_TRUE(e->telegram);
        EXPECT_EQ(ctrl().state, "from_base_to_EPIC");
    }
    // The longer loading wait adds exactly 10 s.
    std::vector<double> took;
    for (bool extend : {false, true}) {
        h.set_cfg("is_extend_loading_time", extend);
        push(kMenuOpen);
        push({{"gray", 1000, 100}, {"red", 1100, 100}});
        const double t0 = h.clock().now();
        ctrl().from_base_to_somewhere("EPIC_HS_118");
        EXPECT_EQ(ctrl().state, "normal");
        took.push_back(h.clock().now() - t0);
    }
    EXPECT_GE(took[0], 0.8 + 2.0 + 1.0 + 1.0 + 10.0 + 3.0);
    EXPECT_NEAR(took[1] - took[0], 10.0, 1e-4);
}
