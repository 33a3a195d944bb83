// Screen-vector geometry, nearest-point searches and the free-spot search.
#include "game_ctrl/map_navigation.h"

#include <cmath>
#include <limits>
#include <queue>
#include <stdexcept>
#include <tuple>

#include "common/pymath.h"

namespace map_navigation {

namespace {

// A bearing rounded to one decimal can come out as 360.0 (a remainder just
// below 360, or a tiny negative one raised by 360); it names the same
// direction as 0.0 and is reported as such so bearings stay in [0, 360).
double wrap_bearing(double rounded) { return rounded == 360.0 ? 0.0 : rounded; }

long long sq(long long v) { return v * v; }

}  // namespace

ScreenVector vector_properties(Point p1, Point p2) {
    const long long dx = static_cast<long long>(p1.first) - p2.first;
    const long long dy = static_cast<long long>(p1.second) - p2.second;
    const double length = std::sqrt(static_cast<double>(sq(dx) + sq(dy)));
    const double a = pymath::degrees(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    const double bearing = pymath::py_mod360(a - 90.0);
    return {wrap_bearing(pymath::py_round(bearing, 1)), pymath::py_round(length, 1)};
}

ScreenVector average_vector(const std::vector<ScreenVector>& vectors, bool return_resultant) {
    const std::size_t n = vectors.size();
    if (n == 0) throw std::invalid_argument("vectors 不可為空。");
    double sx = 0.0, sy = 0.0;
    for (const auto& [bearing, length] : vectors) {
        const double r = pymath::radians(bearing);
        sx += length * std::sin(r);
        sy += length * std::cos(r);
    }
    const double R = pymath::py_hypot(sx, sy);
    if (R == 0.0) return {0.0, 0.0};
    const double phi = pymath::degrees(std::atan2(sy, sx));
    const double bearing = pymath::py_mod(90.0 - phi, 360.0);
    const double length = return_resultant ? R : R / static_cast<double>(n);
    return {wrap_bearing(pymath::py_round(bearing, 1)), pymath::py_round(length, 1)};
}

Point calculate_new_point_by_vector(Point p1, double angle, double length) {
    const double m = pymath::radians(90.0 - angle);
    const double dx = length * std::cos(m);
    const double dy = -(length * std::sin(m));
    return {static_cast<int>(pymath::trunc_to_int(p1.first + dx)),
            static_cast<int>(pymath::trunc_to_int(p1.second + dy))};
}

std::pair<int, int> find_closest_angle_index(double target_angle, const std::vector<double>& angles) {
    double best1 = std::numeric_limits<double>::infinity();
    double best2 = best1;
    int index1 = -1, index2 = -1;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const double diff = std::fabs(angles[i] - target_angle);
        const double d = std::min(diff, 360.0 - diff);
        if (d < best1) {
            best2 = best1;
            index2 = index1;
            best1 = d;
            index1 = static_cast<int>(i);
        } else if (d < best2) {
            best2 = d;
            index2 = static_cast<int>(i);
        }
    }
    return {index1, index2};
}

// ---------------------------------------------------------- nearest points

namespace {

long long dist_sq(Point a, Point b) {
    return sq(static_cast<long long>(a.first) - b.first) + sq(static_cast<long long>(a.second) - b.second);
}

// Integer squared distances compare exactly with the real bound (they stay
// far below 2^53 for any pixel coordinates).
template <class Accept>
PointSearchResult nearest_scan(Point p, const std::vector<Point>& point_list, Accept accept,
                               const char* message) {
    double min_distance = std::numeric_limits<double>::infinity();
    int closest_index = -1;
    for (std::size_t i = 0; i < point_list.size(); ++i) {
        const double d = static_cast<double>(dist_sq(p, point_list[i]));
        if (accept(d) && d < min_distance) {
            min_distance = d;
            closest_index = static_cast<int>(i);
        }
    }
    PointSearchResult r;
    if (closest_index == -1) {
        r.message = message;
        return r;
    }
    r.index = closest_index;
    r.point = point_list[static_cast<std::size_t>(closest_index)];
    return r;
}

}  // namespace

PointSearchResult find_closest_point_with_max_dist(Point p, const std::vector<Point>& point_list, double max_dist) {
    const double max_dist_sq = max_dist * max_dist;
    return nearest_scan(p, point_list, [&](double d) { return d < max_dist_sq; },
                        "No point found within the specified maximum distance");
}

std::pair<int, Point> find_closest_point(Point p, const std::vector<Point>& point_list) {
    if (point_list.empty()) throw std::invalid_argument("find_closest_point: empty point list");
    PointSearchResult r = nearest_scan(p, point_list, [](double) { return true; }, "");
    return {*r.index, r.point};
}

PointSearchResult find_closest_point_with_min_dist(Point p, const std::vector<Point>& point_list, double min_dist) {
    const double min_dist_sq = min_dist * min_dist;
    return nearest_scan(p, point_list, [&](double d) { return min_dist_sq < d; },
                        "No point found with distance greater than specified minimum distance");
}

std::vector<int> find_close_points(Point point, const std::vector<Point>& points_list, double dis) {
    std::vector<int> out;
    for (std::size_t i = 0; i < points_list.size(); ++i) {
        const double distance = std::sqrt(static_cast<double>(dist_sq(point, points_list[i])));
        if (distance <= dis) out.push_back(static_cast<int>(i));
    }
    return out;
}

// ------------------------------------------------------- free-spot search

UniformGrid build_uniform_grid(const std::vector<Point>& points, int cell) {
    if (cell <= 0) throw std::invalid_argument("build_uniform_grid: cell must be positive");
    UniformGrid grid;
    for (const Point& pt : points) {
        grid[{pymath::floordiv(pt.first, cell), pymath::floordiv(pt.second, cell)}].push_back(pt);
    }
    return grid;
}

bool violates_radius(int x, int y, const UniformGrid& grid, int cell, long long radius2) {
    if (cell <= 0) throw std::invalid_argument("violates_radius: cell must be positive");
    const long long ix = pymath::floordiv(x, cell);
    const long long iy = pymath::floordiv(y, cell);
    const long long reach =
        pymath::ceil_to_int(std::sqrt(static_cast<double>(radius2)) / static_cast<double>(cell));
    for (long long dx = -reach; dx <= reach; ++dx) {
        for (long long dy = -reach; dy <= reach; ++dy) {
            auto it = grid.find({ix + dx, iy + dy});
            if (it == grid.end()) continue;
            for (const Point& pt : it->second) {
                if (dist_sq(pt, {x, y}) < radius2) return true;
            }
        }
    }
    return false;
}

std::optional<Point> find_target_point(int width, int height, const std::vector<Point>& points, int radius) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const double cx = (width - 1) / 2.0;
    const double cy = (height - 1) / 2.0;
    if (points.empty()) {
        return Point{static_cast<int>(pymath::py_round_int(cx)), static_cast<int>(pymath::py_round_int(cy))};
    }

    using Entry = std::tuple<double, int, int>;  // (d2, x, y): smaller d2, then x, then y
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    std::vector<unsigned char> visited(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    auto d2_of = [&](int x, int y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    auto idx = [&](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x; };

    const int xs[2] = {static_cast<int>(std::floor(cx)), static_cast<int>(std::ceil(cx))};
    const int ys[2] = {static_cast<int>(std::floor(cy)), static_cast<int>(std::ceil(cy))};
    for (int sx : xs) {
        for (int sy : ys) {
            if (sx < 0 || sx >= width || sy < 0 || sy >= height || visited[idx(sx, sy)]) continue;
            visited[idx(sx, sy)] = 1;
            heap.emplace(d2_of(sx, sy), sx, sy);
        }
    }
    if (radius <= 0) {  // nothing is too close: the seed nearest the centre wins
        return Point{std::get<1>(heap.top()), std::get<2>(heap.top())};
    }

    const int cell = radius;
    const UniformGrid grid = build_uniform_grid(points, cell);
    const long long radius2 = static_cast<long long>(radius) * radius;
    static constexpr int neighbors[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1},
                                            {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    while (!heap.empty()) {
        const auto [d2, x, y] = heap.top();
        heap.pop();
        (void)d2;
        if (!violates_radius(x, y, grid, cell, radius2)) return Point{x, y};
        for (const auto& off : neighbors) {
            const int nx = x + off[0], ny = y + off[1];
            if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
            if (visited[idx(nx, ny)]) continue;
            visited[idx(nx, ny)] = 1;
            heap.emplace(d2_of(nx, ny), nx, ny);
        }
    }
    return std::nullopt;
}

std::vector<int> zuve_id_range_list_for(int zuve_id_begin, int zuve_id_end, int max_zuve_id) {
    std::vector<int> out;
    if (zuve_id_begin == -1 && zuve_id_end == -1) {
        for (int i = 0; i <= max_zuve_id; ++i) out.push_back(i);
    } else if (zuve_id_begin < zuve_id_end) {
        for (int i = zuve_id_begin; i <= zuve_id_end; ++i) out.push_back(i);
    } else {
        for (int i = zuve_id_begin; i <= max_zuve_id; ++i) out.push_back(i);
        for (int i = 0; i <= zuve_id_end; ++i) out.push_back(i);
    }
    return out;
}

}  // namespace map_navigation
