// Travel from base back into the farming area: the battlefield (menu icon,
// pilot, direct entry or queue) or a dungeon level (menu list, arrival
// proved by the markers of the world map).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

namespace {

constexpr int kMenuTries = 5;
constexpr int kPilotDetections = 5;
constexpr int kPilotHits = 2;
constexpr int kEntryChecks = 2;
constexpr double kQueueLimit = 7200.0;
constexpr double kLongQueue = 600.0;
// Dungeon arrival markers count only right of this x.
constexpr int kMarkerLimitX = 970;

bool is_battlefield(const std::string& place) {
    return place == "BF1" || place == "BF2" || place == "BF3" || place == "BF4" || place == "BF5";
}

bool is_dungeon_level(const std::string& place) {
    return place == "EPIC_HS_90" || place == "EPIC_HS_118" || place == "EPIC_TS_86" || place == "EPIC_TS_97" ||
           place == "EPIC_TS_110" || place == "EPIC_TS_126";
}

int right_side_count(const DataDict& dd, const std::string& cls) {
    int n = 0;
    for (int i : dd.indices(cls))
        if (dd.obj_center_list[i].first > kMarkerLimitX) ++n;
    return n;
}

// The first "bf_icon" right of the middle of the client area, if any.
std::optional<std::pair<int, int>> right_bf_icon(const DataDict& dd, int w) {
    for (int i : dd.indices("bf_icon"))
        if (dd.obj_center_list[i].first > w / 2) return dd.obj_center_list[i];
    return std::nullopt;
}

}  // namespace

void Game_Ctrl::from_base_to_somewhere(const std::string& target_place) {
    if (is_battlefield(target_place))
        travel_to_battlefield();
    else if (is_dungeon_level(target_place))
        travel_to_dungeon(target_place);
}

void Game_Ctrl::travel_to_battlefield() {
    const bool zh = supplies_zh();
    const bool more_debug = vars.cfg_get<bool>("is_more_debug_info");

    // 1-2. Open the menu and click its battlefield icon.
    bool icon_clicked = false;
    for (int attempt = 1; attempt <= kMenuTries && !icon_clicked; ++attempt) {
        click_menu();
        const DataDict dd = supplies_detect(0.8);
        if (const auto icon = right_bf_icon(dd, w)) {
            logger.info("找到右側 bf_icon");
            if (more_debug)
                supplies_entry(img_copy, telegram_msg_name + (zh ? " 找到右側 bf_icon" : " Found right bf_icon"), false);
            mouse_click_left(*icon);
            icon_clicked = true;
            break;
        }
        logger.info("未找到右側 bf_icon, 重試 " + std::to_string(attempt) + "/" + std::to_string(kMenuTries));
        check_breakloop(1.0);
    }
    if (!icon_clicked) {
        supplies_stop(zh ? "停止掛機, 無法點擊 選單中的激戰之地" : "Cannot click BF in menu, stop running", img_copy,
                      telegram_msg_name +
                          (zh ? " 無法點擊 選單中的激戰之地, 停止掛機" : " Cannot click BF in menu, stop running"),
                      true);
    }

    // 3. Let the battlefield list settle.
    check_breakloop(2.0);
    if (vars.cfg_get<int>("server_type") == 1) mouse_click_left({712, 472});
    img = supplies_capture_frame();
    img_copy = img.clone();
    if (more_debug)
        supplies_entry(img_copy, telegram_msg_name + (zh ? " 已點擊右側 bf_icon" : " Clicked right bf_icon"), false);

    // 4. The pilot must be seen in two frames in a row.
    bool pilot_clicked = false;
    int hits = 0;
    for (int i = 0; i < kPilotDetections; ++i) {
        const DataDict dd = supplies_detect(1.0);
        hits = dd.has(ENTER_TO_BF_NAME) ? hits + 1 : 0;
        if (hits >= kPilotHits) {
            click_first_item(ENTER_TO_BF_NAME, dd.obj_name_obj_index_dict, dd.obj_center_list);
            pilot_clicked = true;
            break;
        }
    }

    // 5. Pilot missed: back to base and try again, a bounded number of times.
    if (!pilot_clicked) {
        if (reach_bf_pilot_num >= reach_bf_pilot_num_max) {
            supplies_stop(zh ? "停止掛機, 無法到達激戰之地飛行員" : "Stop running, Unable to reach the BF pilot", img_copy,
                          telegram_msg_name +
                              (zh ? " 停止掛機, 無法到達激戰之地飛行員" : " Unable to reach the BF pilot, stop running"),
                          true);
        }
        logger.info("無法到激戰之地飛行員, 再試一次");
        bf_farm_search_zuve_timeout = clock->now();
        ++reach_bf_pilot_num;
        supplies_label(zh ? "無法到激戰之地飛行員, 再試一次" : "Unable to reach the BF pilot, trying again.");
        check_breakloop(0.0);
        press_return_base();
        check_breakloop(8.0);
        throw ContinueLoopException();
    }

    // 6. Direct entry or queue.
    reach_bf_pilot_num = 0;
    std::optional<DataDict> queue_frame;
    for (int i = 0; i < kEntryChecks; ++i) {
        DataDict dd = supplies_detect(10.0);
        if (dd.has("gaming_tag") && dd.has("sundries")) {
            logger.info("成功進入激戰之地");
            const std::string text = zh ? "成功進入激戰之地, 無須排隊" : "Successfully entered BF, no need queue";
            supplies_label(text);
            supplies_entry(std::nullopt, text, false);
            break;
        }
        if (dd.has("confirm")) {
            queue_frame = std::move(dd);
            break;
        }
    }

    if (queue_frame) battlefield_queue(*queue_frame);

    // 9. Arrival.
    bf_farm_search_zuve_timeout = clock->now();
    change_state("normal");
    bf_farm_state = "init";
    enter_bf_from_base = true;
}

void Game_Ctrl::battlefield_queue(const DataDict& confirm_frame) {
    const bool zh = supplies_zh();

    // 7. Join the queue: confirm until the dialogs are gone, for a bounded time.
    logger.info("沒測偵測 gaming_tag 或 sundries, 激戰之地飽和, 正在排隊進入");
    {
        const std::string text = zh ? "激戰之地飽和, 正在排隊進入" : "BF is full, waiting to enter";
        supplies_label(text);
        supplies_entry(std::nullopt, text, false);
    }
    click_first_item("confirm", confirm_frame.obj_name_obj_index_dict, confirm_frame.obj_center_list);
    check_breakloop(3.0);
    const double confirm_start = clock->now();
    for (;;) {
        const DataDict dd = supplies_detect(1.0);
        if (!dd.has("confirm")) break;
        if (clock->now() - confirm_start > bf_queue_confirm_limit) {
            const std::string text = zh ? "停止掛機, 排隊進入激戰之地的確認視窗一直出現"
                                        : "Stop running, the BF queue confirmation keeps showing";
            supplies_stop(text, img_copy, telegram_msg_name + " " + text, true);
        }
        click_first_item("confirm", dd.obj_name_obj_index_dict, dd.obj_center_list);
    }
    const double queue_start = clock->now();

    // 8. Wait in the queue until the battlefield's title shows on the map.
    for (;;) {
        if (clock->now() - queue_start > kQueueLimit) {
            const std::string text = zh ? "停止掛機, 排隊進入激戰之地超過 120 分鐘都沒回應"
                                        : "Stop running, queued to enter BF for more than 120 minutes without response";
            supplies_stop(text, std::nullopt, text, true);
        }
        const DataDict dd = supplies_detect(2.0);
        if (dd.has(ENTER_TO_BF_NAME)) {
            press_esc();
        } else if (dd.has("confirm")) {
            click_first_item("confirm", dd.obj_name_obj_index_dict, dd.obj_center_list);
        } else if (dd.has("gaming_tag")) {
            press_map();
        } else if (dd.has("map")) {
            if (dd.has("close_left") || dd.has("close_target")) {
                if (dd.has("close_target")) {
                    click_first_item("close_target", dd.obj_name_obj_index_dict, dd.obj_center_list);
                    logger.info("已點 close_target");
                    check_breakloop(0.5);
                }
                if (dd.has("close_left")) {
                    click_first_item("close_left", dd.obj_name_obj_index_dict, dd.obj_center_list);
                    logger.info("已點 close_left");
                    check_breakloop(0.5);
                }
                check_breakloop(1.0);
            }
            const DataDict map_dd = supplies_detect(0.0);
            if (map_dd.has(BF_OBJECT_NAME)) break;
            press_esc();
            check_breakloop(1.0);
            press_jump();
            check_breakloop(1.0);
            bf_farm_search_zuve_timeout = clock->now();
        }
    }

    logger.info("成功排隊進入激戰之地");
    press_esc();
    const DataDict dd = supplies_detect(1.0);
    if (dd.has(ENTER_TO_BF_NAME)) {
        click_menu();
        check_breakloop(1.0);
    }
    const cv::Mat frame = supplies_capture_frame();
    supplies_entry(frame, telegram_msg_name + (zh ? " 成功排隊進入激戰之地" : " Successfully queued to enter BF"), clock->now() - queue_start > kLongQueue);
}

void Game_Ctrl::travel_to_dungeon(const std::string& target_place) {
    const bool zh = supplies_zh();

    // 1-2. Open the menu and click its dungeon entry.
    bool entry_clicked = false;
    for (int attempt = 1; attempt <= kMenuTries && !entry_clicked; ++attempt) {
        click_menu();
        const DataDict dd = supplies_detect(0.8);
        if (right_bf_icon(dd, w)) {
            logger.info("找到右側 bf_icon");
            mouse_click_left({static_cfg_int("menu_dungeon_x"), static_cfg_int("menu_dungeon_y")});
            logger.info("已點擊右側 \"副本\"");
            entry_clicked = true;
            break;
        }
        logger.info("未找到右側 bf_icon, 無法點擊\"副本\", 重試 " + std::to_string(attempt) + "/" +
                    std::to_string(kMenuTries));
        check_breakloop(1.0);
    }
    if (!entry_clicked) {
        supplies_stop(zh ? "停止掛機, 無法點擊 副本" : "Cannot click Dungeon", img_copy,
                      telegram_msg_name + (zh ? " 無法點擊 副本, 停止掛機" : " Cannot click Dungeon, stop running"), true);
    }

    // 3. Choose the level.
    check_breakloop(2.0);
    const Point epic_pos{static_cfg_int("epic_pos_in_dungeon_x"), static_cfg_int("epic_pos_in_dungeon_y")};
    if (target_place == "EPIC_HS_90") {
        const int server_type = vars.cfg_get<int>("server_type");
        if (server_type == 0) {
            mouse_click_left({static_cfg_int("special_pos_in_dungeon_x"), static_cfg_int("special_pos_in_dungeon_y")});
            check_breakloop(1.0);
            mouse_click_left({142, 484});
        } else if (server_type == 1) {
            mouse_click_left(epic_pos);
        }
        check_breakloop(1.0);
        mouse_click_left({1120, 140});
    } else if (target_place == "EPIC_HS_118") {
        mouse_click_left(epic_pos);
        check_breakloop(1.0);
        mouse_click_left({1120, 140});
    } else {
        mouse_click_left(epic_pos);
        check_breakloop(1.0);
        mouse_click_left({static_cfg_int("second_pos_in_epic_x"), static_cfg_int("second_pos_in_epic_y")});
        check_breakloop(1.0);
        if (target_place == "EPIC_TS_86") {
            mouse_click_left({1120, 140});
        } else {
            const int row_y = target_place == "EPIC_TS_97" ? 195 : target_place == "EPIC_TS_110" ? 250 : 300;
            mouse_click_left({1120, row_y});
            check_breakloop(0.5);
            mouse_click_left({1120, row_y});
        }
    }

    // 4. Start, let it load, open the map.
    check_breakloop(1.0);
    mouse_click_left({715, 450});
    check_breakloop(10.0);
    if (vars.cfg_get<bool>("is_extend_loading_time")) check_breakloop(10.0);
    press_map();
    const DataDict dd = supplies_detect(3.0);

    // 5. The map's markers right of x 970 prove the arrival.
    const int gray = right_side_count(dd, "gray");
    const int gray_circle = right_side_count(dd, "gray_circle");
    const int red = right_side_count(dd, "red");
    const bool arrived = target_place == "EPIC_HS_90" ? (gray >= 2 && red == 1) : (gray + gray_circle >= 1 && red == 1);
    const cv::Mat frame = supplies_capture_frame();

    if (arrived) {
        logger.info("成功進入副本");
        supplies_entry(frame, telegram_msg_name + (zh ? " 成功進入副本" : " Successfully enter the dungeon"), false);
        press_esc();
        bf_farm_search_zuve_timeout = clock->now();
        change_state("normal");
        bf_farm_state = "init";
        enter_bf_from_base = true;
        return;
    }
    logger.info("進入副本失敗");
    // An unattended user hears of this stop like of every other one.
    supplies_stop(zh ? "停止掛機, 進入副本失敗" : "Stop running, failed to enter the dungeon", frame,
                  telegram_msg_name + (zh ? " 進入副本失敗" : " Failed to enter the dungeon"), true);
}
