#include "ui_functions/page_tables.h"

namespace page_tables {

std::vector<std::string> bf_level_list() {
    return {"BF1 - Lv40",  "BF1 - Lv45",  "BF1 - Lv50",  "BF1 - Lv55",  "BF1 - Lv58",  "BF1 - Lv61",
            "BF1 - Lv64",  "BF1 - Lv76",  "BF2 - Lv64",  "BF2 - Lv68",  "BF2 - Lv72",  "BF2 - Lv76",
            "BF2 - Lv80",  "BF2 - Lv84",  "BF2 - Lv88",  "BF3 - Lv84",  "BF3 - Lv88",  "BF3 - Lv90",
            "BF3 - Lv92",  "BF3 - Lv94",  "BF3 - Lv96",  "BF3 - Lv98",  "BF3 - Lv100", "BF3 - Lv102",
            "BF3 - Lv104", "BF3 - Lv106", "BF3 - Lv108", "BF3 - Lv110", "BF3 - Lv115", "BF4 - Lv114",
            "BF4 - Lv115", "BF4 - Lv118", "BF4 - Lv122", "BF4 - Lv126", "BF4 - Lv130", "BF4 - Lv135",
            "BF4 - Lv140", "BF5 - Lv122", "BF5 - Lv126", "BF5 - Lv130", "BF5 - Lv132", "BF5 - Lv134",
            "BF5 - Lv137", "BF5 - Lv140", "BF5 - Lv144", "BF5 - Lv152", "BF5 - Lv156", "BF5 - Lv160"};
}

std::vector<std::string> epic_hs_level_list() { return {"EPIC_HS_90 - Lv90", "EPIC_HS_118 - Lv118"}; }

std::vector<std::string> epic_ts_level_list() {
    return {"EPIC_TS_86 - Lv86", "EPIC_TS_97 - Lv97", "EPIC_TS_110 - Lv110", "EPIC_TS_126 - Lv126"};
}

std::vector<std::string> bf_map_items() {
    return {"-",       "BF1_0_0", "BF1_0_1", "BF1_0_2", "BF1_1",   "BF1_2",   "BF1_3",   "BF1_4",   "BF1_5",
            "BF1_6",   "BF2_0",   "BF2_1",   "BF2_2",   "BF2_3",   "BF3_0",   "BF3_1",   "BF3_2_0", "BF3_2_1",
            "BF3_3_0", "BF3_3_1", "BF3_4",   "BF4_0",   "BF4_1_0", "BF4_1_1", "BF4_2_0", "BF4_2_1", "BF4_3",
            "BF4_4_0", "BF4_4_1", "BF5_0",   "BF5_1",   "BF5_2",   "BF5_3",   "BF5_4",   "BF5_5",   "BF5_6",
            "BF5_7",   "EPIC_HS_90_0", "EPIC_HS_90_1", "EPIC_HS_118_0", "EPIC_TS_86_0", "EPIC_TS_97_0",
            "EPIC_TS_110_0", "EPIC_TS_126_0"};
}

std::vector<std::string> bf_map_mode_items() { return {"-", "新增 (Add)", "修改 (Modify)", "刪除 (Delete)"}; }
std::vector<std::string> ai_infer_speed_items() { return {"短 (Short)", "中 (Medium)", "長 (Long)"}; }
std::vector<std::string> server_type_items() { return {"國際服 (Global)", "私服 (Private)"}; }
std::vector<std::string> zuve_area_items() {
    return {"全區 (All)", "東 (East)", "東 45", "東 50", "南 (South)", "南 45", "南 50", "西 (West)", "西 45", "西 50"};
}
std::vector<std::string> zuve_area_in_out_items() { return {"內圈 (Inner)", "外圈 (Outer)", "內 + 外"}; }
std::vector<std::string> zuve_dist_items() { return {"20m", "40m", "60m"}; }
std::vector<std::string> auto_dismantle_items() { return {"一般 (Common)", "高級 (Uncommon)"}; }
std::vector<std::string> escape_method_items() { return {"收藏 (Bookmark)", "返回據點 (Base)", "瞬間移動 (TP)"}; }
std::vector<std::string> cancel_fly_method_items() {
    return {"取消飛行 (Flight Cancel)", "飛行衝刺 (Flight Rush)", "無動作 (None)"};
}

const std::vector<HotkeyRow>& hotkey_configs() {
    static const std::vector<HotkeyRow> rows = [] {
        const std::pair<const char*, const char*> names[] = {
            {"jump", "SPACE"},
            {"move_forward", "W"},
            {"move_backward", "S"},
            {"move_left", "A"},
            {"move_right", "D"},
            {"shortcut_1", "1"},
            {"shortcut_2", "2"},
            {"shortcut_3", "3"},
            {"shortcut_4", "4"},
            {"shortcut_5", "5"},
            {"shortcut_6", "6"},
            {"shortcut_7", "7"},
            {"shortcut_8", "8"},
            {"expanded_shortcut_1", "NUMPAD1"},
            {"expanded_shortcut_2", "NUMPAD2"},
            {"expanded_shortcut_3", "NUMPAD3"},
            {"expanded_shortcut_4", "NUMPAD4"},
            {"auto_combat", "Q"},
            {"change_target", "TAB"},
            {"attack", "F"},
            {"designate_attacker", "E"},
            {"radar", "U"},
            {"bag", "I"},
            {"map", "M"},
            {"ride_mount", "Z"},
            {"sleep_mode", "L"},
        };
        std::vector<HotkeyRow> out;
        for (const auto& [name, key] : names) {
            const std::string n = name;
            out.push_back({"label_hotkey_" + n, "comboBox_hotkey_" + n, "hotkey_" + n, key});
        }
        return out;
    }();
    return rows;
}

const char* bg_setting_text_style() {
    return "QTextEdit { color: rgb(200, 200, 200); background-color: rgb(0, 0, 0); border: 2px solid rgb(0, 0, 0); "
           "border-radius: 10px; padding-left: 20px; padding-top: 20px; padding-bottom: 20px; padding-right: 20px; }\n"
           "QScrollBar:vertical { border: none; background: transparent; width: 8px; }\n"
           "QScrollBar::handle:vertical {background-color: rgb(200, 200, 200); min-height: 30px; border-radius:4px; "
           "width: 8px;}\n"
           "QScrollBar::add-line:vertical {border: none; height: 0px;}\n"
           "QScrollBar::sub-line:vertical {border: none; height: 0px;}\n"
           "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical {background:transparent; "
           "border-radius:4px;}\n"
           "QScrollBar:horizontal {border: none; background: transparent; height: 8px;}\n"
           "QScrollBar::handle:horizontal {background-color: rgb(200, 200, 200); min-width: 30px; "
           "border-radius:4px; height: 8px;}\n"
           "QScrollBar::add-line:horizontal {border: none; width: 0px;}\n"
           "QScrollBar::sub-line:horizontal {border: none; width: 0px;}\n"
           "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal {background:transparent; "
           "border-radius:4px;}";
}

}  // namespace page_tables
