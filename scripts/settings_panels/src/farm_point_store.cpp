#include "settings_panels/farm_point_store.h"

#include <cmath>
#include <limits>

namespace farm_points {

using nlohmann::ordered_json;

const char* placement_message(Placement p) {
    switch (p) {
        case Placement::out_of_range:
            return "座標超出範圍 (Point is out of range)";
        case Placement::world_button:
            return "請勿在 \"世界\" 周圍添加掛機點 (Please do not add farm point around \"World\")";
        case Placement::map_prefix:
            return "掛機地圖的種類 與 等級的地圖種類不符 (The type of the farm map does not match the level)";
        case Placement::broadcast_band:
            return "此區域會被廣播訊息遮擋 (This area will be blocked by broadcast messages)";
        case Placement::level_full:
            return "一個等級最多只能有 30 個點 (One level can have up to 30 points)";
        case Placement::too_close:
            return "該位置附近已有掛機點 (There is already a farm point near this location)";
        case Placement::ok:
        case Placement::stale_drag:
            break;
    }
    return "";
}

namespace {

bool out_of_range(int x, int y) { return y < 95 || y > 710 || x < 35 || x > 1225; }
bool on_world_button(int x, int y) { return x > 565 && x < 715 && y > 630; }
bool in_broadcast_band(const std::string& map_name, int y) {
    return is_dungeon_map(map_name) && y >= 150 && y <= 225;
}

double distance(int x0, int y0, int x1, int y1) {
    const double dx = double(x0) - double(x1);
    const double dy = double(y0) - double(y1);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

Placement check_position(const std::string& map_name, int x, int y) {
    if (out_of_range(x, y)) return Placement::out_of_range;
    if (on_world_button(x, y)) return Placement::world_button;
    if (in_broadcast_band(map_name, y)) return Placement::broadcast_band;
    return Placement::ok;
}

std::string level_map_prefix(const std::string& level) {
    const auto at = level.find(" - ");
    return at == std::string::npos ? level : level.substr(0, at);
}

std::string level_short_label(const std::string& level) {
    const auto at = level.rfind(' ');
    return at == std::string::npos ? level : level.substr(at + 1);
}

bool is_dungeon_map(const std::string& map_name) { return map_name.find("EPIC_") != std::string::npos; }

const char* store_key(int server_type) { return server_type == 1 ? "bf_map_points_private" : "bf_map_points"; }

std::string stored_map_name(const std::string& map_name, int server_type) {
    return server_type == 1 ? map_name + "_private" : map_name;
}

std::optional<Farm_Point> parse_point(const ordered_json& j) {
    if (!j.is_array() || j.size() != 3) return std::nullopt;
    if (!j[0].is_string() || !j[1].is_number_integer() || !j[2].is_number_integer()) return std::nullopt;
    return Farm_Point{j[0].get<std::string>(), j[1].get<int>(), j[2].get<int>()};
}

template <class Fn>
void Farm_Point_Store::for_each_on(const std::string& map_name, Fn&& fn) const {
    if (!store_.is_object()) return;
    for (auto lv = store_.begin(); lv != store_.end(); ++lv) {
        if (!lv.value().is_array()) continue;
        int i = 0;
        for (const auto& e : lv.value()) {
            auto p = parse_point(e);
            if (p && p->map_name == map_name) {
                if (!fn(Point_Ref{lv.key(), i}, *p)) return;
            }
            ++i;
        }
    }
}

std::optional<Point_Ref> Farm_Point_Store::find_nearest(const std::string& map_name, int x, int y,
                                                        double threshold) const {
    double best = std::numeric_limits<double>::infinity();
    std::optional<Point_Ref> found;
    for_each_on(map_name, [&](const Point_Ref& ref, const Farm_Point& p) {
        const double d = distance(x, y, p.x, p.y);
        if (d < best && d < threshold) {
            best = d;
            found = ref;
        }
        return true;
    });
    return found;
}

bool Farm_Point_Store::is_near(const std::string& map_name, int x, int y, const std::optional<Point_Ref>& skip,
                               double threshold) const {
    bool near = false;
    for_each_on(map_name, [&](const Point_Ref& ref, const Farm_Point& p) {
        if (skip && *skip == ref) return true;
        if (distance(x, y, p.x, p.y) < threshold) {
            near = true;
            return false;
        }
        return true;
    });
    return near;
}

bool Farm_Point_Store::delete_nearest(const std::string& map_name, int x, int y) {
    const auto ref = find_nearest(map_name, x, y);
    if (!ref) return false;
    auto& list = store_[ref->level];
    list.erase(list.begin() + ref->index);
    return true;
}

Placement Farm_Point_Store::add(const std::string& map_name, const std::string& level, int x, int y) {
    if (out_of_range(x, y)) return Placement::out_of_range;
    if (on_world_button(x, y)) return Placement::world_button;
    if (map_name.rfind(level_map_prefix(level), 0) != 0) return Placement::map_prefix;
    if (in_broadcast_band(map_name, y)) return Placement::broadcast_band;
    if (!store_.is_object()) store_ = ordered_json::object();
    auto& list = store_[level];
    if (!list.is_array()) list = ordered_json::array();
    if (int(list.size()) >= kMaxPointsPerLevel) return Placement::level_full;
    if (is_near(map_name, x, y, std::nullopt, kSpacing)) return Placement::too_close;
    list.push_back(ordered_json::array({map_name, x, y}));
    return Placement::ok;
}

std::optional<Farm_Point> Farm_Point_Store::point(const Point_Ref& ref) const {
    if (!store_.is_object() || ref.index < 0) return std::nullopt;
    auto lv = store_.find(ref.level);
    if (lv == store_.end() || !lv->is_array() || std::size_t(ref.index) >= lv->size()) return std::nullopt;
    return parse_point((*lv)[std::size_t(ref.index)]);
}

bool Farm_Point_Store::holds(const Point_Ref& ref, const std::string& map_name) const {
    const auto p = point(ref);
    return p && p->map_name == map_name;
}

Placement Farm_Point_Store::check_drag(const std::string& map_name, const Point_Ref& drag, int x, int y) const {
    if (!holds(drag, map_name)) return Placement::stale_drag;
    const Placement p = check_position(map_name, x, y);
    if (p != Placement::ok) return p;
    if (is_near(map_name, x, y, drag, kSpacing)) return Placement::too_close;
    return Placement::ok;
}

Placement Farm_Point_Store::drop(const std::string& map_name, const Point_Ref& drag, int x, int y) {
    const Placement p = check_drag(map_name, drag, x, y);
    if (p != Placement::ok) return p;
    store_[drag.level][std::size_t(drag.index)] = ordered_json::array({map_name, x, y});
    return Placement::ok;
}

int Farm_Point_Store::count(const std::string& level) const {
    if (!store_.is_object()) return 0;
    auto lv = store_.find(level);
    if (lv == store_.end() || !lv->is_array()) return 0;
    return int(lv->size());
}

std::vector<Drawn_Point> Farm_Point_Store::points_on(const std::string& map_name) const {
    std::vector<Drawn_Point> out;
    for_each_on(map_name, [&](const Point_Ref& ref, const Farm_Point& p) {
        out.push_back(Drawn_Point{ref, level_short_label(ref.level), p.x, p.y});
        return true;
    });
    return out;
}

}  // namespace farm_points
