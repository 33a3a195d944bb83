// Battlefield and dungeon farm state machine: the entry checks (power-saving
// screen, scene case), the dispatch by sub-state and view, the side-panel
// step of the map view, and the teleport into the farming area (sub-states
// `init` and `go_to_post`).
#include <algorithm>
#include <cmath>

#include "common/pyfmt.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

namespace {

bool has_cls(const std::vector<std::string>& cls_str_list, const std::string& cls) {
    return std::find(cls_str_list.begin(), cls_str_list.end(), cls) != cls_str_list.end();
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers of the farming steps
// ---------------------------------------------------------------------------

bool Game_Ctrl::farm_zh() const { return vars.cfg_get<std::string>("now_language") == "zh-TW"; }

void Game_Ctrl::farm_short_wait(double t) { check_breakloop(std::max(t - wait_time, 0.0)); }

DataDict Game_Ctrl::farm_fresh_frame() {
    DataDict d = model_infer_to_data_dict();
    check_breakloop(0.0);
    return d;
}

Game_Ctrl::Point Game_Ctrl::farm_drag_start(const std::vector<Point>& obj_center_list) {
    if (auto p = map_navigation::find_target_point(w, h, obj_center_list)) return *p;
    logger.info("找不到適合拖曳地圖的點, 只能用畫面中心點");
    return {w / 2, h / 2};
}

void Game_Ctrl::farm_log_entry(const cv::Mat& img_, const std::string& zh, const std::string& en,
                               bool telegram_notify) {
    // No picture yet (nothing captured this run): the entry goes without one.
    save_to_log_viewer(img_.empty() ? std::nullopt : std::optional<cv::Mat>(img_.clone()),
                       telegram_msg_name + (farm_zh() ? zh : en), telegram_notify);
}

void Game_Ctrl::farm_stop_run(const std::string& label_zh, const std::string& label_en, const std::string& entry_zh,
                              const std::string& entry_en) {
    const std::string label = farm_zh() ? label_zh : label_en;
    if (main_ui_signal) main_ui_signal->send_stop_signal(label, label);
    farm_log_entry(img_copy, entry_zh, entry_en, true);
    throw BreakLoopException();
}

void Game_Ctrl::farm_close_windows(const DataDict& d, bool close_left_first) {
    const auto click = [&](const std::string& cls) {
        if (!d.has(cls)) return;
        click_first_item(cls, d.obj_name_obj_index_dict, d.obj_center_list);
        logger.info("已點 " + cls);
        check_breakloop(0.5);
    };
    if (close_left_first) {
        click("close_left");
        click("close_target");
    } else {
        click("close_target");
        click("close_left");
    }
}

// ---------------------------------------------------------------------------
// Entry checks
// ---------------------------------------------------------------------------

bool Game_Ctrl::farm_power_saving_rule(const DataDict& d) {
    if (!has_cls(d.cls_str_list, "lock")) return true;
    if (power_saving_mode && is_auto_on_off_success) {
        logger.info("已偵測到 lock, 且 power_saving_mode 為 True, 且 已經成功掛機");
        bf_farm_search_zuve_timeout = clock->now();
        return false;
    }
    press_sleep_mode();
    check_breakloop(0.5);
    throw ContinueLoopException();
}

int Game_Ctrl::farm_scene_case(const DataDict& d) const {
    const bool has_map = has_cls(d.cls_str_list, "map");
    const bool has_tag = has_cls(d.cls_str_list, "gaming_tag");
    int scene_case = 4;
    if (has_map && has_tag)
        scene_case = 1;
    else if (!has_map && !has_tag)
        scene_case = 2;
    else if (has_map)
        scene_case = 3;
    if (vars.cfg_get<bool>("is_EPIC_farm") && scene_case == 2) scene_case = 3;
    return scene_case;
}

void Game_Ctrl::farm_error_drag() {
    if (random->randint(0, 1) == 0)
        mouse_drag("left_down");
    else
        mouse_drag("right_up");
}

// ---------------------------------------------------------------------------
// The machine
// ---------------------------------------------------------------------------

void Game_Ctrl::bf_farm_2(const DataDict& data_dict) {
    if (!farm_power_saving_rule(data_dict)) return;

    const int scene_case = farm_scene_case(data_dict);
    farm_count_bad_frame(scene_case == 1 || !farm_frame_recognised(data_dict));
    if (scene_case == 1) {
        logger.info("ERROR, 偵測到 map, gaming_tag");
        farm_error_drag();
        check_breakloop(0.0);
        throw ContinueLoopException();
    }
    if (scene_case == 2) {
        logger.info("ERROR, map, gaming_tag 都沒偵測到");
        farm_error_drag();
        check_breakloop(0.0);
        throw ContinueLoopException();
    }

    if (scene_case == 3) {
        farm_map_open_num = 0;
        if (bf_farm_state == "init") return farm_init_map_step();
        if (bf_farm_state == "go_to_post") return farm_go_to_post_map_step(data_dict);
        if (bf_farm_state == "walking") farm_walking_limit_test();
        if (bf_farm_state == "arrival") return farm_arrival_map_step();
        if (bf_farm_state != "go_farming" && bf_farm_state != "walking") return;
        farm_panel_step(data_dict);
        if (bf_farm_state == "go_farming") return farm_go_farming_map_step(data_dict);
        return farm_walking_map_step(data_dict);
    }

    // scene case 4: the game view
    if (bf_farm_state == "init") return farm_init_game_view_step();
    if (bf_farm_state == "go_to_post") return farm_go_to_post_game_view_step();
    if (bf_farm_state == "go_farming") return farm_go_farming_game_view_step();
    if (bf_farm_state == "walking") return farm_walking_game_view_step();
    if (bf_farm_state == "arrival") return auto_on_off_keeper(data_dict, true);
}

// Side panel and close buttons over the map, on the pass's own lists. Ends
// the pass when it clicked anything; returns when there was nothing to click.
void Game_Ctrl::farm_panel_step(const DataDict& d) {
    if (farm_close_panels(d, true)) throw ContinueLoopException();
}

bool Game_Ctrl::farm_close_panels(const DataDict& d, bool close_target_first) {
    const auto& cls = d.cls_str_list;
    const auto first_collapse = std::find(cls.begin(), cls.end(), "collapse");
    const bool collapse =
        first_collapse != cls.end() &&
        d.obj_center_list.at(static_cast<std::size_t>(first_collapse - cls.begin())).first < 1000;
    const bool close_left = has_cls(cls, "close_left");
    const bool close_target = has_cls(cls, "close_target");
    if (collapse) {
        click_item("collapse", cls, d.obj_center_list);
        logger.info("已點 collapse");
        if (close_left || close_target)
            check_breakloop(0.5);
        else
            farm_short_wait(0.5);
    }
    auto close = [&](const char* name, bool present) {
        if (!present) return;
        click_item(name, cls, d.obj_center_list);
        logger.info(std::string("已點 ") + name);
        check_breakloop(0.5);
    };
    if (close_target_first) {
        close("close_target", close_target);
        close("close_left", close_left);
    } else {
        close("close_left", close_left);
        close("close_target", close_target);
    }
    return collapse || close_left || close_target;
}

// ---------------------------------------------------------------------------
// init
// ---------------------------------------------------------------------------

void Game_Ctrl::farm_init_map_step() {
    press_esc();
    farm_short_wait(0.8);
    throw ContinueLoopException();
}

void Game_Ctrl::farm_init_game_view_step() {
    farm_count_map_open();
    bf_farm_state = "go_to_post";
    press_map();
    check_breakloop(1.0);
    const DataDict d = farm_fresh_frame();
    farm_close_windows(d, /*close_left_first=*/false);
    throw ContinueLoopException();
}

// ---------------------------------------------------------------------------
// go_to_post
// ---------------------------------------------------------------------------

void Game_Ctrl::farm_go_to_post_game_view_step() {
    farm_count_map_open();
    press_map();
    check_breakloop(1.0);
    const DataDict d = farm_fresh_frame();
    farm_close_windows(d, /*close_left_first=*/true);
    throw ContinueLoopException();
}

void Game_Ctrl::farm_count_map_open() {
    // Battlefield farming is bounded by the game loop's watchdog.
    if (vars.cfg_get<bool>("is_bf_farm") || !vars.cfg_get<bool>("is_EPIC_farm")) return;
    if (farm_map_open_run != start_game_time) {  // a new run counts afresh
        farm_map_open_run = start_game_time;
        farm_map_open_num = 0;
    }
    if (farm_map_open_num >= farm_map_open_max) {
        logger.info("已嘗試 " + std::to_string(farm_map_open_num) + " 次仍無法打開地圖, 停止掛機");
        farm_stop_run("停止掛機, 多次嘗試仍無法打開地圖", "Stop running, the map cannot be opened",
                      " 停止掛機, 多次嘗試仍無法打開地圖", " Stop running, the map cannot be opened");
    }
    farm_map_open_num += 1;
}

bool Game_Ctrl::farm_frame_recognised(const DataDict& d) {
    static const char* const kMarks[] = {"map",        "gaming_tag",   "target_with_close", "target",
                                         "collapse",   "close_left",   "close_target",      "red",
                                         "blue_house", "blue_wind",    "gray",              "gray_circle"};
    for (const char* m : kMarks)
        if (d.has(m)) return true;
    return false;
}

void Game_Ctrl::farm_count_bad_frame(bool bad) {
    // Battlefield farming is bounded by the game loop's watchdog.
    if (vars.cfg_get<bool>("is_bf_farm") || !vars.cfg_get<bool>("is_EPIC_farm")) return;
    if (farm_bad_frames_run != start_game_time) {  // a new run counts afresh
        farm_bad_frames_run = start_game_time;
        farm_bad_frames_since = -1.0;
    }
    if (!bad) {
        farm_bad_frames_since = -1.0;
        return;
    }
    const double now = clock->now();
    if (farm_bad_frames_since < 0) farm_bad_frames_since = now;
    if (now - farm_bad_frames_since > farm_bad_frames_limit) {
        logger.info("畫面已無法辨識超過 " + pyfmt::py_float(farm_bad_frames_limit) + " 秒, 停止掛機");
        farm_stop_run("停止掛機, 畫面長時間無法辨識", "Stop running, the screen cannot be recognised",
                      " 停止掛機, 畫面長時間無法辨識", " Stop running, the screen cannot be recognised");
    }
}

void Game_Ctrl::farm_go_to_post_map_step(const DataDict& data_dict) {
    user_choose_farming_point = random->choice(bf_map_points);
    const FarmPoint point = *user_choose_farming_point;

    if (vars.cfg_get<bool>("is_EPIC_farm")) {
        const DataDict d = farm_fresh_frame();
        if (has_cls(d.cls_str_list, "close_left")) {
            click_item("close_left", d.cls_str_list, d.obj_center_list);
            logger.info("已點 close_left");
            check_breakloop(0.5);
            throw ContinueLoopException();
        }
        if (EPIC_MAP == "EPIC_HS_90") {
            click_bookmark(true);
            check_breakloop(0.3);
            if (const auto row = dungeon_bookmark_row(point.map_name)) {
                farm_click_bookmark_row(*row, true);
                farm_click_bookmark_row(*row, true);
            }
            check_breakloop(0.5);
            click_tp_bookmark_confirm();
            farm_short_wait(2.0);
            if (vars.cfg_get<bool>("is_extend_loading_time")) check_breakloop(5.0);
        }
        bf_farm_state = "go_farming";
        throw ContinueLoopException();
    }

    // Battlefield.
    const bool check_title = vars.cfg_get<int>("server_type") == 0;
    if (check_title && !has_cls(data_dict.cls_str_list, BF_OBJECT_NAME)) farm_stop_wrong_bf();

    click_bookmark();
    check_breakloop(0.3);
    farm_log_entry(capture_game_window(), " 點擊激戰收藏", " Clicked BF bookmark", false);

    if (const auto row = bf_bookmark_row(BF_MAP, point.map_name, enter_bf_from_base)) {
        farm_click_bookmark_row(*row);
        farm_click_bookmark_row(*row);
    }

    if (enter_bf_from_base && is_bf_entrance_zone(point.map_name)) {
        farm_short_wait(8.0);
        bf_farm_state = "go_farming";
        throw ContinueLoopException();
    }

    check_breakloop(0.5);
    click_tp_bookmark_confirm();
    farm_short_wait(8.0);
    if (vars.cfg_get<bool>("is_extend_loading_time")) check_breakloop(5.0);

    DataDict d = farm_fresh_frame();
    if (!has_cls(d.cls_str_list, "gaming_tag")) {
        logger.info("已等待 3 秒, 之後會在地圖中, 但偵測不到 gaming_tag, 可能是 loading 還沒結束, 再等待 8 秒");
        check_breakloop(8.0);
    }

    press_map();
    check_breakloop(1.0);
    d = farm_fresh_frame();
    if (check_title && !has_cls(d.cls_str_list, BF_OBJECT_NAME)) farm_stop_wrong_bf();

    press_esc();
    check_breakloop(1.0);

    if (const auto drag = bf_map_drag(point.map_name)) {
        press_map();
        check_breakloop(2.0);
        click_bf_map_collapse();
        check_breakloop(0.5);
        d = farm_fresh_frame();
        if (d.has("close_target") || d.has("close_left")) {
            farm_close_windows(d, /*close_left_first=*/true);
            d = farm_fresh_frame();
        }
        farm_map_drag(*drag, farm_drag_start(d.obj_center_list));
        check_breakloop(0.5);
    }
    bf_farm_state = "go_farming";
    throw ContinueLoopException();
}

void Game_Ctrl::farm_map_drag(const FarmMapDrag& drag, Point start) {
    // Lengths scaled in floating point, then cut toward zero.
    const int dx = static_cast<int>(drag.delta_x * drag_len_ratio);
    const int dy = static_cast<int>(drag.delta_y * drag_len_ratio);
    mouse_drag(drag.direction, start.first, start.second, dx, dy);
}

void Game_Ctrl::farm_click_bookmark_row(int row, bool has_time) {
    switch (row) {
        case 0: return click_bookmark_0(has_time);
        case 1: return click_bookmark_1(has_time);
        case 2: return click_bookmark_2(has_time);
        case 3: return click_bookmark_3(has_time);
        case 4: return click_bookmark_4(has_time);
        case 5: return click_bookmark_5(has_time);
        case 6: return click_bookmark_6(has_time);
        case 7: return click_bookmark_7(has_time);
        default: throw std::out_of_range("no bookmark row " + std::to_string(row));
    }
}

void Game_Ctrl::farm_stop_wrong_bf() {
    const std::string& n = BF_OBJECT_NAME;
    farm_stop_run("停止掛機, 選擇在激戰 " + n + " 地圖掛機, 但目前地圖不在激戰 " + n,
                  "Stop running, select to farm in " + n + " map, but now not in " + n + " map",
                  " 停止掛機, 選擇在激戰 " + n + " 地圖掛機, 但目前地圖不在激戰 " + n,
                  " Stop running, select to farm in " + n + " map, but now not in " + n + " map");
}
