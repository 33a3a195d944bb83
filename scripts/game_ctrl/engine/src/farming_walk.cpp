// Walking to the farming point and arriving there (sub-state `walking`), the
// automatic-combat keeper at the point (sub-state `arrival` and the whole of
// tower farming), and monster gathering by short walks.
#include <algorithm>
#include <numeric>

#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "game_ctrl/key_hold.h"
#include "signal/main_ui_signal.h"

namespace {

constexpr double kWalkingLimit = 300.0;  // s, compared strictly greater
constexpr int kArrivalChecks = 2;        // map checks in a row without the marker
constexpr int kRecheckDrag = 150;        // px, not scaled by the drag ratio
constexpr int kDragUpFromY = 600;        // farming point y from which the drag goes up
constexpr double kGatherInterval = 60.0;
constexpr double kGatherWalk = 3.0;
// The combat toggle counts only once a later frame shows combat on. Without
// that, it is pressed again on the next "off" vote, at most this many times,
// and never waited on longer than this; then the run stops with a report.
constexpr int kAutoTogglePresses = 3;
constexpr double kAutoToggleConfirmLimit = 120.0;  // s

}  // namespace

// ---------------------------------------------------------------------------
// walking
// ---------------------------------------------------------------------------

void Game_Ctrl::farm_walking_limit_test() {
    if (!(clock->now() - walking_start_time > kWalkingLimit)) return;
    if (arrival_failed_num >= 1) {
        // Second limit in a row: farm where the character stands.
        farm_log_entry(img_copy, " 已經走了 300 秒仍然無法抵達目的地, 直接開始 auto 掛機",
                       " Already walked for 300 seconds and still unable to reach the destination, directly start "
                       "auto farming",
                       true);
        logger.info("已經走了 300 秒, 直接開始 auto 掛機");
        bf_farm_state = "arrival";
        arrival_failed_num = 0;
        check_breakloop(0.0);
        throw ContinueLoopException();
    }
    arrival_failed_num += 1;
    logger.info("已經走了 300 秒, 但還是沒有到達目的地, 再重頭走一次");
    farm_log_entry(img_copy, " 已經走了 300 秒, 但還是沒有到達目的地, 再重頭走一次",
                   " Already walked for 300 seconds and still unable to reach the destination, retrying from the "
                   "beginning",
                   false);
    check_breakloop(0.0);
    press_esc();
    check_breakloop(1.0);
    success_escape_to_base();
    check_breakloop(5.0);
    if (vars.cfg_get<bool>("is_bf_farm"))
        change_state("from_base_to_bf");
    else if (vars.cfg_get<bool>("is_EPIC_farm"))
        change_state("from_base_to_EPIC");
    throw ContinueLoopException();
}

void Game_Ctrl::farm_reached_point() {
    success_arrival_num = 0;
    logger.info("已經走到farming point, 開始掛機");
    bf_farm_state = "arrival";
    arrival_failed_num = 0;
    farm_log_entry(img_copy, " 已經走到掛機點, 開始掛機", " Already reached the farming point, starting to farm", false);
    press_esc();
}

void Game_Ctrl::farm_walking_map_step(const DataDict& d) {
    const int n = d.count("target_with_close");
    if (n >= 2) return;  // not judged; the map stays open
    if (n == 1) {
        logger.info("正在走動");
        success_arrival_num = 0;
        check_HP_already = false;
        press_esc();
        farm_short_wait(0.8);
        throw ContinueLoopException();
    }
    if (!farm_frame_recognised(d)) {
        // A loading screen or a fade (dungeon farming takes such frames for
        // the map): no evidence either way, look again.
        logger.info("畫面無法辨識, 不判斷是否抵達");
        farm_short_wait(0.8);
        throw ContinueLoopException();
    }
    logger.info("target_with_close, target 都沒有");
    success_arrival_num += 1;
    if (success_arrival_num < kArrivalChecks) {
        farm_short_wait(0.8);
        throw ContinueLoopException();
    }
    if (vars.cfg_get<bool>("is_bf_farm")) {
        const Point start = farm_drag_start(d.obj_center_list);
        const int point_y = user_choose_farming_point ? user_choose_farming_point->y : 0;
        mouse_drag(point_y >= kDragUpFromY ? "up" : "down", start.first, start.second, kRecheckDrag, kRecheckDrag);
        check_breakloop(1.0);
        const DataDict again = farm_fresh_frame();
        if (!farm_frame_recognised(again)) {
            // A loading screen or a fade after the drag says nothing about
            // the marker: the next map pass looks again.
            logger.info("往上或下拉後畫面無法辨識, 不判斷是否抵達");
        } else if (again.count("target_with_close") == 0) {
            logger.info("再次檢查 target_with_close, target 都沒有");
            farm_reached_point();
        } else {
            logger.info("往上或下拉後, 重新偵測到 target_with_close, 還在 walking");
            farm_log_entry(img_copy, " 往上或下拉後, 重新偵測到還在走路中",
                           " After dragging up or down, re-detected still walking", false);
            success_arrival_num = 0;
            check_HP_already = false;
            press_esc();
            farm_short_wait(0.8);
        }
    } else if (vars.cfg_get<bool>("is_EPIC_farm")) {
        farm_reached_point();
    }
    farm_short_wait(0.8);
    throw ContinueLoopException();
}

void Game_Ctrl::farm_walking_game_view_step() {
    if (!check_HP_already) {
        // Leave this pass's frame to the survival checks.
        check_HP_already = true;
        return;
    }
    farm_count_map_open();
    press_map();
    check_breakloop(1.0);
    click_bf_map_collapse();
    check_breakloop(0.5);
    DataDict d = farm_fresh_frame();
    farm_close_windows(d, /*close_left_first=*/true);
    d = farm_fresh_frame();
    const Point start = farm_drag_start(d.obj_center_list);
    if (user_choose_farming_point)
        if (const auto drag = bf_map_drag(user_choose_farming_point->map_name)) farm_map_drag(*drag, start);
    farm_short_wait(0.6);
    throw ContinueLoopException();
}

// ---------------------------------------------------------------------------
// arrival and tower farming
// ---------------------------------------------------------------------------

void Game_Ctrl::farm_arrival_map_step() {
    press_esc();
    farm_short_wait(0.8);
    throw ContinueLoopException();
}

void Game_Ctrl::auto_on_off_keeper(const DataDict& d, bool show_label) {
    if (show_label && main_ui_signal) {
        const bool zh = farm_zh();
        if (vars.cfg_get<bool>("is_bf_farm"))
            main_ui_signal->set_label_log(zh ? "已在激戰之地掛機" : "BF farming");
        else if (vars.cfg_get<bool>("is_EPIC_farm"))
            main_ui_signal->set_label_log(zh ? "已在EPIC掛機" : "EPIC farming");
    }
    const auto& cls = d.cls_str_list;
    const auto seen = [&](const char* c) { return std::find(cls.begin(), cls.end(), c) != cls.end(); };
    if (seen("auto_off"))
        auto_on_off_list.push_back(-1);
    else if (seen("auto_on"))
        auto_on_off_list.push_back(1);

    const int n = auto_on_off_success_num;
    if (static_cast<int>(auto_on_off_list.size()) == n) {
        const int sum = std::accumulate(auto_on_off_list.begin(), auto_on_off_list.end(), 0);
        if (sum == n) {
            logger.info("掛機成功");
            bf_farm_search_zuve_timeout = clock->now();
            auto_on_off_list.clear();
            is_auto_on_off_success = true;
            auto_on_off_unconfirmed_presses = 0;
        } else if (sum == -n) {
            if (auto_on_off_unconfirmed_presses >= kAutoTogglePresses) auto_on_off_failed();
            press_auto_combat();
            logger.info("已切換成 auto_on, 開始掛機");
            auto_on_off_list.clear();
            // Confirmed only by a later vote of frames showing combat on.
            if (auto_on_off_unconfirmed_presses++ == 0) auto_on_off_first_press_time = clock->now();
        } else {
            auto_on_off_list.erase(auto_on_off_list.begin());
        }
    }
    if (auto_on_off_unconfirmed_presses > 0 &&
        clock->now() - auto_on_off_first_press_time > kAutoToggleConfirmLimit)
        auto_on_off_failed();
}

void Game_Ctrl::auto_on_off_failed() {
    logger.info("自動戰鬥無法開啟");
    farm_stop_run("無法開啟自動戰鬥, 已停止掛機", "Auto combat could not be switched on, stopped",
                  " 按了自動戰鬥鍵, 但畫面一直沒有顯示自動戰鬥開啟, 已停止掛機",
                  " Pressed the auto combat key, but the screen never showed auto combat on, stopped");
}

void Game_Ctrl::quellspire_farm(const DataDict& data_dict) {
    if (!farm_power_saving_rule(data_dict)) return;
    auto_on_off_keeper(data_dict, false);
}

// ---------------------------------------------------------------------------
// Monster gathering
// ---------------------------------------------------------------------------

void Game_Ctrl::group_monster_func() {
    if (bf_farm_state != "arrival") return;
    if (clock->now() - group_monster_time < kGatherInterval) return;
    if (group_monster_state == "W") {
        KeyHold hold(*this, KeyHold::Direction::Forward);
        check_breakloop(kGatherWalk);  // a stop releases the key on the way out
        hold.release();
        group_monster_state = "S";
    } else if (group_monster_state == "S") {
        KeyHold hold(*this, KeyHold::Direction::Backward);
        check_breakloop(kGatherWalk);
        hold.release();
        group_monster_state = "W";
    }
    group_monster_time = clock->now();
}
