// Data of the farming approach: which bookmark row teleports to which zone of
// each battlefield, the entrance zones, the map drags that bring a zone into
// view, and the relay waypoints of the far points. One table each.
#include <algorithm>
#include <array>

#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"

namespace {

// A map name stands for itself and for its Private-server twin.
bool same_map(const std::string& point_map, const std::string& name) {
    return point_map == name || point_map == name + "_private";
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

struct BookmarkRow {
    const char* bf_map;
    const char* zone;        // matched as itself or its _private twin
    bool zone_is_substring;  // matched when the point's map contains it
    int row;
    bool not_from_base;      // clicked only when the character did not come from base
};

// Tested top to bottom within the chosen battlefield; the first match counts.
constexpr std::array<BookmarkRow, 34> kBookmarkRows{{
    {"BF1", "BF1_0", true, 0, true},
    {"BF1", "BF1_1", false, 1, false},
    {"BF1", "BF1_2", false, 2, false},
    {"BF1", "BF1_3", false, 3, false},
    {"BF1", "BF1_4", false, 4, false},
    {"BF1", "BF1_5", false, 5, false},
    {"BF1", "BF1_6", false, 6, false},
    {"BF2", "BF2_0", false, 0, true},
    {"BF2", "BF2_1", false, 1, false},
    {"BF2", "BF2_2", false, 2, false},
    {"BF2", "BF2_3", false, 3, false},
    {"BF3", "BF3_0", false, 0, true},
    {"BF3", "BF3_1", false, 1, false},
    {"BF3", "BF3_2_0", false, 2, false},
    {"BF3", "BF3_2_1", false, 2, false},
    {"BF3", "BF3_3_0", false, 3, false},
    {"BF3", "BF3_3_1", false, 3, false},
    {"BF3", "BF3_4", false, 4, false},
    {"BF4", "BF4_0", false, 3, false},
    {"BF4", "BF4_1_0", false, 2, false},
    {"BF4", "BF4_1_1", false, 2, false},
    {"BF4", "BF4_2_0", false, 1, false},
    {"BF4", "BF4_2_1", false, 1, false},
    {"BF4", "BF4_3", false, 4, false},
    {"BF4", "BF4_4_1", false, 0, false},
    {"BF4", "BF4_4_0", false, 0, true},
    {"BF5", "BF5_0", false, 0, true},
    {"BF5", "BF5_1", false, 1, false},
    {"BF5", "BF5_2", false, 2, false},
    {"BF5", "BF5_3", false, 3, false},
    {"BF5", "BF5_4", false, 4, false},
    {"BF5", "BF5_5", false, 5, false},
    {"BF5", "BF5_6", false, 6, false},
    {"BF5", "BF5_7", false, 7, false},
}};

// Sub-maps of EPIC_HS_90, the one dungeon reached by bookmark (rows read
// with the dungeon's lower list position).
struct DungeonRow {
    const char* map;  // and its _private twin
    int row;
};
constexpr std::array<DungeonRow, 2> kDungeonRows{{{"EPIC_HS_90_0", 0}, {"EPIC_HS_90_1", 1}}};

// Entrance zones: reached from base through the battlefield's entrance.
constexpr std::array<const char*, 8> kEntranceZones{
    "BF2_0", "BF3_0", "BF2_0_private", "BF3_0_private", "BF4_4_0", "BF4_4_0_private", "BF5_0", "BF5_0_private"};

struct MapDragRow {
    const char* zone;  // and its _private twin
    const char* direction;
    int delta_x;
    int delta_y;
};
constexpr std::array<MapDragRow, 6> kMapDrags{{
    {"BF3_2_0", "down", 0, 300},
    {"BF3_2_1", "up", 0, 200},
    {"BF3_3_1", "up", 0, 300},
    {"BF4_1_1", "down", 0, 350},
    {"BF4_2_1", "up", 0, 450},
    {"BF4_4_1", "left_down", 300, 450},
}};

struct RelayRow {
    const char* zone;  // exact name: the Private-server maps have no relay leg
    int x_above;
    int waypoint_x;
    int waypoint_y;
};
constexpr std::array<RelayRow, 2> kRelays{{
    {"BF4_4_0", 890, 892, 308},
    {"BF4_4_1", 715, 710, 585},
}};

}  // namespace

std::optional<int> Game_Ctrl::bf_bookmark_row(const std::string& bf_map, const std::string& point_map,
                                              bool from_base) {
    // The first matching row decides; a row not used from the base gives none.
    for (const auto& r : kBookmarkRows) {
        if (bf_map != r.bf_map) continue;
        const bool hit = r.zone_is_substring ? contains(point_map, r.zone) : same_map(point_map, r.zone);
        if (!hit) continue;
        if (r.not_from_base && from_base) return std::nullopt;
        return r.row;
    }
    return std::nullopt;
}

std::optional<int> Game_Ctrl::dungeon_bookmark_row(const std::string& point_map) {
    for (const auto& r : kDungeonRows)
        if (same_map(point_map, r.map)) return r.row;
    return std::nullopt;
}

bool Game_Ctrl::is_bf_entrance_zone(const std::string& point_map) {
    if (contains(point_map, "BF1_0")) return true;
    return std::any_of(kEntranceZones.begin(), kEntranceZones.end(),
                       [&](const char* z) { return point_map == z; });
}

std::optional<Game_Ctrl::FarmMapDrag> Game_Ctrl::bf_map_drag(const std::string& point_map) {
    for (const auto& r : kMapDrags)
        if (same_map(point_map, r.zone)) return FarmMapDrag{r.direction, r.delta_x, r.delta_y};
    return std::nullopt;
}

std::optional<Game_Ctrl::Point> Game_Ctrl::relay_waypoint(const std::string& point_map, int point_x) {
    for (const auto& r : kRelays)
        if (point_map == r.zone && point_x > r.x_above) return Point{r.waypoint_x, r.waypoint_y};
    return std::nullopt;
}
