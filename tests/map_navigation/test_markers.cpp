// Waypoint-marker identification, map view search, marker centring and
// boss-point targeting on scripted marker sets.
#include <gtest/gtest.h>

#include <memory>

#include <opencv2/core.hpp>

#include "game_ctrl/map_navigation.h"
#include "nav_fakes.h"
#include "template_class/loop_exceptions.h"

using namespace map_navigation;
using Strings = std::vector<std::string>;

namespace {

// One frame's detections: class name and box centre, in detection order.
struct Frame {
    ObjIndexDict index{{"blue_wind", {}}, {"red", {}}, {"me", {}}};
    std::vector<Point> centers;
    std::vector<int> x1, y1;
    int add(const std::string& cls, Point c) {
        const int i = static_cast<int>(centers.size());
        index[cls].push_back(i);
        centers.push_back(c);
        x1.push_back(c.first - 10);
        y1.push_back(c.second - 10);
        return i;
    }
    std::vector<Point> reds() const {
        std::vector<Point> out;
        for (int i : index.at("red")) out.push_back(centers[static_cast<std::size_t>(i)]);
        return out;
    }
};

// Red markers placed around `c` along the reference pattern of marker `id`.
void add_constellation(Frame& f, const MapNavigator& nav, Point c, int id) {
    for (const auto& [a, l] : nav.blue_wind_vector_list[static_cast<std::size_t>(id)])
        f.add("red", calculate_new_point_by_vector(c, a, l));
}

}  // namespace

TEST(MarkerIdentification, IdentifiesMarkersFromTheirConstellations) {
    NavRecorder rec;
    MapNavigator nav(rec.context());
    Frame f;
    add_constellation(f, nav, {300, 360}, 2);
    add_constellation(f, nav, {1000, 360}, 4);
    add_constellation(f, nav, {650, 700}, 6);  // partly off-range; its id is never reported
    const int a = f.add("blue_wind", {300, 360});
    const int b = f.add("blue_wind", {1000, 360});
    f.add("blue_wind", {650, 700});
    const auto got = nav.gen_blue_wind_id_to_index_dict(f.index, f.centers, f.x1, f.y1, f.reds());
    EXPECT_EQ(got, (std::map<int, int>{{2, a}, {4, b}}));
    EXPECT_TRUE(rec.logs.empty());

    Frame no_red;
    no_red.add("blue_wind", {300, 360});
    EXPECT_TRUE(nav.gen_blue_wind_id_to_index_dict(no_red.index, no_red.centers, no_red.x1, no_red.y1, {}).empty());
    Frame no_blue;
    add_constellation(no_blue, nav, {300, 360}, 2);
    EXPECT_TRUE(
        nav.gen_blue_wind_id_to_index_dict(no_blue.index, no_blue.centers, no_blue.x1, no_blue.y1, no_blue.reds())
            .empty());
}

TEST(MarkerIdentification, DebugDrawingOnlyWhenSwitchedOn) {
    NavRecorder rec;
    cv::Mat img(720, 1280, CV_8UC3, cv::Scalar(0, 0, 0));
    MapNavContext ctx = rec.context();
    ctx.img = &img;
    bool debug = false;
    ctx.IS_DEBUG = [&] { return debug; };
    MapNavigator nav(ctx);
    Frame f;
    add_constellation(f, nav, {300, 360}, 2);
    f.add("blue_wind", {300, 360});
    f.add("blue_wind", {1000, 360});  // no neighbours: labelled "No" in debug
    nav.gen_blue_wind_id_to_index_dict(f.index, f.centers, f.x1, f.y1, f.reds());
    EXPECT_EQ(cv::countNonZero(img.reshape(1)), 0);
    debug = true;
    nav.gen_blue_wind_id_to_index_dict(f.index, f.centers, f.x1, f.y1, f.reds());
    EXPECT_GT(cv::countNonZero(img(cv::Rect(250, 250, 120, 120)).clone().reshape(1)), 0);  // lines / id
    EXPECT_GT(cv::countNonZero(img(cv::Rect(980, 280, 120, 80)).clone().reshape(1)), 0);   // "No"
}

TEST(MarkerIdentification, ConflictResolution) {
    MapNavigator nav;
    auto counts = [](int best, int second = -1) {
        std::vector<int> c(9, 0);
        c[static_cast<std::size_t>(best)] = 3;
        if (second >= 0) c[static_cast<std::size_t>(second)] = 2;
        return c;
    };
    auto rates = [](double r) { return std::vector<double>(9, r); };
    // Equal rates on the same best id: the earlier candidate wins and the
    // later one keeps nothing, although its second-best id 4 is free.
    EXPECT_EQ(nav.calculate_valid_blue_wind_id_to_index({counts(3), counts(3, 4)}, {rates(2.0), rates(2.0)}, {7, 9}),
              (std::map<int, int>{{3, 7}}));
    // The lower rate wins whatever the order; ids 6..8 resolve too.
    EXPECT_EQ(nav.calculate_valid_blue_wind_id_to_index({counts(3), counts(3), counts(7)},
                                                        {rates(4.0), rates(1.5), rates(0.1)}, {7, 9, 11}),
              (std::map<int, int>{{3, 9}, {7, 11}}));
    // Equal greatest counts: the lowest id is the best pattern.
    std::vector<int> tie(9, 0);
    tie[5] = 2;
    tie[1] = 2;
    EXPECT_EQ(nav.calculate_valid_blue_wind_id_to_index({tie}, {rates(1.0)}, {4}), (std::map<int, int>{{1, 4}}));
}

TEST(MarkerIdentification, PivotMarks) {
    cv::Mat img(720, 1280, CV_8UC3, cv::Scalar(0, 0, 0));
    MapNavContext ctx;
    ctx.img = &img;
    MapNavigator nav(ctx);
    nav.calculate_pivot_and_center_deg_len({});
    EXPECT_EQ(img.at<cv::Vec3b>(360, 643), cv::Vec3b(0, 255, 255));
    EXPECT_EQ(cv::countNonZero(img(cv::Rect(0, 0, 20, 20)).clone().reshape(1)), 0);
    nav.calculate_pivot_and_center_deg_len({{0, 0}, {3, 5}});  // mean (1.5, 2.5) -> (1, 2)
    EXPECT_EQ(img.at<cv::Vec3b>(5, 1), cv::Vec3b(255, 0, 255));
    EXPECT_EQ(img.at<cv::Vec3b>(2, 4), cv::Vec3b(255, 0, 255));
}

TEST(MapViewSearch, OwnPositionAndDragStart) {
    NavRecorder rec;
    MapNavigator nav(rec.context());
    Frame one;
    one.add("me", {100, 200});
    EXPECT_EQ(nav.find_now_me_center(one.index, one.centers), Point(100, 200));
    Frame none, two;
    two.add("me", {1, 1});
    two.add("me", {2, 2});
    EXPECT_EQ(nav.find_now_me_center(none.index, none.centers), Point(640, 360));
    EXPECT_EQ(nav.find_now_me_center(two.index, two.centers), Point(640, 360));
    EXPECT_EQ(rec.logs, (Strings{"沒偵測到現在位置", "偵測到 多個 現在位置"}));

    rec.logs.clear();
    Frame f;
    f.add("red", {701, 360});  // outside the box
    f.add("red", {700, 400});  // on its corner: taken
    f.add("red", {640, 360});  // nearer, but later
    EXPECT_EQ(nav.find_mouse_drag_start_point_in_bf_map(f.index, f.centers), Point(700, 370));
    EXPECT_EQ(rec.logs, (Strings{"mouse drag beside red"}));
    EXPECT_EQ(nav.find_mouse_drag_start_point_in_bf_map(none.index, none.centers), Point(640, 360));
}

TEST(MapViewSearch, MoveMapDragsByTable) {
    NavRecorder rec;
    MapNavigator nav(rec.context());
    Frame none;
    struct Case { int wanted, nearest; Strings events; };
    const Case cases[] = {
        {5, 0, {"drag right 640,360 600,600", "sleep 0.1"}},
        {1, 0, {"drag up 640,360 350,350", "sleep 0.1", "drag up 640,360 350,350", "sleep 0.1"}},
        {0, 1, {"drag down 640,360 350,350", "sleep 0.1", "drag right_down 640,360 350,350", "sleep 0.1"}},
        {2, 2, {"sleep 0.1"}},
        {6, 0, {"sleep 0.1"}},
        {0, -1, {"sleep 0.1"}},
    };
    for (const auto& c : cases) {
        rec.events.clear();
        nav.move_map_to_find_correct_blue_wind(c.wanted, c.nearest, none.centers, none.index);
        EXPECT_EQ(rec.events, c.events) << c.nearest << "->" << c.wanted;
    }
    Frame red;
    red.add("red", {650, 330});
    rec.events.clear();
    nav.move_map_to_find_correct_blue_wind(2, 3, red.centers, red.index);
    EXPECT_EQ(rec.events, (Strings{"drag left 650,300 600,600", "sleep 0.1"}));
}

TEST(MarkerCentring, DragsTowardCentreByBearing) {
    struct Case { Point marker; std::vector<Point> reds; bool centred; Strings events; };
    const Case cases[] = {
        {{640, 200}, {}, true, {}},  // exactly 160 px
        {{400, 360}, {}, false, {"drag right 640,360 260,260", "sleep 0.2"}},
        {{640, 700}, {}, false, {"drag up 640,360 350,350", "sleep 0.2"}},
        {{1140, 360}, {}, false, {"drag left 640,360 520,520", "sleep 0.2"}},
        {{400, 360}, {{700, 350}, {650, 330}}, false, {"drag right 650,300 260,260", "sleep 0.2"}},
        {{400, 360}, {{640, 365}}, false, {"drag right 640,360 260,260", "sleep 0.2"}},
    };
    for (const auto& c : cases) {
        NavRecorder rec;
        MapNavigator nav(rec.context());
        Frame f;
        for (const Point& r : c.reds) f.add("red", r);
        const int m = f.add("blue_wind", c.marker);
        EXPECT_EQ(nav.check_blue_wind_in_screen_center(0, m, f.centers, f.index), c.centred);
        EXPECT_EQ(rec.events, c.events) << c.marker.first << "," << c.marker.second;
        const bool beside_red = !c.events.empty() && c.events[0].find("650,300") != std::string::npos;
        EXPECT_EQ(rec.logs, beside_red ? Strings{"mouse drag beside red"} : Strings{});
    }
}

// Table: marker 0 records bosses 3, 4, 5 at 100 px right, down and left of
// it; marker 1 records 6 and 7 above and right of it.
class BossTargeting : public ::testing::Test {
protected:
    NavRecorder rec;
    cv::Mat img{720, 1280, CV_8UC3, cv::Scalar(0, 0, 0)};
    cv::Mat img_copy{720, 1280, CV_8UC3, cv::Scalar(1, 2, 3)};
    cv::Mat img_map;
    std::unique_ptr<MapNavigator> nav;
    Frame f;
    std::map<int, int> ids;

    void SetUp() override {
        MapNavContext ctx = rec.context();
        ctx.img = &img;
        ctx.img_copy = &img_copy;
        ctx.img_map = &img_map;
        nav = std::make_unique<MapNavigator>(ctx);
        nav->blue_wind_id_zuve_id_dict[0] = {3, 4, 5};
        nav->blue_wind_id_zuve_id_dict[1] = {6, 7};
        nav->blue_wind_id_zuve_vector_dict[0] = {{90, 100}, {180, 100}, {270, 100}};
        nav->blue_wind_id_zuve_vector_dict[1] = {{0, 100}, {90, 100}};
        nav->max_zuve_id = 7;
        nav->zuve_id_range_list = zuve_id_range_list_for(-1, -1, 7);
    }
    NextZuvePointResult run(Point me) {
        return nav->calculate_nearest_blue_wind_and_next_zuve_point(f.index, me, f.centers, ids);
    }
};

TEST_F(BossTargeting, FirstSearchOverWholeBattlefield) {
    EXPECT_EQ(run({310, 320}).nearest_blue_wind_id, -1);  // nothing identified
    EXPECT_TRUE(rec.logs.empty());

    ids[0] = f.add("blue_wind", {300, 300});
    ids[1] = f.add("blue_wind", {900, 300});
    const auto r = run({310, 320});
    EXPECT_EQ(r.nearest_blue_wind_id, 0);
    EXPECT_EQ(r.zuve_point_list, (std::vector<Point>{{400, 300}, {300, 400}, {200, 300}}));
    ASSERT_TRUE(r.next_zuve_point);
    EXPECT_EQ(*r.next_zuve_point, Point(300, 400));
    EXPECT_EQ(nav->now_zuve_id, 4);
    EXPECT_TRUE(rec.events.empty());  // no centring on a whole-battlefield first search
    EXPECT_EQ(rec.logs, (Strings{"第一次找王 (全區), 最近的 blue_wind id: 0", "第一次找王, 王點: 4"}));
    EXPECT_EQ(img.at<cv::Vec3b>(400, 300), cv::Vec3b(0, 255, 0));

    // Later search whose boss id the nearest marker records: no centring.
    rec.logs.clear();
    nav->now_zuve_id = 5;
    EXPECT_EQ(*run({310, 320}).next_zuve_point, Point(200, 300));
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(rec.logs, (Strings{"下一個 zuve_id: 5 有在最近 blue_wind id: 0 的紀錄向量內"}));

    // No boss point farther than 25 px: no point and the id stays unset.
    nav->now_zuve_id = -1;
    nav->blue_wind_id_zuve_vector_dict[0] = {{90, 10}};
    EXPECT_FALSE(run({300, 300}).next_zuve_point);
    EXPECT_EQ(nav->now_zuve_id, -1);
}

TEST_F(BossTargeting, LaterSearchSwitchesMarkerOrMovesMap) {
    ids[0] = f.add("blue_wind", {300, 300});
    ids[1] = f.add("blue_wind", {900, 300});
    nav->now_zuve_id = 7;  // recorded only under marker 1, which is far from the centre
    EXPECT_THROW(run({310, 320}), ContinueLoopException);
    EXPECT_EQ(rec.events, (Strings{"drag left 640,360 286.8,286.8", "sleep 0.2"}));
    EXPECT_EQ(rec.logs, (Strings{"下一個 zuve_id: 7, 沒有在最近 blue_wind id: 0 的紀錄向量內, 需要換其他的 blue_wind id",
                                 "最近的 blue_wind id 改為: 1"}));

    // Marker 1 near the centre: centred already, its point is used.
    f = Frame{};
    ids.clear();
    ids[0] = f.add("blue_wind", {300, 300});
    ids[1] = f.add("blue_wind", {650, 370});
    rec.events.clear();
    rec.logs.clear();
    const auto r = run({310, 320});
    EXPECT_EQ(r.nearest_blue_wind_id, 1);
    EXPECT_EQ(*r.next_zuve_point, Point(750, 370));
    EXPECT_EQ(rec.logs.back(), "地圖位置校正完成");

    // Recorded nowhere: the map moves toward the stored reference marker.
    nav->now_zuve_id = 9;
    nav->now_nearest_blue_wind_for_all_zuve_area = 5;
    rec.events.clear();
    rec.logs.clear();
    EXPECT_THROW(run({310, 320}), ContinueLoopException);
    EXPECT_EQ(rec.events, (Strings{"drag right 640,360 600,600", "sleep 0.1"}));
    EXPECT_EQ(rec.logs.back(), "在其他的 blue_wind id 找不到下一個王點, 嘗試移動地圖後 continue");
}

TEST_F(BossTargeting, FirstSearchInArea) {
    ids[0] = f.add("blue_wind", {300, 300});
    ids[1] = f.add("blue_wind", {900, 300});
    nav->now_zuve_area = {3};
    EXPECT_THROW(run({310, 320}), ContinueLoopException);
    EXPECT_EQ(rec.events, (Strings{"drag up 640,360 350,350", "sleep 0.1", "drag right_up 640,360 350,350",
                                   "sleep 0.1"}));
    EXPECT_EQ(rec.logs, (Strings{"第一次找王 (zuve_area:[3]), 最近的 blue_wind id: 0",
                                 "第一次找王, 最近的 blue_wind id 不在所選取的 zuve_area",
                                 "第一次找王, 在所有的 blue_wind id 找不到所選區域, 嘗試移動地圖"}));

    // Wrapping area 16..4: the nearest boss (id 10) lies outside it and is as
    // far from 16 as from 4, so the walk starts at 4.
    f = Frame{};
    ids.clear();
    ids[0] = f.add("blue_wind", {640, 300});
    nav->now_zuve_area = {0, 2};
    nav->zuve_id_begin = 16;
    nav->zuve_id_end = 4;
    nav->max_zuve_id = 20;
    nav->zuve_id_range_list = zuve_id_range_list_for(16, 4, 20);
    nav->blue_wind_id_zuve_id_dict[0] = {10, 4, 20};
    rec.events.clear();
    rec.logs.clear();
    auto r = run({650, 410});
    EXPECT_EQ(nav->now_zuve_id, 4);
    EXPECT_EQ(*r.next_zuve_point, Point(640, 400));
    EXPECT_EQ(rec.logs, (Strings{"第一次找王 (zuve_area:[0, 2]), 最近的 blue_wind id: 0", "地圖位置校正完成",
                                 "第一次找王, 王點: 4"}));

    // The fallback id is not recorded under the reference marker: no point
    // to click this pass (the next pass searches for the id), no failure.
    nav->now_zuve_id = -1;
    nav->blue_wind_id_zuve_id_dict[0] = {10, 5, 20};
    r = run({650, 410});
    EXPECT_EQ(nav->now_zuve_id, 4);
    EXPECT_FALSE(r.next_zuve_point);
}

TEST_F(BossTargeting, ClickClosesMapUntilRadarChecked) {
    nav->wait_time = 0.4;
    rec.now = 1234.5;
    nav->click_zuve_algorithm(-1, std::nullopt);
    EXPECT_EQ(nav->bf_farm_search_zuve_timeout, 1234.5);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(rec.logs, (Strings{"沒有偵測到任何 blue_wind, 無法得知王的位置"}));

    nav->now_zuve_id = 3;
    EXPECT_THROW(nav->click_zuve_algorithm(0, Point{10, 20}), ContinueLoopException);
    EXPECT_EQ(rec.events, (Strings{"esc", "wait 0.4"}));
    EXPECT_EQ(nav->now_zuve_id, 3);
    ASSERT_FALSE(img_map.empty());
    EXPECT_EQ(img_map.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));

    nav->check_purple_zuve_already = true;
    nav->wait_time = 1.0;
    rec.events.clear();
    nav->click_zuve_algorithm(0, Point{10, 20});
    EXPECT_EQ(rec.events, (Strings{"click 10,20", "wait 0"}));
    EXPECT_EQ(rec.logs.back(), "已點 3 王");
    EXPECT_EQ(nav->now_zuve_id, 4);

    // No boss point known: nothing is clicked and the walk does not move.
    rec.events.clear();
    nav->click_zuve_algorithm(0, std::nullopt);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(nav->now_zuve_id, 4);
}

TEST_F(BossTargeting, WalkAdvancesAlongArea) {
    struct Case { bool area; int dir, id, begin, end; int want_dir, want_id; };
    const Case cases[] = {
        {false, 0, 7, -1, -1, 0, 0},  {false, 1, 3, -1, -1, 1, 4},  // whole battlefield cycles up
        {true, 0, 4, 16, 4, 1, 3},    {true, 0, 7, 5, 2, 0, 0},     {true, 0, 5, 2, 6, 0, 6},
        {true, 1, 16, 16, 4, 0, 17},  {true, 1, 0, 16, 4, 1, 7},    {true, 1, 5, 2, 6, 1, 4},
        {true, 0, 0, 5, 0, 1, 7},  // turn at an end of 0 wraps to the largest id, not -1
    };
    nav->check_purple_zuve_already = true;
    for (const auto& c : cases) {
        nav->now_zuve_area = c.area ? std::vector<int>{1} : std::vector<int>{};
        nav->search_zuve_direction = c.dir;
        nav->now_zuve_id = c.id;
        nav->zuve_id_begin = c.begin;
        nav->zuve_id_end = c.end;
        nav->max_zuve_id = c.id == 16 ? 20 : 7;
        nav->click_zuve_algorithm(0, Point{1, 1});
        EXPECT_EQ(nav->search_zuve_direction, c.want_dir) << c.id;
        EXPECT_EQ(nav->now_zuve_id, c.want_id) << c.id;
    }
}

TEST_F(BossTargeting, FarmingPoint) {
    ids[0] = f.add("blue_wind", {640, 300});
    nav->bf_farm_area = 0;
    nav->bf_farm_random = 0;  // (0, 321.5, 118.8)
    auto r = nav->calculate_nearest_blue_wind_and_farming_point(f.index, {600, 300}, f.centers, ids);
    EXPECT_EQ(r.nearest_blue_wind_id, 0);
    EXPECT_EQ(*r.farming_point, Point(566, 207));
    EXPECT_EQ(rec.logs, (Strings{"地圖位置校正完成"}));

    nav->bf_farm_random = 1;  // marker 4, not identified
    rec.logs.clear();
    EXPECT_THROW(nav->calculate_nearest_blue_wind_and_farming_point(f.index, {600, 300}, f.centers, ids),
                 ContinueLoopException);
    EXPECT_EQ(rec.events, (Strings{"drag right_up 640,360 350,350", "sleep 0.1", "drag right_up 640,360 350,350",
                                   "sleep 0.1"}));
    EXPECT_EQ(rec.logs, (Strings{"最近的 blue_wind id: 0, 不是 farming area 的參考點: 4",
                                 "在所有的 blue_wind id 找不到所選區域, 嘗試移動地圖"}));

    nav->bf_farm_area = 9;  // no such area: no point, no failure
    EXPECT_FALSE(nav->calculate_nearest_blue_wind_and_farming_point(f.index, {600, 300}, f.centers, ids).farming_point);
}
