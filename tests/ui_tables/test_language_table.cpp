#include <vector>

#include <gtest/gtest.h>

#include "ui_tables/language_table.h"

using namespace ui_tables;

// Both apply operations run these steps in this order: a widget's text or
// title in each language, or a value label re-worded by its handler.
TEST(LanguageTable, EveryStepInOrderWithItsTexts) {
    const std::vector<LanguageRow> steps = {
    {"toggleButton", TextProperty::Text, "隱藏/顯示", "Show/Hide", "", ""},
    {"btn_home", TextProperty::Text, "首頁", "Home", "", ""},
    {"btn_guide", TextProperty::Text, "使用說明", "Guide", "", ""},
    {"btn_about", TextProperty::Text, "其他資訊", "Info", "", ""},
    {"btn_afk_point_setting", TextProperty::Text, "掛機點設定", "AFK Point Setting", "", ""},
    {"btn_hotkey_setting", TextProperty::Text, "快捷鍵設定", "Hotkey Setting", "", ""},
    {"btn_bg_setting", TextProperty::Text, "背景設定", "Background Setting", "", ""},
    {"btn_setting", TextProperty::Text, "設定", "Setting", "", ""},
    {"label_log", TextProperty::Text, "請先開啟遊戲後再按下 Start",
     "Please open Duskmere game first, then press the start button", "", ""},
    {"label_select_window", TextProperty::Text, "請選擇要掛機的遊戲視窗 :", "Select game window :", "", ""},
    {"btn_open_log_viewer", TextProperty::Text, "查閱詳細紀錄檔", "View detailed log", "", ""},
    {"checkBox_delay_start", TextProperty::Text, "延遲開始:", "Delay start:", "", ""},
    {"checkBox_bf_farm_start_directly", TextProperty::Text, "原地開始", "Directly", "", ""},
    {"checkBox_return_to_afk", TextProperty::Text, "自動返回掛機", "Return back AFK", "", ""},
    {"checkBox_auto_atk_enemy", TextProperty::Text, "被攻擊時, 自動反擊", "Auto atk when enemy attack", "", ""},
    {"checkBox_detect_warning_escape", TextProperty::Text, "遇到警戒目標 直接逃跑", "Escape alert target", "", ""},
    {"checkBox_auto_buy_water", TextProperty::Text, "偵測補品數量 自動回村補水", "Detect supply quantity", "", ""},
    {"label_choose_map", TextProperty::Text, "選擇掛機地圖 :", "Choose map :", "", ""},
    {"label_bf_map_mode", TextProperty::Text, "模式 :", "Mode :", "", ""},
    {"label_bf_map_level", TextProperty::Text, "等級 :", "Level :", "", ""},
    {"btn_hotkey_reset", TextProperty::Text, "重置為遊戲內預設值", "Reset to in-game default", "", ""},
    {"label_hotkey_jump", TextProperty::Text, "跳、飛行衝刺 :", "Jump, Flight Rush :", "", ""},
    {"label_hotkey_move_forward", TextProperty::Text, "往前移動 :", "Move Forward :", "", ""},
    {"label_hotkey_move_backward", TextProperty::Text, "往後移動 :", "Move Backward :", "", ""},
    {"label_hotkey_move_left", TextProperty::Text, "往左移動 :", "Move Left :", "", ""},
    {"label_hotkey_move_right", TextProperty::Text, "往右移動 :", "Move Right :", "", ""},
    {"label_hotkey_shortcut_1", TextProperty::Text, "快捷鍵 1 :", "Shortcut 1 :", "", ""},
    {"label_hotkey_shortcut_2", TextProperty::Text, "快捷鍵 2 :", "Shortcut 2 :", "", ""},
    {"label_hotkey_shortcut_3", TextProperty::Text, "快捷鍵 3 :", "Shortcut 3 :", "", ""},
    {"label_hotkey_shortcut_4", TextProperty::Text, "快捷鍵 4 :", "Shortcut 4 :", "", ""},
    {"label_hotkey_shortcut_5", TextProperty::Text, "快捷鍵 5 :", "Shortcut 5 :", "", ""},
    {"label_hotkey_shortcut_6", TextProperty::Text, "快捷鍵 6 :", "Shortcut 6 :", "", ""},
    {"label_hotkey_shortcut_7", TextProperty::Text, "快捷鍵 7 :", "Shortcut 7 :", "", ""},
    {"label_hotkey_shortcut_8", TextProperty::Text, "快捷鍵 8 :", "Shortcut 8 :", "", ""},
    {"label_hotkey_expanded_shortcut_1", TextProperty::Text, "擴張快捷鍵 1 :", "Expanded Shortcut 1 :", "", ""},
    {"label_hotkey_expanded_shortcut_2", TextProperty::Text, "擴張快捷鍵 2 :", "Expanded Shortcut 2 :", "", ""},
    {"label_hotkey_expanded_shortcut_3", TextProperty::Text, "擴張快捷鍵 3 :", "Expanded Shortcut 3 :", "", ""},
    {"label_hotkey_expanded_shortcut_4", TextProperty::Text, "擴張快捷鍵 4 :", "Expanded Shortcut 4 :", "", ""},
    {"label_hotkey_auto_combat", TextProperty::Text, "自動戰鬥 :", "Auto Combat :", "", ""},
    {"label_hotkey_change_target", TextProperty::Text, "變更目標 :", "Change Target :", "", ""},
    {"label_hotkey_attack", TextProperty::Text, "攻擊 :", "Attack :", "", ""},
    {"label_hotkey_designate_attacker", TextProperty::Text, "被攻擊時, 指定攻擊目標 :", "When hit, designate attacker :", "",
     ""},
    {"label_hotkey_radar", TextProperty::Text, "雷達 :", "Radar :", "", ""},
    {"label_hotkey_bag", TextProperty::Text, "背包 :", "Bag :", "", ""},
    {"label_hotkey_map", TextProperty::Text, "地圖 :", "Map :", "", ""},
    {"label_hotkey_ride_mount", TextProperty::Text, "騎乘坐騎 :", "Ride Mount :", "", ""},
    {"label_hotkey_sleep_mode", TextProperty::Text, "省電模式 :", "Sleep Mode :", "", ""},
    {"btn_bg_setting_check_init", TextProperty::Text, "檢查系統環境", "Check Environment", "", ""},
    {"label_bg_setting_list_windows", TextProperty::Text, "選擇要綁定的視窗 :", "Select window to bind :", "", ""},
    {"btn_bg_setting_bind", TextProperty::Text, "綁定", "Bind", "", ""},
    {"btn_bg_setting_check_bg_screen", TextProperty::Text, "測試背景截圖", "Test BG Screenshot", "", ""},
    {"checkBox_search_zuve", TextProperty::Text, "激戰之地尋王", "BF boss search", "", ""},
    {"label_zuve_dist", TextProperty::Text, "尋王換點距離 :", "Change point dist :", "", ""},
    {"label_bf_farm_total_num", TextProperty::Rerender, "", "", "update_bf_farm_total_num_label", ""},
    {"label_dismantle_time", TextProperty::Rerender, "", "", "slider_dismantle_time_valueChanged",
     "slider_dismantle_time"},
    {"checkBox_detect_dead", TextProperty::Text, "死亡後復活", "Resurrect when dead", "", ""},
    {"label_resurrect_limit", TextProperty::Rerender, "", "", "slider_resurrect_limit_valueChanged",
     "slider_resurrect_limit"},
    {"label_resurrect_click_num", TextProperty::Text, "復活後按下按鍵 :", "Resurrect click hotkey :", "", ""},
    {"checkBox_detect_HP", TextProperty::Text, "低血量逃跑 :", "Low HP escape :", "", ""},
    {"label_escape_HP", TextProperty::Rerender, "", "", "slider_escape_HP_valueChanged", "slider_escape_HP"},
    {"checkBox_detect_atk_escape", TextProperty::Text, "被攻擊才需逃跑", "Escape when atk", "", ""},
    {"label_escape_limit", TextProperty::Rerender, "", "", "slider_escape_limit_valueChanged", "slider_escape_limit"},
    {"label_escape_return_delay", TextProperty::Rerender, "", "", "slider_escape_return_delay_valueChanged",
     "slider_escape_return_delay"},
    {"label_cancel_fly_method", TextProperty::Text, "移動中 偵測到飛行時 :", "Detect fly when moving :", "", ""},
    {"checkBox_group_monster", TextProperty::Text, "聚集怪 (法師專用)", "Group mobs (for Mage)", "", ""},
    {"group_mode", TextProperty::Title, "模式", "Mode", "", ""},
    {"group_feature", TextProperty::Title, "功能", "Feature", "", ""},
    {"group_auto_buy_suplies", TextProperty::Title, "如果有勾選 \"偵測補品數量 自動回村補水\" 以下才需設定",
     "If \"Detect supply quantity\" is checked, the following settings are required", "", ""},
    {"group_hotkey_setting", TextProperty::Title, "請依照遊戲內的物品擺放的快捷鍵(1~8)來設定, 至少要設 回卷和瞬移卷",
     "Set the hotkey according to the item placement in the game, at least set Base and TP scroll", "", ""},
    {"group_expanded_hotkey_setting", TextProperty::Title, "請依照遊戲內的物品擺放的擴張快捷鍵(1~4)來設定, 至少要設 回卷和瞬移卷",
     "Set the expanded hotkey according to the item placement in the game, at least set Base and TP scroll", "", ""},
    {"group_macro", TextProperty::Title, "以下功能只會在掛機期間有作用, 請勿在此設定回城卷或瞬移卷",
     "The following functions only work during AFK. Dont set Base or TP scroll here", "", ""},
    {"checkBox_HP_low_click_num", TextProperty::Text, "HP 過低 按下按鍵 :", "Low HP click hotkey :", "", ""},
    {"label_HP_low_click_num", TextProperty::Rerender, "", "", "slider_HP_low_click_num_valueChanged",
     "slider_HP_low_click_num"},
    {"checkBox_HP_low_click_num_2", TextProperty::Text, "HP 過低 按下按鍵 :", "Low HP click hotkey :", "", ""},
    {"label_HP_low_click_num_2", TextProperty::Rerender, "", "", "slider_HP_low_click_num_2_valueChanged",
     "slider_HP_low_click_num_2"},
    {"checkBox_fixed_interval_click_num", TextProperty::Text, "固定時間 按下按鍵 :", "Fixed time click hotkey :", "", ""},
    {"label_fixed_interval_click_num", TextProperty::Rerender, "", "",
     "slider_fixed_interval_click_num_valueChanged", "slider_fixed_interval_click_num"},
    {"checkBox_fixed_interval_click_num_2", TextProperty::Text, "固定時間 按下按鍵 :", "Fixed time click hotkey :", "", ""},
    {"label_fixed_interval_click_num_2", TextProperty::Rerender, "", "",
     "slider_fixed_interval_click_num_2_valueChanged", "slider_fixed_interval_click_num_2"},
    };
    const auto& t = language_table();
    ASSERT_EQ(t.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const LanguageRow& got = t[i];
        const LanguageRow& want = steps[i];
        EXPECT_EQ(got.widget, want.widget) << "step " << i + 1;
        EXPECT_EQ(got.property, want.property) << want.widget;
        EXPECT_EQ(got.zh, want.zh) << want.widget;
        EXPECT_EQ(got.en, want.en) << want.widget;
        EXPECT_EQ(got.handler, want.handler) << want.widget;
        EXPECT_EQ(got.slider, want.slider) << want.widget;
    }
}

TEST(LanguageTable, ToggleBothWays) {
    const LanguageToggle to_en = toggle_language("zh-TW");
    EXPECT_EQ(to_en.new_language, "en-US");
    EXPECT_EQ(to_en.title, "INFO");
    EXPECT_EQ(to_en.message, "已將語言切換為 \"英文\"\n(Language has been switched to \"English\")");
    for (const char* other : {"en-US", "", "fr"}) {
        const LanguageToggle to_zh = toggle_language(other);
        EXPECT_EQ(to_zh.new_language, "zh-TW");
        EXPECT_EQ(to_zh.message, "已將語言切換為 \"中文\"\n(Language has been switched to \"Chinese\")");
    }
}
