#include "ui_tables/language_table.h"

namespace ui_tables {

namespace {

using P = TextProperty;

LanguageRow text(const char* w, const char* zh, const char* en) { return {w, P::Text, zh, en, {}, {}}; }
LanguageRow title(const char* w, const char* zh, const char* en) { return {w, P::Title, zh, en, {}, {}}; }
LanguageRow rerender(const char* label, const char* handler, const char* slider) {
    return {label, P::Rerender, {}, {}, handler, slider};
}
// A value label rewritten by its slider's handler with the slider's value.
LanguageRow slider_label(const std::string& stem) {
    return {"label_" + stem, P::Rerender, {}, {}, "slider_" + stem + "_valueChanged", "slider_" + stem};
}

std::vector<LanguageRow> make_table() {
    std::vector<LanguageRow> t = {
        text("toggleButton", "隱藏/顯示", "Show/Hide"),
        text("btn_home", "首頁", "Home"),
        text("btn_guide", "使用說明", "Guide"),
        text("btn_about", "其他資訊", "Info"),
        text("btn_afk_point_setting", "掛機點設定", "AFK Point Setting"),
        text("btn_hotkey_setting", "快捷鍵設定", "Hotkey Setting"),
        text("btn_bg_setting", "背景設定", "Background Setting"),
        text("btn_setting", "設定", "Setting"),
        text("label_log", "請先開啟遊戲後再按下 Start", "Please open Duskmere game first, then press the start button"),
        text("label_select_window", "請選擇要掛機的遊戲視窗 :", "Select game window :"),
        text("btn_open_log_viewer", "查閱詳細紀錄檔", "View detailed log"),
        text("checkBox_delay_start", "延遲開始:", "Delay start:"),
        text("checkBox_bf_farm_start_directly", "原地開始", "Directly"),
        text("checkBox_return_to_afk", "自動返回掛機", "Return back AFK"),
        text("checkBox_auto_atk_enemy", "被攻擊時, 自動反擊", "Auto atk when enemy attack"),
        text("checkBox_detect_warning_escape", "遇到警戒目標 直接逃跑", "Escape alert target"),
        text("checkBox_auto_buy_water", "偵測補品數量 自動回村補水", "Detect supply quantity"),
        text("label_choose_map", "選擇掛機地圖 :", "Choose map :"),
        text("label_bf_map_mode", "模式 :", "Mode :"),
        text("label_bf_map_level", "等級 :", "Level :"),
        text("btn_hotkey_reset", "重置為遊戲內預設值", "Reset to in-game default"),
        text("label_hotkey_jump", "跳、飛行衝刺 :", "Jump, Flight Rush :"),
        text("label_hotkey_move_forward", "往前移動 :", "Move Forward :"),
        text("label_hotkey_move_backward", "往後移動 :", "Move Backward :"),
        text("label_hotkey_move_left", "往左移動 :", "Move Left :"),
        text("label_hotkey_move_right", "往右移動 :", "Move Right :"),
    };
    for (int i = 1; i <= 8; ++i) {
        const std::string n = std::to_string(i);
        t.push_back({"label_hotkey_shortcut_" + n, P::Text, "快捷鍵 " + n + " :", "Shortcut " + n + " :", {}, {}});
    }
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        t.push_back({"label_hotkey_expanded_shortcut_" + n, P::Text, "擴張快捷鍵 " + n + " :",
                     "Expanded Shortcut " + n + " :", {}, {}});
    }
    const std::vector<LanguageRow> rest = {
        text("label_hotkey_auto_combat", "自動戰鬥 :", "Auto Combat :"),
        text("label_hotkey_change_target", "變更目標 :", "Change Target :"),
        text("label_hotkey_attack", "攻擊 :", "Attack :"),
        text("label_hotkey_designate_attacker", "被攻擊時, 指定攻擊目標 :", "When hit, designate attacker :"),
        text("label_hotkey_radar", "雷達 :", "Radar :"),
        text("label_hotkey_bag", "背包 :", "Bag :"),
        text("label_hotkey_map", "地圖 :", "Map :"),
        text("label_hotkey_ride_mount", "騎乘坐騎 :", "Ride Mount :"),
        text("label_hotkey_sleep_mode", "省電模式 :", "Sleep Mode :"),
        text("btn_bg_setting_check_init", "檢查系統環境", "Check Environment"),
        text("label_bg_setting_list_windows", "選擇要綁定的視窗 :", "Select window to bind :"),
        text("btn_bg_setting_bind", "綁定", "Bind"),
        text("btn_bg_setting_check_bg_screen", "測試背景截圖", "Test BG Screenshot"),
        text("checkBox_search_zuve", "激戰之地尋王", "BF boss search"),
        text("label_zuve_dist", "尋王換點距離 :", "Change point dist :"),
        rerender("label_bf_farm_total_num", "update_bf_farm_total_num_label", ""),
        slider_label("dismantle_time"),
        text("checkBox_detect_dead", "死亡後復活", "Resurrect when dead"),
        slider_label("resurrect_limit"),
        text("label_resurrect_click_num", "復活後按下按鍵 :", "Resurrect click hotkey :"),
        text("checkBox_detect_HP", "低血量逃跑 :", "Low HP escape :"),
        slider_label("escape_HP"),
        text("checkBox_detect_atk_escape", "被攻擊才需逃跑", "Escape when atk"),
        slider_label("escape_limit"),
        slider_label("escape_return_delay"),
        text("label_cancel_fly_method", "移動中 偵測到飛行時 :", "Detect fly when moving :"),
        text("checkBox_group_monster", "聚集怪 (法師專用)", "Group mobs (for Mage)"),
        title("group_mode", "模式", "Mode"),
        title("group_feature", "功能", "Feature"),
        title("group_auto_buy_suplies", "如果有勾選 \"偵測補品數量 自動回村補水\" 以下才需設定",
              "If \"Detect supply quantity\" is checked, the following settings are required"),
        title("group_hotkey_setting", "請依照遊戲內的物品擺放的快捷鍵(1~8)來設定, 至少要設 回卷和瞬移卷",
              "Set the hotkey according to the item placement in the game, at least set Base and TP scroll"),
        title("group_expanded_hotkey_setting", "請依照遊戲內的物品擺放的擴張快捷鍵(1~4)來設定, 至少要設 回卷和瞬移卷",
              "Set the expanded hotkey according to the item placement in the game, at least set Base and TP scroll"),
        title("group_macro", "以下功能只會在掛機期間有作用, 請勿在此設定回城卷或瞬移卷",
              "The following functions only work during AFK. Dont set Base or TP scroll here"),
        text("checkBox_HP_low_click_num", "HP 過低 按下按鍵 :", "Low HP click hotkey :"),
        slider_label("HP_low_click_num"),
        text("checkBox_HP_low_click_num_2", "HP 過低 按下按鍵 :", "Low HP click hotkey :"),
        slider_label("HP_low_click_num_2"),
        text("checkBox_fixed_interval_click_num", "固定時間 按下按鍵 :", "Fixed time click hotkey :"),
        slider_label("fixed_interval_click_num"),
        text("checkBox_fixed_interval_click_num_2", "固定時間 按下按鍵 :", "Fixed time click hotkey :"),
        slider_label("fixed_interval_click_num_2"),
    };
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

}  // namespace

const std::vector<LanguageRow>& language_table() {
    static const std::vector<LanguageRow> t = make_table();
    return t;
}

LanguageToggle toggle_language(const std::string& now_language) {
    if (is_zh(now_language))
        return {"en-US", true, "INFO", "已將語言切換為 \"英文\"\n(Language has been switched to \"English\")"};
    return {"zh-TW", false, "INFO", "已將語言切換為 \"中文\"\n(Language has been switched to \"Chinese\")"};
}

}  // namespace ui_tables
