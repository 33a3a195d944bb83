#include "game_variables/static_tables.h"

namespace static_tables {

const std::vector<std::pair<std::string, int>>& vk_codes() {
    static const std::vector<std::pair<std::string, int>> table = [] {
        std::vector<std::pair<std::string, int>> t;
        for (char c = 'A'; c <= 'Z'; ++c) t.emplace_back(std::string(1, c), static_cast<int>(c));
        for (char c = '0'; c <= '9'; ++c) t.emplace_back(std::string(1, c), static_cast<int>(c));
        for (int i = 1; i <= 12; ++i) t.emplace_back("F" + std::to_string(i), 111 + i);
        const std::pair<const char*, int> named[] = {
            {"ENTER", 13},    {"ESC", 27},       {"SPACE", 32},     {"TAB", 9},
            {"BACKSPACE", 8}, {"SHIFT_L", 160},  {"SHIFT_R", 161},  {"CTRL_L", 162},
            {"CTRL_R", 163},  {"ALT_L", 164},    {"ALT_R", 165},    {"DELETE", 46},
            {"HOME", 36},     {"END", 35},       {"PAGE_UP", 33},   {"PAGE_DOWN", 34},
            {"LEFT", 37},     {"UP", 38},        {"RIGHT", 39},     {"DOWN", 40},
        };
        for (const auto& n : named) t.emplace_back(n.first, n.second);
        for (int i = 0; i <= 9; ++i) t.emplace_back("NUMPAD" + std::to_string(i), 96 + i);
        const std::pair<const char*, int> punct[] = {
            {";", 186}, {"=", 187}, {",", 188}, {"-", 189}, {".", 190}, {"/", 191},
            {"`", 192}, {"[", 219}, {"\\", 220}, {"]", 221}, {"'", 222},
        };
        for (const auto& p : punct) t.emplace_back(p.first, p.second);
        return t;
    }();
    return table;
}

const std::vector<std::string>& valid_hotkey_list() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> l = {"SPACE", "TAB"};
        for (char c = '0'; c <= '9'; ++c) l.emplace_back(1, c);
        for (char c = 'A'; c <= 'Z'; ++c) l.emplace_back(1, c);
        for (int i = 1; i <= 9; ++i) l.push_back("F" + std::to_string(i));
        for (int i = 0; i <= 9; ++i) l.push_back("NUMPAD" + std::to_string(i));
        for (const char* p : {"`", "-", "[", "]", "\\", ";", "'", ",", ".", "/"}) l.emplace_back(p);
        return l;
    }();
    return list;
}

namespace {

nlohmann::ordered_json make_default_cfg() {
    using nlohmann::ordered_json;
    ordered_json d = ordered_json::object();
    // File and language
    d["version"] = "";
    d["now_language"] = "zh-TW";
    // Farm points and quick slots
    d["bf_map_points"] = ordered_json::object();
    d["bf_map_points_private"] = ordered_json::object();
    d["item_dict"] = ordered_json::object();
    // Notifications
    d["is_telegram_id"] = true;
    d["telegram_id"] = "";
    d["telegram_msg_name"] = "";
    // Run mode
    d["ai_infer_speed"] = 1;
    d["server_type"] = 0;
    d["is_search_zuve"] = false;
    d["zuve_area"] = 0;
    d["zuve_area_in_out"] = 1;
    d["zuve_dist"] = 1;
    d["is_bf_farm"] = true;
    d["bf_farm_area"] = 0;
    d["is_EPIC_farm"] = false;
    d["EPIC_area"] = 0;
    d["is_bf_farm_start_directly"] = false;
    d["is_quellspire_farm"] = false;
    // Dismantling
    d["is_dismantle"] = false;
    d["dismantle_IR"] = 0;
    d["dismantle_time"] = 1;
    // Death, escape and combat
    d["is_detect_dead"] = true;
    d["slider_resurrect_limit"] = 5;
    d["resurrect_click_hotkey"] = " ";
    d["is_detect_HP"] = true;
    d["escape_method"] = 1;
    d["slider_escape_HP"] = 80;
    d["is_return_to_afk"] = true;
    d["is_auto_atk_enemy"] = false;
    d["is_detect_warning_escape"] = false;
    d["is_detect_atk_escape"] = true;
    d["slider_escape_limit"] = 5;
    d["slider_escape_return_delay"] = 0;
    d["cancel_fly_method"] = 0;
    d["is_group_monster"] = false;
    d["is_orb"] = false;
    // Supplies
    d["is_auto_buy_water"] = false;
    d["slider_HP_min"] = 20;
    d["slider_blue_min"] = 5;
    d["slider_white_min"] = 5;
    d["slider_tp_min"] = 5;
    d["slider_home_min"] = 5;
    // Timed key presses
    d["is_HP_low_click_num"] = false;
    d["HP_low_click_hotkey"] = " ";
    d["HP_low_click_num_percent"] = 80;
    d["is_HP_low_click_num_2"] = false;
    d["HP_low_click_hotkey_2"] = " ";
    d["HP_low_click_num_percent_2"] = 80;
    d["is_fixed_interval_click_num"] = false;
    d["fixed_interval_click_hotkey"] = " ";
    d["fixed_interval_click_num_time"] = 10;
    d["is_fixed_interval_click_num_2"] = false;
    d["fixed_interval_click_hotkey_2"] = " ";
    d["fixed_interval_click_num_2_time"] = 10;
    // Background mode and diagnostics
    d["is_bg_mode"] = false;
    d["bg_grab_mode"] = 0;
    d["is_more_debug_info"] = false;
    d["is_extend_loading_time"] = false;
    d["is_delay_start"] = false;
    d["delay_start_sec"] = 10;
    d["delay_start_min"] = 0;
    d["HP_size"] = 1;
    d["slider_timeout"] = 90;
    // Game key bindings
    d["hotkey_jump"] = "SPACE";
    d["hotkey_move_forward"] = "W";
    d["hotkey_move_backward"] = "S";
    d["hotkey_move_left"] = "A";
    d["hotkey_move_right"] = "D";
    for (int i = 1; i <= 8; ++i) d["hotkey_shortcut_" + std::to_string(i)] = std::to_string(i);
    for (int i = 1; i <= 4; ++i) d["hotkey_expanded_shortcut_" + std::to_string(i)] = "NUMPAD" + std::to_string(i);
    d["hotkey_auto_combat"] = "Q";
    d["hotkey_change_target"] = "TAB";
    d["hotkey_attack"] = "F";
    d["hotkey_designate_attacker"] = "E";
    d["hotkey_radar"] = "U";
    d["hotkey_bag"] = "I";
    d["hotkey_map"] = "M";
    d["hotkey_ride_mount"] = "Z";
    d["hotkey_sleep_mode"] = "L";
    return d;
}

}  // namespace

const nlohmann::ordered_json& default_cfg() {
    static const nlohmann::ordered_json d = make_default_cfg();
    return d;
}

const std::vector<std::string>& item_combobox_list() {
    static const std::vector<std::string> l = {"-", "TP", "Base", "Blue", "White"};
    return l;
}

const std::vector<std::pair<std::string, std::string>>& quick_slots() {
    static const std::vector<std::pair<std::string, std::string>> slots = [] {
        std::vector<std::pair<std::string, std::string>> s;
        for (int i = 1; i <= 8; ++i) s.emplace_back(std::to_string(i), "hotkey_shortcut_" + std::to_string(i));
        for (int i = 1; i <= 4; ++i)
            s.emplace_back("expanded_" + std::to_string(i), "hotkey_expanded_shortcut_" + std::to_string(i));
        return s;
    }();
    return slots;
}

const std::vector<std::pair<std::string, int>>& selector_sizes() {
    // The server picks the point table and the grab mode the capture method:
    // neither has a third value.
    static const std::vector<std::pair<std::string, int>> sizes = {
        {"HP_size", 3},     {"ai_infer_speed", 3}, {"server_type", 2},  {"zuve_area", 10},
        {"zuve_area_in_out", 3}, {"zuve_dist", 3}, {"bf_farm_area", 48}, {"EPIC_area", 6},
        {"dismantle_IR", 2}, {"escape_method", 3}, {"cancel_fly_method", 3}, {"bg_grab_mode", 2},
    };
    return sizes;
}

const std::vector<std::string>& calibration_map_names() {
    static const std::vector<std::string> names = [] {
        const std::vector<std::string> battlefield = {
            "BF1_0_0", "BF1_0_1", "BF1_0_2", "BF1_1", "BF1_2", "BF1_3", "BF1_4", "BF1_5", "BF1_6",
            "BF2_0", "BF2_1", "BF2_2", "BF2_3", "BF3_0", "BF3_1", "BF3_2_0", "BF3_2_1", "BF3_3_0",
            "BF3_3_1", "BF3_4", "BF4_0", "BF4_1_0", "BF4_1_1", "BF4_2_0", "BF4_2_1", "BF4_3",
            "BF4_4_0", "BF4_4_1", "BF5_0", "BF5_1", "BF5_2", "BF5_3", "BF5_4", "BF5_5", "BF5_6",
            "BF5_7"};
        const std::vector<std::string> dungeons = {"EPIC_HS_90_0", "EPIC_HS_90_1", "EPIC_HS_118_0",
                                                   "EPIC_TS_86_0", "EPIC_TS_97_0", "EPIC_TS_110_0",
                                                   "EPIC_TS_126_0"};
        std::vector<std::string> n = battlefield;
        n.insert(n.end(), dungeons.begin(), dungeons.end());
        for (const auto& b : battlefield) n.push_back(b + "_private");
        n.push_back("EPIC_HS_90_0_private");
        n.push_back("EPIC_HS_90_1_private");
        return n;
    }();
    return names;
}

}  // namespace static_tables

CalibrationTable calibration_table_from(const pickle::Value& v) {
    if (!v.is_dict()) throw pickle::PickleError("calibration table is a " + v.kind_name() + ", not a dict");
    CalibrationTable t;
    for (const auto& kv : v.as_dict()) {
        if (!kv.first.is_sequence() || kv.first.as_list().size() != 2)
            throw pickle::PickleError("calibration table key is not an (x, y) pair");
        const auto& xy = kv.first.as_list();
        if (!xy[0].is_number() || !xy[1].is_number())
            throw pickle::PickleError("calibration table point holds a non-number");
        if (!kv.second.is_str()) throw pickle::PickleError("calibration table class is not a str");
        t.push_back(CalibrationPoint{xy[0].as_number(), xy[1].as_number(), kv.second.as_str()});
    }
    return t;
}
