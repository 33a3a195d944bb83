// The start step of a run, first two stages: the checks that can refuse the
// run (settings, boss table, Telegram name, quick slots, game window,
// models) and the run fields every routine reads. The last stage (log
// viewer, screen tables, plugin link, start delay) is run_start_env.cpp.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "common/pyfmt.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

using Json = nlohmann::ordered_json;

namespace {

// The refusals of the start step, each with its Chinese and English box.
struct Refusal {
    const char* zh_title;
    const char* zh_text;
    const char* en_title;
    const char* en_text;
};

const char* const kRowR_en =
    "This level of farming location has not been set yet. Please set the farming point in the map setting on the "
    "left side";

const Refusal kRowA{"錯誤", "由於激戰地圖大改, 激戰尋王目前無法使用", "ERROR",
                    "Due to the major changes in the battlefield map, the search boss function is currently "
                    "unavailable"};
const Refusal kRowB{"錯誤", "激戰掛機, Quellspire掛機, 副本掛機 只能選取一種模式", "ERROR",
                    "Only one mode can be selected: BF AFK, Quellspire AFK, Dungeon AFK"};
const Refusal kRowC{"錯誤", "請選擇掛機模式: 激戰掛機, Quellspire掛機, 副本掛機", "ERROR",
                    "Please select one mode: BF AFK, Quellspire AFK, Dungeon AFK"};
const Refusal kRowD{"錯誤", "目前只支援Quellspire(5樓以上)的瞬間移動逃跑掛機方式, 請改用瞬間移動逃跑", "ERROR",
                    "Only support TP escape from Quellspire 5F or above, please use TP escape"};
const Refusal kRowE{"錯誤", "Quellspire掛機需要勾選 \"被攻擊才需逃跑\"", "ERROR",
                    "Quellspire Farm requires \"Escape when atk\" to be checked"};
const Refusal kRowF{"錯誤", "Quellspire掛機時, 不支援 \"偵測補品數量 自動回村補水\", 請取消勾選", "ERROR",
                    "Auto buy supplies is invalid when Quellspire Farm"};
const Refusal kRowG{"錯誤", "Quellspire掛機時, 需要勾選 \"原地開始\"", "ERROR",
                    "Quellspire Farm requires \"Directly\" to be checked"};
const Refusal kRowH{"錯誤", "Quellspire掛機時, 不支援 \"自動返回掛機\", 請取消勾選", "ERROR",
                    "\"Return back AFK\" is invalid when Quellspire Farm, please uncheck it"};
const Refusal kRowI{"錯誤", "血量過低逃跑, 請改用 \"返回據點\" 逃跑", "ERROR",
                    "The current method of escaping from posts and shelters in the BF is no longer effective. "
                    "Please use the return-base method to escape."};
const Refusal kRowJ{"錯誤",
                    "據點返回卷軸 以及 瞬間移動卷軸沒設定，請根據遊戲中的數字快捷鍵(1~8)設定好，再按下開始掛機",
                    "ERROR",
                    "Base Return Scroll and Teleport Scroll are not set. Please set them according to the number "
                    "hotkeys (1~8) in the game, and then press Start."};
const Refusal kRowK{"WARNING", "請選擇一個有效的遊戲視窗", "WARNING", "Please select a valid game window"};
const Refusal kRowL{"ERROR", "視窗不存在, 請重新整理視窗列表", "ERROR",
                    "Window does not exist, please refresh the window list"};
const Refusal kRowM{"錯誤", "取得遊戲視窗位置失敗, 請確認遊戲視窗有開啟且沒有被最小化", "ERROR",
                    "Failed to get game window position. Please make sure the game window is open and not "
                    "minimized."};
const Refusal kRowN{"錯誤", "請勿把遊戲視窗縮下去", "錯誤", "Do not minimize the game window"};
const Refusal kRowP{"錯誤", "AI模型還沒載入完成, 請稍後再試", "ERROR",
                    "AI model is not loaded yet, please try again later"};
const Refusal kRowQ{"錯誤", "\"被攻擊才需逃跑\" 需要啟用 \"低血量逃跑\" 功能", "ERROR",
                    "\"Escape when atk\" requires \"Low HP escape\" to be enabled"};
const Refusal kRowR{"錯誤", "此等級的掛機地點尚未設定 (激戰), 請到外掛左側欄位的 \"地圖\" 設定掛機點", "ERROR",
                    kRowR_en};
const Refusal kRowS{"錯誤", "此等級的掛機地點尚未設定 (副本掛機), 請到外掛左側欄位的 \"地圖\" 設定掛機點", "ERROR",
                    kRowR_en};
const Refusal kRowT{"錯誤", "請勿將據點回城卷軸 或 瞬移卷軸 設定為 HP 過低按下的快捷鍵", "ERROR",
                    "Please do not set the Base Return Scroll or Teleport Scroll to the hotkey for low HP detection"};
const Refusal kRowU{"錯誤", "請勿將據點回城卷軸 或 瞬移卷軸 設定為 固定間隔按下的快捷鍵", "ERROR",
                    "Please do not set the Base Return Scroll or Teleport Scroll to the hotkey for fixed interval "
                    "detection"};
const Refusal kRowV{"錯誤", "請勿將據點回城卷軸 或 瞬移卷軸 設定為 死亡復活按下的快捷鍵", "ERROR",
                    "Please do not set the Base Return Scroll or Teleport Scroll to the hotkey for resurrection"};

bool cfg_bool(const Game_Ctrl& g, const char* key) { return g.vars.cfg_get<bool>(key); }
int cfg_int(const Game_Ctrl& g, const char* key) { return g.vars.cfg_get<int>(key); }
std::string cfg_str(const Game_Ctrl& g, const char* key) { return g.vars.cfg_get<std::string>(key); }

bool is_zh(const Game_Ctrl& g) {
    const Json v = g.vars.cfg_value("now_language");
    return v.is_string() && v.get<std::string>() == "zh-TW";
}

void show_box(Game_Ctrl& g, const std::string& title, const std::string& text) {
    if (g.main_ui_signal) g.main_ui_signal->trigger_QMessageBox(title, text);
}

// Shows the refusal's box in the user's language; always false.
bool refuse(Game_Ctrl& g, const Refusal& r) {
    if (is_zh(g))
        show_box(g, r.zh_title, r.zh_text);
    else
        show_box(g, r.en_title, r.en_text);
    return false;
}

// Row O: the required client size is part of the text.
bool refuse_resolution(Game_Ctrl& g) {
    const std::string size = std::to_string(g.VALID_W) + " x " + std::to_string(g.VALID_H) + "\"";
    if (is_zh(g))
        show_box(g, "錯誤", "請到遊戲設定 -> 環境 -> 畫面設定選擇 \"視窗模式\", 畫面大小選擇 \"" + size);
    else
        show_box(g, "ERROR",
                 "Go to Duskmere Settings -> Environment -> Grapics -> Display settings: \"Windowed\", Display "
                 "size: \"" +
                     size);
    return false;
}

// A whole number of a stored farming point (integers stay exact, a real
// number loses its fraction).
int point_coord(const Json& v) {
    if (v.is_number_integer()) return v.get<int>();
    return static_cast<int>(v.get<double>());
}

// The farming points stored under `level` in the point table `key`; empty
// when the level is missing or holds no point. The load keeps only points of
// the right shape; one that is not fails naming the entry.
std::vector<FarmPoint> farm_points_for(const Variables& v, const std::string& key, const std::string& level) {
    const Json table = v.cfg_value(key);
    std::vector<FarmPoint> out;
    if (!table.is_object()) return out;
    const auto it = table.find(level);
    if (it == table.end() || !it->is_array()) return out;
    for (const Json& p : *it) {
        try {
            FarmPoint fp;
            fp.map_name = p.at(0).get<std::string>();
            fp.x = point_coord(p.at(1));
            fp.y = point_coord(p.at(2));
            out.push_back(std::move(fp));
        } catch (const nlohmann::json::exception& e) {
            throw v.setting_error(key, "farm point " + p.dump() + " of '" + level + "': " + e.what());
        }
    }
    return out;
}

// An item kind put in a quick slot that does not exist: the run would find
// no key for it. The box names the setting, the kind and the slot.
bool refuse_quick_slot(Game_Ctrl& g, const std::string& kind, const Json& slot) {
    const std::string file = g.vars.CFG_JSON_FILE;
    const std::string named = slot.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    g.logger.warning("item_dict: " + kind + " in quick slot " + named + ", which does not exist");
    if (is_zh(g))
        show_box(g, "錯誤",
                 "設定檔 " + file + " 的 item_dict 把 " + kind + " 放在快捷欄 " + named +
                     ", 但沒有這個快捷欄, 請到設定頁的快捷欄位重新選擇, 再按下開始掛機");
    else
        show_box(g, "ERROR",
                 "The setting item_dict in " + file + " puts " + kind + " in the quick slot " + named +
                     ", which does not exist. Please choose the quick slots again on the settings page, and then "
                     "press Start.");
    return false;
}

// The settings-file value as the log shows it.
std::string cfg_text(const Game_Ctrl& g, const char* key) {
    try {
        return pyfmt::py_repr_json(g.vars.cfg_value(key));
    } catch (const std::exception&) {
        return "None";
    }
}

// Stage two: the run fields. False after a refusal of this stage.
bool set_run_fields(Game_Ctrl& g, const platform::Rect& rect) {
    Variables& v = g.vars;
    const double now = g.clock->now();

    // 1. Client geometry.
    g.x1 = rect.left;
    g.y1 = rect.top;
    g.w = rect.right - rect.left;
    g.h = rect.bottom - rect.top;
    g.x2 = rect.right;
    g.y2 = rect.bottom;
    g.logger.info("{'top': " + std::to_string(g.y1) + ", 'left': " + std::to_string(g.x1) +
                  ", 'width': " + std::to_string(g.w) + ", 'height': " + std::to_string(g.h) + "}");
    g.w_ratio = static_cast<double>(g.w) / static_cast<double>(g.resize_size);
    g.h_ratio = static_cast<double>(g.h) / static_cast<double>(g.resize_size);

    // 2. Stop origin, votes and per-pass pause.
    v.trigger_stop_from_button = true;
    g.auto_on_off_list.clear();
    g.detect_warning_escape_list.clear();
    g.wait_time = 0.0;
    switch (cfg_int(g, "ai_infer_speed")) {
        case 0:
            g.auto_on_off_success_num = 4;
            g.wait_time = 0.1;
            break;
        case 2:
            g.auto_on_off_success_num = 2;
            g.wait_time = 1.0;
            break;
        default:
            g.auto_on_off_success_num = 3;
            g.wait_time = 0.4;
            break;
    }
    g.detect_warning_escape_success_num = 2;
    g.is_auto_on_off_success = false;
    g.auto_on_off_unconfirmed_presses = 0;

    // 3. Limits and their time windows.
    g.dead_success_cou = 0;
    g.dead_num = 0;
    g.dead_num_max = cfg_int(g, "slider_resurrect_limit");
    g.resurrect_click_hotkey = cfg_str(g, "resurrect_click_hotkey");
    g.escape_calculate_num_max_time = 3600.0;
    g.escape_num_list.clear();
    g.escape_num_max = cfg_int(g, "slider_escape_limit");
    g.auto_buy_water_calculate_num_max_time = 300.0;
    g.auto_buy_water_num_list.clear();
    g.auto_buy_water_num_max = 2;
    g.sundries_failed_num = 0;
    g.sundries_failed_num_max = 2;
    g.reach_bf_pilot_num = 0;
    g.reach_bf_pilot_num_max = 2;

    // 4. Frames, escape cool-down and travel marks.
    g.img = cv::Mat();
    g.img_copy = cv::Mat();
    g.success_escape_flag = true;
    g.escape_cd = 15.0;
    g.escape_cd_time = now - g.escape_cd;
    g.warning_escape_cd_time = now - g.escape_cd;  // no alert cool-down carried over from the last run
    g.enter_bf_from_base = false;
    g.bf_farm_random = g.random->randint(0, 2);

    // 5. Farming location and points.
    const MainAppSnapshot ui = g.main_app->snapshot();
    g.bf_farm_location_str = ui.bf_farm_text;
    g.EPIC_farm_location_str = ui.EPIC_area_text;
    static const char* const kBf[][4] = {
        {"BF1", "BF1", "bf_1", "enter_to_bf_1"}, {"BF2", "BF2", "bf_2", "enter_to_bf_2"},
        {"BF3", "BF3", "bf_3", "enter_to_bf_3"}, {"BF4", "BF4", "bf_4", "enter_to_bf_4"},
        {"BF5", "BF5", "bf_5", "enter_to_bf_5"},
    };
    for (const auto& row : kBf) {
        if (g.bf_farm_location_str.find(row[0]) != std::string::npos) {
            g.BF_MAP = row[1];
            g.BF_OBJECT_NAME = row[2];
            g.ENTER_TO_BF_NAME = row[3];
            break;
        }
    }
    static const char* const kEpic[][2] = {
        {"HS_90", "EPIC_HS_90"}, {"HS_118", "EPIC_HS_118"}, {"TS_86", "EPIC_TS_86"},
        {"TS_97", "EPIC_TS_97"}, {"TS_110", "EPIC_TS_110"}, {"TS_126", "EPIC_TS_126"},
    };
    for (const auto& row : kEpic) {
        if (g.EPIC_farm_location_str.find(row[0]) != std::string::npos) {
            g.EPIC_MAP = row[1];
            break;
        }
    }
    const std::string table = cfg_int(g, "server_type") == 1 ? "bf_map_points_private" : "bf_map_points";
    if (cfg_bool(g, "is_bf_farm")) {
        std::vector<FarmPoint> pts = farm_points_for(v, table, g.bf_farm_location_str);
        if (pts.empty()) return refuse(g, kRowR);
        g.bf_map_points = std::move(pts);
    }
    if (cfg_bool(g, "is_EPIC_farm")) {
        std::vector<FarmPoint> pts = farm_points_for(v, table, g.EPIC_farm_location_str);
        if (pts.empty()) return refuse(g, kRowS);
        g.bf_map_points = std::move(pts);
    }

    // Boss walk of the navigator (only the refused boss search walks it).
    map_navigation::MapNavigator& nav = g.map_nav;
    nav.w = g.w;
    nav.h = g.h;
    nav.wait_time = g.wait_time;
    nav.bf_farm_area = cfg_int(g, "bf_farm_area");
    nav.bf_farm_random = g.bf_farm_random;
    nav.now_zuve_id = -1;
    nav.now_zuve_area.clear();
    nav.zuve_id_begin = -1;
    nav.zuve_id_end = -1;
    const int zuve_area = v.cfg_contains("zuve_area") ? cfg_int(g, "zuve_area") : 0;
    const auto area = nav.zuve_area_to_id_range.find(zuve_area);
    if (zuve_area != 0 && area != nav.zuve_area_to_id_range.end()) {
        nav.zuve_id_begin = area->second[0];
        nav.zuve_id_end = area->second[1];
    }
    nav.zuve_id_range_list = map_navigation::zuve_id_range_list_for(nav.zuve_id_begin, nav.zuve_id_end, nav.max_zuve_id);
    nav.search_zuve_direction = 0;
    nav.check_purple_zuve_already = false;
    nav.now_nearest_blue_wind_for_all_zuve_area = -1;
    g.img_map = cv::Mat();

    // 6. Farm sub-state.
    const bool directly = cfg_bool(g, "is_bf_farm_start_directly");
    g.user_choose_farming_point.reset();
    g.bf_farm_state = directly ? "arrival" : "init";
    if (directly) g.is_auto_on_off_success = true;
    g.success_arrival_num = 0;
    g.arrival_failed_num = 0;
    g.has_arrived_waypoint = false;
    g.check_HP_already = false;

    // 7. Dismantle timer.
    g.dismantle_time = now;
    const int dismantle = cfg_int(g, "dismantle_time");
    g.dismantle_timeout = dismantle == 0 ? 1800.0 : 3600.0 * dismantle;

    // 8. Supply thresholds.
    g.HP_min = cfg_int(g, "slider_HP_min");
    g.Blue_min = cfg_int(g, "slider_blue_min");
    g.White_min = cfg_int(g, "slider_white_min");
    g.TP_min = cfg_int(g, "slider_tp_min");
    g.Base_min = cfg_int(g, "slider_home_min");

    // 9. Hotkey rules.
    g.HP_low_click_hotkey = cfg_str(g, "HP_low_click_hotkey");
    g.HP_low_click_num_percent = cfg_int(g, "HP_low_click_num_percent");
    g.HP_low_click_hotkey_2 = cfg_str(g, "HP_low_click_hotkey_2");
    g.HP_low_click_num_percent_2 = cfg_int(g, "HP_low_click_num_percent_2");
    g.fixed_interval_click_hotkey = cfg_str(g, "fixed_interval_click_hotkey");
    g.fixed_interval_click_hotkey_2 = cfg_str(g, "fixed_interval_click_hotkey_2");
    g.fixed_interval_click_num_time = Game_Ctrl::fixed_interval_seconds(cfg_int(g, "fixed_interval_click_num_time"));
    g.fixed_interval_click_num_time_now = now;
    g.fixed_interval_click_num_2_time = Game_Ctrl::fixed_interval_seconds(cfg_int(g, "fixed_interval_click_num_2_time"));
    g.fixed_interval_click_num_2_time_now = now;

    // Hotkey rules may not press a scroll's key.
    const auto& hk = v.item_dict_mapping_hotkey;
    const auto base_it = hk.find("Base");
    const auto tp_it = hk.find("TP");
    const auto on_scroll = [&](const std::string& key) {
        return (base_it != hk.end() && key == base_it->second) || (tp_it != hk.end() && key == tp_it->second);
    };
    if (cfg_bool(g, "is_HP_low_click_num") && on_scroll(g.HP_low_click_hotkey)) return refuse(g, kRowT);
    if (cfg_bool(g, "is_HP_low_click_num_2") && on_scroll(g.HP_low_click_hotkey_2)) return refuse(g, kRowT);
    if (cfg_bool(g, "is_fixed_interval_click_num") && on_scroll(g.fixed_interval_click_hotkey))
        return refuse(g, kRowU);
    if (cfg_bool(g, "is_fixed_interval_click_num_2") && on_scroll(g.fixed_interval_click_hotkey_2))
        return refuse(g, kRowU);
    if (cfg_bool(g, "is_detect_dead") && on_scroll(g.resurrect_click_hotkey)) return refuse(g, kRowV);

    // 10. Counts, gathering and run state.
    g.HP_num_list.clear();
    g.Blue_num_list.clear();
    g.White_num_list.clear();
    g.TP_num_list.clear();
    g.Base_num_list.clear();
    g.water_success_num = 2;
    g.group_monster_time = now;
    g.group_monster_state = "W";
    g.state = "normal";
    g.bf_farm_search_zuve_timeout = now;
    g.map_nav.bf_farm_search_zuve_timeout = now;
    g.debug_img_time = now;
    g.now_water_num.clear();
    return true;
}

}  // namespace

// Runs on the game-loop thread only.
bool Game_Ctrl::start_game_task() {
    Variables& v = vars;
    logger.info("----------------- start_game_task -----------------");
    logger.info("bg_grab_mode: " + cfg_text(*this, "bg_grab_mode"));

    start_game_time = clock->now();
    if (main_ui_signal) {
        // Tagged, so a close raised before the pop-up is built still reaches it.
        v.loading_close_flag.request();
        main_ui_signal->activate_loading_win();
    }

    const bool search_zuve = cfg_bool(*this, "is_search_zuve");
    const bool bf_farm = cfg_bool(*this, "is_bf_farm");
    const bool quellspire = cfg_bool(*this, "is_quellspire_farm");
    const bool epic = cfg_bool(*this, "is_EPIC_farm");
    if (search_zuve) return refuse(*this, kRowA);
    const int modes = int(search_zuve) + int(bf_farm) + int(quellspire) + int(epic);
    if (modes > 1) return refuse(*this, kRowB);
    if (modes == 0) return refuse(*this, kRowC);

    const int escape_method = cfg_int(*this, "escape_method");
    if (quellspire) {
        if (escape_method != 2) return refuse(*this, kRowD);
        if (!cfg_bool(*this, "is_detect_atk_escape")) return refuse(*this, kRowE);
        if (cfg_bool(*this, "is_auto_buy_water")) return refuse(*this, kRowF);
        if (!cfg_bool(*this, "is_bf_farm_start_directly")) return refuse(*this, kRowG);
        if (cfg_bool(*this, "is_return_to_afk")) return refuse(*this, kRowH);
    }
    if ((bf_farm || search_zuve || epic) && escape_method != 1) return refuse(*this, kRowI);

    // The boss point table shows its own box when it cannot be used.
    if (!read_pickle_file()) return false;

    // Telegram: the chat id only while notifications are on; the name check
    // shows its own box.
    telegram_id = "0";
    telegram_msg_name = v.USER_NAME.get();
    if (cfg_bool(*this, "is_telegram_id")) {
        const Json id = v.cfg_value("telegram_id");
        telegram_id = id.is_string() ? id.get<std::string>() : id.dump();
        if (!check_valid_telegram_name()) return false;
    }

    const Json item_dict = v.cfg_value("item_dict");
    if (!item_dict.is_object() || !item_dict.contains("TP") || !item_dict.contains("Base"))
        return refuse(*this, kRowJ);
    for (auto it = item_dict.begin(); it != item_dict.end(); ++it) {
        const Json& slot = it.value();
        const auto& slots = static_tables::quick_slots();
        if (!slot.is_string() || std::none_of(slots.begin(), slots.end(), [&](const auto& q) {
                return q.first == slot.get_ref<const std::string&>();
            }))
            return refuse_quick_slot(*this, it.key(), slot);
    }
    v.create_item_dict_map_hotkey();

    // The chosen game window.
    const int index = main_app->select_window_index();
    const std::vector<WindowHandle> hwnds = v.window_hwnd_list.get();
    if (index <= 0 || static_cast<std::size_t>(index) >= hwnds.size()) return refuse(*this, kRowK);
    v.game_win_hwnd = hwnds[static_cast<std::size_t>(index)];
    const WindowId hwnd = game_win_hwnd();
    if (hwnd == platform::kNoWindow || !platform.windows->is_window(hwnd)) {
        logger.info("視窗不存在, 請重新整理視窗列表");
        return refuse(*this, kRowL);
    }
    const auto owner = platform.windows->window_owner(hwnd);
    logger.info("game hwnd: " + std::to_string(hwnd) + ", tid: " + std::to_string(owner.thread_id) +
                ", pid: " + std::to_string(owner.process_id));

    const std::optional<platform::Rect> rect = get_rect();
    if (!rect) {
        logger.info("get_rect FAILED");
        return refuse(*this, kRowM);
    }
    if (rect->left < -1 && rect->top < -1 && rect->right < -1 && rect->bottom < -1) return refuse(*this, kRowN);
    if (!check_resolution(VALID_W, VALID_H)) {
        logger.info("check_resolution FAILED");
        return refuse_resolution(*this);
    }

    static const char* const kPowerSavingOff[] = {
        "is_search_zuve",       "is_auto_buy_water",           "is_group_monster",
        "is_HP_low_click_num",  "is_HP_low_click_num_2",       "is_fixed_interval_click_num",
        "is_fixed_interval_click_num_2", "is_detect_warning_escape",
    };
    power_saving_mode = std::none_of(std::begin(kPowerSavingOff), std::end(kPowerSavingOff),
                                     [this](const char* k) { return cfg_bool(*this, k); });
    logger.info(power_saving_mode ? "power_saving_mode = True" : "power_saving_mode = False");

    if (!v.load_ai_done.load()) {
        logger.info("load_ai_done = False");
        return refuse(*this, kRowP);
    }
    if (!cfg_bool(*this, "is_detect_HP") && cfg_bool(*this, "is_detect_atk_escape")) return refuse(*this, kRowQ);

    if (!set_run_fields(*this, *rect)) return false;
    return start_game_task_environment();
}
