// Numeric helpers, vector geometry, nearest-point and free-spot searches.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

#include "common/pymath.h"
#include "game_ctrl/map_navigation.h"

using namespace map_navigation;

TEST(PyMath, RoundingRemainderAndDivisionFollowPython) {
    // round(x, 1) on the exact binary value, halves to even.
    EXPECT_EQ(pymath::py_round(0.25, 1), 0.2);
    EXPECT_EQ(pymath::py_round(0.75, 1), 0.8);
    EXPECT_EQ(pymath::py_round(0.35, 1), 0.3);  // stored just below 0.35
    EXPECT_EQ(pymath::py_round(2.675, 2), 2.67);
    EXPECT_EQ(pymath::py_round(359.97, 1), 360.0);
    EXPECT_TRUE(std::signbit(pymath::py_round(-0.04, 1)));
    EXPECT_EQ(pymath::py_round_int(639.5), 640);
    EXPECT_EQ(pymath::py_round_int(638.5), 638);
    EXPECT_EQ(pymath::py_round_int(-2.5), -2);

    EXPECT_EQ(pymath::py_mod360(-1.0), 359.0);
    EXPECT_EQ(pymath::py_mod360(-1e-14), 360.0);  // tiny negative raised to exactly 360
    EXPECT_EQ(pymath::py_mod360(725.0), 5.0);

    EXPECT_EQ(pymath::floordiv(-1, 80), -1);
    EXPECT_EQ(pymath::floordiv(-80, 80), -1);
    EXPECT_EQ(pymath::floordiv(-81, 80), -2);
    EXPECT_EQ(pymath::floordiv(79, 80), 0);
    EXPECT_EQ(pymath::py_imod(-1, 60), 59);
    EXPECT_EQ(pymath::trunc_to_int(-7.07), -7);
    EXPECT_EQ(pymath::trunc_to_int(92.93), 92);
    EXPECT_THROW(pymath::trunc_to_int(NAN), std::domain_error);

    EXPECT_EQ(pymath::radians(180.0), 180.0 * (pymath::pi / 180.0));
    // Pairs where libm's hypot and Python's differ in the last bit.
    EXPECT_EQ(pymath::py_hypot(29.7, 31.6), 0x1.5aee837830514p+5);
    EXPECT_EQ(pymath::py_hypot(20.7, 34.4), 0x1.412ecce5bb5a2p+5);
    EXPECT_EQ(pymath::py_hypot(49.4, -45.4), 0x1.0c5f9bcd9e6b3p+6);
}

TEST(VectorGeometry, VectorProperties) {
    struct Case { Point p1, p2; ScreenVector want; };
    const Case cases[] = {
        {{100, 100}, {100, 50}, {0.0, 50.0}},   {{100, 100}, {150, 100}, {90.0, 50.0}},
        {{100, 100}, {100, 150}, {180.0, 50.0}}, {{100, 100}, {50, 100}, {270.0, 50.0}},
        {{100, 100}, {100, 100}, {270.0, 0.0}},  {{0, 0}, {3, -4}, {36.9, 5.0}},
        // 359.97... rounds to 360.0, reported as the same direction 0.0.
        {{0, 0}, {-1, -2000}, {0.0, 2000.0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vector_properties(c.p1, c.p2), c.want) << c.p2.first << "," << c.p2.second;
    }
}

TEST(VectorGeometry, AverageVector) {
    struct Case { std::vector<ScreenVector> v; bool resultant; ScreenVector want; };
    const Case cases[] = {
        {{{0, 10}, {90, 10}}, false, {45.0, 7.1}},
        {{{0, 10}, {90, 10}}, true, {45.0, 14.1}},
        {{{0, 10}, {180, 10}}, false, {90.0, 0.0}},   // residue, not the zero branch
        {{{90, 10}, {270, 10}}, false, {180.0, 0.0}},
        {{{0, 0}}, true, {0.0, 0.0}},                  // exact zero
        {{{359.97, 5}}, false, {0.0, 5.0}},           // 360.0 wrapped
    };
    for (const auto& c : cases) EXPECT_EQ(average_vector(c.v, c.resultant), c.want);
    try {
        average_vector({});
        FAIL() << "empty list accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "vectors 不可為空。");
    }
}

TEST(VectorGeometry, NewPointTruncatesTowardZero) {
    struct Case { Point p; double angle, length; Point want; };
    const Case cases[] = {
        {{100, 100}, 0, 50, {100, 50}},  {{100, 100}, 90, 50, {150, 100}}, {{100, 100}, 180, 50, {100, 150}},
        {{100, 100}, 270, 50, {50, 100}}, {{100, 100}, 45, 10, {107, 92}},  {{0, 0}, 225, 10, {-7, 7}},
    };
    for (const auto& c : cases) EXPECT_EQ(calculate_new_point_by_vector(c.p, c.angle, c.length), c.want) << c.angle;
}

TEST(VectorGeometry, ClosestAngleIndex) {
    EXPECT_EQ(find_closest_angle_index(10, {350, 20, 5}), std::make_pair(2, 1));
    EXPECT_EQ(find_closest_angle_index(355, {5, 340, 10}), std::make_pair(0, 1));  // tie keeps the earlier
    EXPECT_EQ(find_closest_angle_index(0, {10, 350}), std::make_pair(0, 1));
    EXPECT_EQ(find_closest_angle_index(0, {}), std::make_pair(-1, -1));
    EXPECT_EQ(find_closest_angle_index(0, {42}), std::make_pair(0, -1));
}

TEST(NearestPoints, StrictBoundsAndFirstOfEquals) {
    auto r = find_closest_point_with_max_dist({100, 100}, {{130, 140}, {100, 150}, {90, 60}}, 50.0);
    ASSERT_TRUE(r.found());
    EXPECT_EQ(*r.index, 2);
    EXPECT_EQ(r.point, Point(90, 60));
    for (const std::vector<Point>& list : {std::vector<Point>{{130, 140}, {100, 150}}, std::vector<Point>{}}) {
        r = find_closest_point_with_max_dist({100, 100}, list, 50.0);
        EXPECT_FALSE(r.found());
        EXPECT_EQ(r.message, "No point found within the specified maximum distance");
    }
    EXPECT_EQ(*find_closest_point_with_max_dist({100, 100}, {{110, 100}, {90, 100}}, 50.0).index, 0);

    r = find_closest_point_with_min_dist({100, 100}, {{100, 100}, {115, 120}, {130, 100}}, 25.0);
    ASSERT_TRUE(r.found());
    EXPECT_EQ(*r.index, 2);
    r = find_closest_point_with_min_dist({100, 100}, {{100, 100}, {115, 120}}, 25.0);
    EXPECT_FALSE(r.found());
    EXPECT_EQ(r.message, "No point found with distance greater than specified minimum distance");

    EXPECT_EQ(find_closest_point({0, 0}, {{5, 5}, {0, 1}, {1, 0}}), std::make_pair(1, Point(0, 1)));
    EXPECT_THROW(find_closest_point({0, 0}, {}), std::invalid_argument);

    EXPECT_EQ(find_close_points({0, 0}, {{280, 0}, {0, 281}, {197, 197}, {198, 198}}, 280.0),
              (std::vector<int>{0, 2}));
    EXPECT_TRUE(find_close_points({0, 0}, {}, 280.0).empty());
}

TEST(FreeSpot, GridCellsUseFloorDivision) {
    const UniformGrid g = build_uniform_grid({{0, 0}, {59, 59}, {60, 0}, {-1, 5}, {0, 0}});
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g.at({0, 0}), (std::vector<Point>{{0, 0}, {59, 59}, {0, 0}}));
    EXPECT_EQ(g.at({1, 0}), (std::vector<Point>{{60, 0}}));
    EXPECT_EQ(g.at({-1, 0}), (std::vector<Point>{{-1, 5}}));
    EXPECT_THROW(build_uniform_grid({{1, 1}}, 0), std::invalid_argument);
    // Strict test: exactly at the radius is not too close.
    const UniformGrid g80 = build_uniform_grid({{0, 0}}, 80);
    EXPECT_FALSE(violates_radius(80, 0, g80, 80, 6400));
    EXPECT_TRUE(violates_radius(79, 0, g80, 80, 6400));
    EXPECT_TRUE(violates_radius(-40, -40, g80, 80, 6400));
}

TEST(FreeSpot, TargetPointCases) {
    struct Case { int w, h; std::vector<Point> pts; std::optional<Point> want; };
    const Case cases[] = {
        {1280, 720, {}, Point{640, 360}},
        {1280, 720, {{0, 0}}, Point{639, 359}},
        {1280, 720, {{559, 359}}, Point{639, 359}},
        {1280, 720, {{560, 359}}, Point{640, 359}},
        {1280, 720, {{640, 360}}, Point{576, 312}},
        {1281, 721, {}, Point{640, 360}},
        {1281, 721, {{0, 0}}, Point{640, 360}},
        {0, 720, {}, std::nullopt},
        {1280, -1, {}, std::nullopt},
        {10, 10, {{5, 5}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_target_point(c.w, c.h, c.pts), c.want) << c.w << "x" << c.h;
    }
}

// The search must return the free pixel with the smallest (d2, x, y) over the
// whole image; checked against a brute-force scan on small random images.
TEST(FreeSpot, MatchesBruteForceOnRandomImages) {
    std::mt19937 gen(12345);
    for (int round = 0; round < 200; ++round) {
        const int w = 1 + static_cast<int>(gen() % 40), h = 1 + static_cast<int>(gen() % 30);
        const int radius = 1 + static_cast<int>(gen() % 12);
        std::vector<Point> pts;
        const int n = static_cast<int>(gen() % 25);
        for (int i = 0; i < n; ++i)
            pts.emplace_back(static_cast<int>(gen() % (w + 10)) - 5, static_cast<int>(gen() % (h + 10)) - 5);
        std::optional<std::tuple<double, int, int>> best;
        const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                bool ok = true;
                for (const auto& p : pts)
                    if ((p.first - x) * (p.first - x) + (p.second - y) * (p.second - y) < radius * radius) ok = false;
                if (!ok) continue;
                auto t = std::make_tuple((x - cx) * (x - cx) + (y - cy) * (y - cy), x, y);
                if (!best || t < *best) best = t;
            }
        const auto got = find_target_point(w, h, pts, radius);
        if (pts.empty()) {
            EXPECT_TRUE(got.has_value());
            continue;
        }
        ASSERT_EQ(got.has_value(), best.has_value()) << "round " << round;
        if (best) {
            EXPECT_EQ(*got, Point(std::get<1>(*best), std::get<2>(*best))) << "round " << round;
        }
    }
}
