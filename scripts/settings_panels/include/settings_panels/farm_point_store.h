#pragma once
// The farm-point store of one server and the editor's placement rules,
// without widgets.
//
// A store is the settings value under "bf_map_points" (Global server) or
// "bf_map_points_private" (Private server): a JSON object from level label
// ("BF1 - Lv40") to a list of points, each point an array
// [map name, x, y] in pixels of the 1280 x 720 map picture. Levels keep
// their insertion order, points their list order; a point is named by its
// level label and its index in that level's list.
//
// Farm_Point_Store works on such an object in place (the caller holds the
// settings lock while it lives). Elements that are not [text, int, int]
// are never matched by a query, but they keep their place in the list.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace farm_points {

struct Farm_Point {
    std::string map_name;
    int x = 0;
    int y = 0;
};

// (level label, index in that level's list).
struct Point_Ref {
    std::string level;
    int index = 0;
    bool operator==(const Point_Ref&) const = default;
};

// Outcome of an add, a drag step or a drop. Every value but `ok` and
// `stale_drag` has a message (placement_message).
enum class Placement {
    ok,
    out_of_range,    // outside 35..1225 x 95..710
    world_button,    // around the "World" button at the bottom
    map_prefix,      // the map does not belong to the chosen level
    broadcast_band,  // dungeon maps: rows 150..225 are covered by broadcasts
    level_full,      // the level already holds kMaxPointsPerLevel points
    too_close,       // another point of the map lies closer than kSpacing
    stale_drag,      // the dragged point is no longer where the drag began
};

inline constexpr double kPickRadius = 15.0;   // press to move or delete
inline constexpr double kSpacing = 10.0;      // least distance between points
inline constexpr int kMaxPointsPerLevel = 30;

// The refusal text (one bilingual string), or "" for ok and stale_drag.
const char* placement_message(Placement p);

// The rules that hold for any position (range, World button, broadcast band).
// `map_name` is only tested for "EPIC_".
Placement check_position(const std::string& map_name, int x, int y);

// "BF1 - Lv40" -> "BF1" (text before the first " - "; the whole label if none).
std::string level_map_prefix(const std::string& level);
// "BF1 - Lv40" -> "Lv40" (text after the last blank).
std::string level_short_label(const std::string& level);
// A dungeon map's name contains "EPIC_".
bool is_dungeon_map(const std::string& map_name);
// The settings key of the store of `server_type` (1: Private, else Global).
const char* store_key(int server_type);
// The map name as points of `server_type` store it ("_private" appended on 1).
std::string stored_map_name(const std::string& map_name, int server_type);

// One point to draw: where it is stored and what it shows.
struct Drawn_Point {
    Point_Ref ref;
    std::string short_label;
    int x = 0;
    int y = 0;
};

class Farm_Point_Store {
public:
    explicit Farm_Point_Store(nlohmann::ordered_json& store) : store_(store) {}

    // The nearest point of `map_name` strictly closer than `threshold`; the
    // first in store order wins a tie.
    std::optional<Point_Ref> find_nearest(const std::string& map_name, int x, int y,
                                          double threshold = kPickRadius) const;

    // True when a point of `map_name` other than `skip` lies strictly closer
    // than `threshold`.
    bool is_near(const std::string& map_name, int x, int y, const std::optional<Point_Ref>& skip = std::nullopt,
                 double threshold = kPickRadius) const;

    // Removes the point find_nearest gives (default radius); false when none.
    // The level label stays, with an empty list when it held only that point.
    bool delete_nearest(const std::string& map_name, int x, int y);

    // Adds a point under `level` after the rules, in this order: range, World
    // button, map prefix, broadcast band, points per level, spacing. The
    // level's list is created (empty) before the last two tests.
    Placement add(const std::string& map_name, const std::string& level, int x, int y);

    // True when `ref` names an existing point stored on `map_name`.
    bool holds(const Point_Ref& ref, const std::string& map_name) const;

    // One step of a drag of `drag` to (x, y): stale_drag when `drag` no longer
    // names a point of `map_name`, else range, World button, broadcast band,
    // spacing (the dragged point not counted). Changes nothing.
    Placement check_drag(const std::string& map_name, const Point_Ref& drag, int x, int y) const;

    // The drop: check_drag, then the point is replaced by a fresh
    // (map_name, x, y) at the same index.
    Placement drop(const std::string& map_name, const Point_Ref& drag, int x, int y);

    // Points stored under `level`, all maps together; 0 without the level.
    int count(const std::string& level) const;

    // The points of `map_name`, in store order.
    std::vector<Drawn_Point> points_on(const std::string& map_name) const;

    // Element `ref` as a point, when it is a well-formed one.
    std::optional<Farm_Point> point(const Point_Ref& ref) const;

private:
    template <class Fn>
    void for_each_on(const std::string& map_name, Fn&& fn) const;

    nlohmann::ordered_json& store_;
};

// A well-formed stored point ([text, int, int]), else nothing.
std::optional<Farm_Point> parse_point(const nlohmann::ordered_json& j);

}  // namespace farm_points
