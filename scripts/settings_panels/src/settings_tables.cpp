#include "settings_panels/settings_tables.h"

namespace settings_tables {

const std::vector<std::string>& bf_map_names() {
    static const std::vector<std::string> v{
        "-",
        "BF1_0_0", "BF1_0_1", "BF1_0_2", "BF1_1", "BF1_2", "BF1_3", "BF1_4", "BF1_5", "BF1_6",
        "BF2_0", "BF2_1", "BF2_2", "BF2_3",
        "BF3_0", "BF3_1", "BF3_2_0", "BF3_2_1", "BF3_3_0", "BF3_3_1", "BF3_4",
        "BF4_0", "BF4_1_0", "BF4_1_1", "BF4_2_0", "BF4_2_1", "BF4_3", "BF4_4_0", "BF4_4_1",
        "BF5_0", "BF5_1", "BF5_2", "BF5_3", "BF5_4", "BF5_5", "BF5_6", "BF5_7",
        "EPIC_HS_90_0", "EPIC_HS_90_1", "EPIC_HS_118_0", "EPIC_TS_86_0", "EPIC_TS_97_0", "EPIC_TS_110_0",
        "EPIC_TS_126_0"};
    return v;
}

const std::vector<std::string>& bf_level_list() {
    static const std::vector<std::string> v = [] {
        const std::vector<std::pair<std::string, std::vector<int>>> bands{
            {"BF1", {40, 45, 50, 55, 58, 61, 64, 76}},
            {"BF2", {64, 68, 72, 76, 80, 84, 88}},
            {"BF3", {84, 88, 90, 92, 94, 96, 98, 100, 102, 104, 106, 108, 110, 115}},
            {"BF4", {114, 115, 118, 122, 126, 130, 135, 140}},
            {"BF5", {122, 126, 130, 132, 134, 137, 140, 144, 152, 156, 160}}};
        std::vector<std::string> out;
        for (const auto& [prefix, levels] : bands)
            for (int lv : levels) out.push_back(prefix + " - Lv" + std::to_string(lv));
        return out;
    }();
    return v;
}

const std::vector<std::string>& epic_hs_level_list() {
    static const std::vector<std::string> v{"EPIC_HS_90 - Lv90", "EPIC_HS_118 - Lv118"};
    return v;
}

const std::vector<std::string>& epic_ts_level_list() {
    static const std::vector<std::string> v{"EPIC_TS_86 - Lv86", "EPIC_TS_97 - Lv97", "EPIC_TS_110 - Lv110",
                                            "EPIC_TS_126 - Lv126"};
    return v;
}

std::vector<std::string> epic_area_list() {
    std::vector<std::string> out = epic_hs_level_list();
    out.insert(out.end(), epic_ts_level_list().begin(), epic_ts_level_list().end());
    return out;
}

std::vector<std::string> editor_level_list() {
    std::vector<std::string> out = bf_level_list();
    const auto epic = epic_area_list();
    out.insert(out.end(), epic.begin(), epic.end());
    return out;
}

const std::vector<std::string>& bf_map_modes() {
    static const std::vector<std::string> v{"-", "新增 (Add)", "修改 (Modify)", "刪除 (Delete)"};
    return v;
}

const std::vector<std::string>& server_types() {
    static const std::vector<std::string> v{"國際服 (Global)", "私服 (Private)"};
    return v;
}

std::optional<std::string> private_server_refusal(const std::string& map_name) {
    if (map_name.find("EPIC_HS_118_") != std::string::npos)
        return std::string("目前私服不支援 EPIC_HS 118 等級的地圖 (Private server does not support EPIC_HS 118 level map)");
    if (map_name.find("EPIC_TS_") != std::string::npos)
        return std::string("目前私服不支援海峽地圖 (Private server does not support Strait map)");
    return std::nullopt;
}

std::string map_picture_path(const std::string& map_name, int server_type) {
    return "data/images/" + map_name + (server_type == 1 ? "_private.png" : ".png");
}

const std::vector<Hotkey_Row>& hotkey_rows() {
    static const std::vector<Hotkey_Row> v = [] {
        struct Src {
            const char* name;
            const char* zh;
            const char* en;
            const char* key;
        };
        const Src rows[] = {
            {"jump", "跳、飛行衝刺 :", "Jump, Flight Rush :", "SPACE"},
            {"move_forward", "往前移動 :", "Move Forward :", "W"},
            {"move_backward", "往後移動 :", "Move Backward :", "S"},
            {"move_left", "往左移動 :", "Move Left :", "A"},
            {"move_right", "往右移動 :", "Move Right :", "D"},
            {"shortcut_1", "快捷鍵 1 :", "Shortcut 1 :", "1"},
            {"shortcut_2", "快捷鍵 2 :", "Shortcut 2 :", "2"},
            {"shortcut_3", "快捷鍵 3 :", "Shortcut 3 :", "3"},
            {"shortcut_4", "快捷鍵 4 :", "Shortcut 4 :", "4"},
            {"shortcut_5", "快捷鍵 5 :", "Shortcut 5 :", "5"},
            {"shortcut_6", "快捷鍵 6 :", "Shortcut 6 :", "6"},
            {"shortcut_7", "快捷鍵 7 :", "Shortcut 7 :", "7"},
            {"shortcut_8", "快捷鍵 8 :", "Shortcut 8 :", "8"},
            {"expanded_shortcut_1", "擴張快捷鍵 1 :", "Expanded Shortcut 1 :", "NUMPAD1"},
            {"expanded_shortcut_2", "擴張快捷鍵 2 :", "Expanded Shortcut 2 :", "NUMPAD2"},
            {"expanded_shortcut_3", "擴張快捷鍵 3 :", "Expanded Shortcut 3 :", "NUMPAD3"},
            {"expanded_shortcut_4", "擴張快捷鍵 4 :", "Expanded Shortcut 4 :", "NUMPAD4"},
            {"auto_combat", "自動戰鬥 :", "Auto Combat :", "Q"},
            {"change_target", "變更目標 :", "Change Target :", "TAB"},
            {"attack", "攻擊 :", "Attack :", "F"},
            {"designate_attacker", "被攻擊時, 指定攻擊目標 :", "When hit, designate attacker :", "E"},
            {"radar", "雷達 :", "Radar :", "U"},
            {"bag", "背包 :", "Bag :", "I"},
            {"map", "地圖 :", "Map :", "M"},
            {"ride_mount", "騎乘坐騎 :", "Ride Mount :", "Z"},
            {"sleep_mode", "省電模式 :", "Sleep Mode :", "L"},
        };
        std::vector<Hotkey_Row> out;
        for (const auto& r : rows) {
            const std::string n = r.name;
            out.push_back({"hotkey_" + n, "comboBox_hotkey_" + n, "label_hotkey_" + n, r.zh, r.en, r.key});
        }
        return out;
    }();
    return v;
}

std::optional<std::string> hotkey_holder(const nlohmann::ordered_json& cfg, const std::string& cfg_key,
                                         const std::string& key_name) {
    for (const auto& row : hotkey_rows()) {
        if (row.cfg_key == cfg_key) continue;
        auto it = cfg.find(row.cfg_key);
        if (it != cfg.end() && it->is_string() && it->get_ref<const std::string&>() == key_name) return row.cfg_key;
    }
    return std::nullopt;
}

std::string hotkey_taken_message(const std::string& key_name) {
    return "熱鍵 \"" + key_name + "\" 已被其他功能使用, 請重新選擇 (Hotkey \"" + key_name +
           "\" is already used by another function, please reselect)";
}

const std::vector<Quick_Slot>& quick_slots() {
    static const std::vector<Quick_Slot> v = [] {
        std::vector<Quick_Slot> out;
        for (int i = 1; i <= 8; ++i) {
            const std::string n = std::to_string(i);
            out.push_back({n, "comboBox_" + n, "label_img_" + n, n});
        }
        for (int i = 1; i <= 4; ++i) {
            const std::string n = std::to_string(i);
            out.push_back({"expanded_" + n, "comboBox_expanded_" + n, "label_img_expanded_" + n, n});
        }
        return out;
    }();
    return v;
}

const Quick_Slot* find_quick_slot(const std::string& slot) {
    for (const auto& q : quick_slots())
        if (q.slot == slot) return &q;
    return nullptr;
}

std::string item_icon_path(const std::string& kind) { return "data/images/" + kind + ".png"; }

const std::vector<Farm_Mode>& farm_modes() {
    static const std::vector<Farm_Mode> v{
        {"checkBox_bf_farm", "is_bf_farm", "comboBox_bf_farm", 1},
        {"checkBox_quellspire_farm", "is_quellspire_farm", "", 2},
        {"checkBox_EPIC_farm", "is_EPIC_farm", "comboBox_EPIC_area", 1},
    };
    return v;
}

const std::vector<std::string>& escape_methods() {
    static const std::vector<std::string> v{"收藏 (Bookmark)", "返回據點 (Base)", "瞬間移動 (TP)"};
    return v;
}
const std::vector<std::string>& zuve_areas() {
    static const std::vector<std::string> v{"全區 (All)", "東 (East)", "東 45", "東 50", "南 (South)",
                                            "南 45", "南 50", "西 (West)", "西 45", "西 50"};
    return v;
}
const std::vector<std::string>& zuve_area_in_out() {
    static const std::vector<std::string> v{"內圈 (Inner)", "外圈 (Outer)", "內 + 外"};
    return v;
}
const std::vector<std::string>& zuve_dists() {
    static const std::vector<std::string> v{"20m", "40m", "60m"};
    return v;
}
const std::vector<std::string>& ai_infer_speeds() {
    static const std::vector<std::string> v{"短 (Short)", "中 (Medium)", "長 (Long)"};
    return v;
}
const std::vector<std::string>& cancel_fly_methods() {
    static const std::vector<std::string> v{"取消飛行 (Flight Cancel)", "飛行衝刺 (Flight Rush)", "無動作 (None)"};
    return v;
}
const std::vector<std::string>& dismantle_kinds() {
    static const std::vector<std::string> v{"一般 (Common)", "高級 (Uncommon)"};
    return v;
}

}  // namespace settings_tables
