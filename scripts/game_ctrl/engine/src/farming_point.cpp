// The move order to the farming point (sub-state `go_farming`): the map laid
// out in the game view, the relay leg of the far points, and the calibrated
// click of the farming point on the world map followed by the move button.
#include <algorithm>
#include <cmath>

#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

namespace {

const char* const kMarkerClasses[] = {"red", "blue_house", "blue_wind", "gray"};
constexpr double kMarkerMatchDist = 50.0;
constexpr double kDragBackAbove = 6.0;    // px of mean offset the battlefield map is dragged back from
constexpr double kDragBackExtra = 22.0;   // px dragged beyond the offset
constexpr int kMoveRetryDrag = 150;
constexpr int kMoveRetryUpFromY = 600;

bool is_marker(const std::string& cls) {
    return std::any_of(std::begin(kMarkerClasses), std::end(kMarkerClasses), [&](const char* m) { return cls == m; });
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

// ---------------------------------------------------------------------------
// Marker calibration
// ---------------------------------------------------------------------------

std::optional<std::pair<double, double>> Game_Ctrl::farm_marker_offset(
    const std::string& map_name, const std::vector<std::string>& cls_str_list,
    const std::vector<Point>& obj_center_list) const {
    const auto table_it = vars.map_calibration_dict.find(map_name);
    if (table_it == vars.map_calibration_dict.end()) {
        // A point on a map without a table is clicked as stored.
        logger.warning("no calibration table for map '" + map_name + "', point clicked uncorrected");
        return std::nullopt;
    }
    const CalibrationTable& table = table_it->second;
    std::vector<Point> positions;
    positions.reserve(table.size());
    for (const auto& c : table)
        positions.emplace_back(static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.y)));

    std::vector<map_navigation::ScreenVector> vectors;
    const std::size_t n = std::min(cls_str_list.size(), obj_center_list.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!is_marker(cls_str_list[i])) continue;
        const auto hit =
            map_navigation::find_closest_point_with_max_dist(obj_center_list[i], positions, kMarkerMatchDist);
        if (!hit.found()) continue;
        if (table[static_cast<std::size_t>(*hit.index)].cls != cls_str_list[i]) continue;
        vectors.push_back(map_navigation::vector_properties(obj_center_list[i], hit.point));
    }
    if (vectors.empty()) return std::nullopt;
    return map_navigation::average_vector(vectors, false);
}

Game_Ctrl::Point Game_Ctrl::farm_corrected_point(Point p, const std::optional<std::pair<double, double>>& offset) const {
    if (!offset) return p;
    return map_navigation::calculate_new_point_by_vector(p, offset->first + 180.0, offset->second);
}

// ---------------------------------------------------------------------------
// Farming-point click and move button
// ---------------------------------------------------------------------------

void Game_Ctrl::click_user_farming_point(const std::string& map_name, int point_x, int point_y,
                                         const std::vector<std::string>& cls_str_list,
                                         const std::vector<Point>& obj_center_list) {
    const Point point{point_x, point_y};
    const auto offset = farm_marker_offset(map_name, cls_str_list, obj_center_list);

    if (vars.cfg_get<bool>("is_bf_farm")) {
        if (!offset) {
            mouse_click_left(point);
            return;
        }
        const auto start = map_navigation::find_target_point(w, h, obj_center_list);
        if (start && offset->second > kDragBackAbove) {
            const Point end =
                map_navigation::calculate_new_point_by_vector(*start, offset->first, offset->second + kDragBackExtra);
            drag_from_A_to_B(*start, end, 0.5);
            clock->sleep(1.0);
            throw ContinueLoopException();
        }
        mouse_click_left(farm_corrected_point(point, offset));
        return;
    }
    if (!vars.cfg_get<bool>("is_EPIC_farm")) return;

    // Dungeon: never dragged; the EPIC_HS_90 maps take a fixed leg first.
    const double walk_sec = vars.static_cfg.at("EPIC_HS_90_walk_sec").get<double>();
    if (contains(map_name, "EPIC_HS_90")) {
        const auto pt = [&](const std::string& key) {
            return Point{static_cfg_int(map_name + "_" + key + "_x"), static_cfg_int(map_name + "_" + key + "_y")};
        };
        const Point first = pt("first_point");
        const Point move = pt("click_move_point");
        const Point cancel = pt("cancel_move_point");
        mouse_click_left(farm_corrected_point(first, offset));
        check_breakloop(1.0);
        mouse_click_left(farm_corrected_point(move, offset));
        check_breakloop(walk_sec);
        mouse_click_left(farm_corrected_point(cancel, offset));
        check_breakloop(0.5);
    }
    mouse_click_left(farm_corrected_point(point, offset));
}

void Game_Ctrl::click_move_with_retry(int point_y) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        check_breakloop(1.0);
        const DataDict d = farm_fresh_frame();
        if (d.has("move")) {
            click_first_item("move", d.obj_name_obj_index_dict, d.obj_center_list);
            return;
        }
        if (attempt == 1) break;
        const Point start = farm_drag_start(d.obj_center_list);
        mouse_drag(point_y >= kMoveRetryUpFromY ? "up" : "down", start.first, start.second, 0, kMoveRetryDrag);
    }
    farm_stop_run("停止掛機, 自訂掛機點錯誤, 無法找到 \"移動\" 或 \"自動移動\"",
                  "Stop, custom farming point error, cannot find \"move\" or \"auto move\"",
                  " 停止掛機, 自訂掛機點錯誤, 無法找到 \"移動\" 或 \"自動移動\"",
                  " Detect custom farming point error, cannot find \"move\" or \"auto move\"");
}

// ---------------------------------------------------------------------------
// go_farming
// ---------------------------------------------------------------------------

void Game_Ctrl::farm_go_farming_game_view_step() {
    farm_count_map_open();
    press_map();
    check_breakloop(1.0);
    click_bf_map_collapse();
    check_breakloop(0.5);
    const DataDict d = farm_fresh_frame();
    farm_close_windows(d, /*close_left_first=*/true);
    throw ContinueLoopException();
}

void Game_Ctrl::farm_go_farming_map_step(const DataDict& data_dict) {
    FarmPoint point = user_choose_farming_point.value();

    if (const auto relay = relay_waypoint(point.map_name, point.x); relay && !has_arrived_waypoint) {
        click_user_farming_point(point.map_name, relay->first, relay->second, data_dict.cls_str_list,
                                 data_dict.obj_center_list);
        click_move_with_retry(point.y);
        logger.info("已點 中繼站, 正在移動");
        check_breakloop(10);
        press_map();
        check_breakloop(1.0);
        press_jump();
        check_breakloop(4.0);
        press_jump();
        check_breakloop(1.0);
        press_map();
        check_breakloop(1.0);
        for (int i = 0; i < 5; ++i) check_breakloop(5.0);
        click_bookmark();
        check_breakloop(0.3);
        click_bookmark_4();
        click_bookmark_0();
        check_breakloop(2.0);
        for (int i = 0; i < 4; ++i) {
            mouse_scroll("down", 1);
            check_breakloop(1.0);
        }
        has_arrived_waypoint = true;

        DataDict d = farm_fresh_frame();
        farm_close_panels(d, false);

        d = farm_fresh_frame();
        if (point.map_name == "BF4_4_1") {
            const Point start = farm_drag_start(d.obj_center_list);
            mouse_drag("left_down", start.first, start.second, static_cast<int>(300 * drag_len_ratio),
                       static_cast<int>(450 * drag_len_ratio));
        }
    }

    point = user_choose_farming_point.value();
    const DataDict d = farm_fresh_frame();
    click_user_farming_point(point.map_name, point.x, point.y, d.cls_str_list, d.obj_center_list);
    click_move_with_retry(point.y);
    logger.info("已點 farming point");
    farm_short_wait(0.3);
    bf_farm_state = "walking";
    has_arrived_waypoint = false;
    walking_start_time = clock->now();
    throw ContinueLoopException();
}
