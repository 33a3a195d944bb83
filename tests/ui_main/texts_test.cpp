// The first texts of the main window: every text, tooltip, group title and
// placeholder that the layout's text step sets, exactly (doubled and trailing
// blanks included).
#include "layout_fixture.h"

#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace ui_main_test;

namespace {

enum class Slot { WindowTitle, Text, ToolTip, Title, Placeholder };

struct TextRow {
    const char* name;
    const char* cls;
    Slot slot;
    const char* text;  // UTF-8
};

const TextRow kTexts[] = {
    {"MainWindow", "QMainWindow", Slot::WindowTitle, "MainWindow"},
    {"titleLeftApp", "QLabel", Slot::Text, ""},
    {"titleLeftDescription", "QLabel", Slot::Text, ""},
    {"toggleButton", "QPushButton", Slot::Text, "Hide"},
    {"btn_home", "QPushButton", Slot::ToolTip, ""},
    {"btn_home", "QPushButton", Slot::Text, "Home"},
    {"btn_guide", "QPushButton", Slot::ToolTip, "Guide"},
    {"btn_guide", "QPushButton", Slot::Text, "Guide"},
    {"btn_about", "QPushButton", Slot::ToolTip, "Information"},
    {"btn_about", "QPushButton", Slot::Text, "Info"},
    {"btn_afk_point_setting", "QPushButton", Slot::ToolTip, "AFK Point Setting"},
    {"btn_afk_point_setting", "QPushButton", Slot::Text, "AFK Point Setting"},
    {"btn_hotkey_setting", "QPushButton", Slot::ToolTip, "HotKey Setting"},
    {"btn_hotkey_setting", "QPushButton", Slot::Text, "HotKey Setting"},
    {"btn_bg_setting", "QPushButton", Slot::ToolTip, "Background Setting"},
    {"btn_bg_setting", "QPushButton", Slot::Text, "Background Setting"},
    {"btn_setting", "QPushButton", Slot::ToolTip, "Setting"},
    {"btn_setting", "QPushButton", Slot::Text, "Setting"},
    {"titleRightInfo", "QLabel", Slot::Text, "APP_TITLE"},
    {"minimizeAppBtn", "QPushButton", Slot::ToolTip, "Minimize"},
    {"minimizeAppBtn", "QPushButton", Slot::Text, ""},
    {"maximizeRestoreAppBtn", "QPushButton", Slot::ToolTip, "Maximize"},
    {"maximizeRestoreAppBtn", "QPushButton", Slot::Text, ""},
    {"closeAppBtn", "QPushButton", Slot::ToolTip, "Close"},
    {"closeAppBtn", "QPushButton", Slot::Text, ""},
    {"btn_start", "QPushButton", Slot::ToolTip, ""},
    {"btn_start", "QPushButton", Slot::Text, "Start"},
    {"btn_stop", "QPushButton", Slot::ToolTip, ""},
    {"btn_stop", "QPushButton", Slot::Text, "Stop"},
    {"label_img_show", "QLabel", Slot::Text, ""},
    {"label_log", "QLabel", Slot::Text, "請先開啟遊戲後再按下 start"},
    {"label_cpu_usage", "QLabel", Slot::Text, "CPU usage : -%"},
    {"label_img_HP", "QLabel", Slot::Text, ""},
    {"label_HP", "QLabel", Slot::Text, "HP : -%"},
    {"label_select_window", "QLabel", Slot::Text, "請選擇要掛機的遊戲視窗 :"},
    {"checkBox_bf_farm_start_directly", "QCheckBox", Slot::Text, "原地開始"},
    {"checkBox_return_to_afk", "QCheckBox", Slot::Text, "自動返回掛機"},
    {"checkBox_detect_atk_escape", "QCheckBox", Slot::Text, "被攻擊才需逃跑"},
    {"checkBox_auto_buy_water", "QCheckBox", Slot::Text, "偵測補品數量 自動回村補水"},
    {"checkBox_delay_start", "QCheckBox", Slot::Text, "延遲開始: "},
    {"checkBox_auto_atk_enemy", "QCheckBox", Slot::Text, "自動反擊"},
    {"checkBox_detect_warning_escape", "QCheckBox", Slot::Text, "遇到警戒目標 直接逃跑"},
    {"btn_open_log_viewer", "QPushButton", Slot::Text, "查閱詳細記錄檔"},
    {"label_min", "QLabel", Slot::Text, "min"},
    {"label_sec", "QLabel", Slot::Text, "sec"},
    {"btn_reload_window_list", "QPushButton", Slot::Text, ""},
    {"btn_bg_return_base", "QPushButton", Slot::Text, ""},
    {"label_guide_title", "QLabel", Slot::Text, "使用說明 & 常見問題"},
    {"btn_version", "QPushButton", Slot::Text, "Version Info"},
    {"btn_send_app_log", "QPushButton", Slot::Text, "錯誤回報"},
    {"btn_feedback", "QPushButton", Slot::Text, "意見回饋"},
    {"label_hotkey_jump", "QLabel", Slot::Text, "跳、飛行衝刺 :"},
    {"label_hotkey_shortcut_1", "QLabel", Slot::Text, "快捷鍵 1 :"},
    {"label_hotkey_shortcut_2", "QLabel", Slot::Text, "快捷鍵 2 :"},
    {"label_hotkey_shortcut_3", "QLabel", Slot::Text, "快捷鍵 3 :"},
    {"label_hotkey_shortcut_4", "QLabel", Slot::Text, "快捷鍵 4 :"},
    {"label_hotkey_shortcut_5", "QLabel", Slot::Text, "快捷鍵 5 :"},
    {"label_hotkey_shortcut_6", "QLabel", Slot::Text, "快捷鍵 6 :"},
    {"label_hotkey_shortcut_7", "QLabel", Slot::Text, "快捷鍵 7 :"},
    {"label_hotkey_shortcut_8", "QLabel", Slot::Text, "快捷鍵 8 :"},
    {"label_hotkey_expanded_shortcut_1", "QLabel", Slot::Text, "擴張快捷鍵 1 :"},
    {"label_hotkey_expanded_shortcut_2", "QLabel", Slot::Text, "擴張快捷鍵 2 :"},
    {"label_hotkey_expanded_shortcut_3", "QLabel", Slot::Text, "擴張快捷鍵 3 :"},
    {"label_hotkey_expanded_shortcut_4", "QLabel", Slot::Text, "擴張快捷鍵 4 :"},
    {"label_hotkey_auto_combat", "QLabel", Slot::Text, "自動戰鬥 :"},
    {"label_hotkey_change_target", "QLabel", Slot::Text, "變更目標 :"},
    {"label_hotkey_attack", "QLabel", Slot::Text, "攻擊 :"},
    {"label_hotkey_designate_attacker", "QLabel", Slot::Text, "被攻擊時, 指定攻擊目標 :"},
    {"label_hotkey_radar", "QLabel", Slot::Text, "雷達開關 :"},
    {"label_hotkey_bag", "QLabel", Slot::Text, "背包 :"},
    {"label_hotkey_move_forward", "QLabel", Slot::Text, "往前移動 :"},
    {"label_hotkey_move_backward", "QLabel", Slot::Text, "往後移動 :"},
    {"label_hotkey_move_left", "QLabel", Slot::Text, "往左移動 :"},
    {"label_hotkey_move_right", "QLabel", Slot::Text, "往右移動 :"},
    {"label_hotkey_map", "QLabel", Slot::Text, "地圖 :"},
    {"label_hotkey_ride_mount", "QLabel", Slot::Text, "騎乘坐騎 :"},
    {"label_hotkey_sleep_mode", "QLabel", Slot::Text, "省電模式 :"},
    {"btn_hotkey_reset", "QPushButton", Slot::Text, "重置為遊戲內預設值"},
    {"btn_bg_setting_check_init", "QPushButton", Slot::Text, "檢查系統環境"},
    {"label_bg_setting_list_windows", "QLabel", Slot::Text, "選擇要綁定的視窗 :"},
    {"btn_bg_setting_bind", "QPushButton", Slot::Text, "綁定"},
    {"btn_bg_setting_check_bg_screen", "QPushButton", Slot::Text, "測試背景截圖"},
    {"label_bg_setting_check_bg_screen", "QLabel", Slot::Text, ""},
    {"label_choose_map", "QLabel", Slot::Text, "選擇掛機地圖 :"},
    {"label_bf_map_mode", "QLabel", Slot::Text, "模式 :"},
    {"label_bf_map_img", "QLabel", Slot::Text, ""},
    {"label_bf_map_level", "QLabel", Slot::Text, "等級 :"},
    {"label_bf_map_mask_left", "QLabel", Slot::Text, ""},
    {"label_bf_map_mask_top", "QLabel", Slot::Text, ""},
    {"label_bf_map_mask_right", "QLabel", Slot::Text, ""},
    {"label_bf_map_mask_broadcast", "QLabel", Slot::Text, ""},
    {"label_slider_timeout", "QLabel", Slot::Text, "逾時秒數 : 90"},
    {"label_ai_infer_speed", "QLabel", Slot::Text, "AI 辨識延遲 (latency) :"},
    {"btn_telegram_test", "QPushButton", Slot::ToolTip, ""},
    {"btn_telegram_test", "QPushButton", Slot::Text, "Test"},
    {"label_telegram_name", "QLabel", Slot::Text, "Telegram msg name :"},
    {"lineEdit_telegram_name", "QLineEdit", Slot::Placeholder, "Default : account"},
    {"btn_translate", "QPushButton", Slot::Text, ""},
    {"btn_ai_speed_test", "QPushButton", Slot::ToolTip, ""},
    {"btn_ai_speed_test", "QPushButton", Slot::Text, "Test"},
    {"checkBox_telegram_id", "QCheckBox", Slot::Text, "Telegram ID :"},
    {"group_mode", "QGroupBox", Slot::Title, "模式"},
    {"label_zuve_dist", "QLabel", Slot::Text, "尋王換點距離 :"},
    {"checkBox_search_zuve", "QCheckBox", Slot::Text, "激戰之地尋王"},
    {"checkBox_bf_farm", "QCheckBox", Slot::Text, "激戰之地掛機 (BF AFK)"},
    {"checkBox_quellspire_farm", "QCheckBox", Slot::Text, "Quellspire掛機 (Quellspire AFK)"},
    {"checkBox_EPIC_farm", "QCheckBox", Slot::Text, "副本掛機  (Dungeon AFK)"},
    {"label_bf_farm_total_num", "QLabel", Slot::Text, "共 0 個"},
    {"group_macro", "QGroupBox", Slot::Title, "以下功能只會在掛機期間有作用, 請勿在此設定回城卷或順移卷"},
    {"label_HP_low_click_num", "QLabel", Slot::Text, "HP 低於 77 % :"},
    {"label_HP_low_click_num_2", "QLabel", Slot::Text, "HP 低於 77 % :"},
    {"checkBox_HP_low_click_num_2", "QCheckBox", Slot::Text, "HP 過低 按下按鍵 :"},
    {"label_fixed_interval_click_num", "QLabel", Slot::Text, "每 0.5 秒 :"},
    {"label_fixed_interval_click_num_2", "QLabel", Slot::Text, "每 0.5 秒 :"},
    {"checkBox_HP_low_click_num", "QCheckBox", Slot::Text, "HP 過低 按下按鍵 :"},
    {"checkBox_fixed_interval_click_num", "QCheckBox", Slot::Text, "固定時間 按下按鍵 :"},
    {"checkBox_fixed_interval_click_num_2", "QCheckBox", Slot::Text, "固定時間 按下按鍵 :"},
    {"group_hotkey_setting", "QGroupBox", Slot::Title, "請依照遊戲內的物品擺放的快捷鍵(1~8)來設定, 至少要設 回卷和瞬移卷"},
    {"label_img_4", "QLabel", Slot::Text, "4"},
    {"label_HP_detect", "QLabel", Slot::Text, "-"},
    {"label_5_detect", "QLabel", Slot::Text, "-"},
    {"label_img_5", "QLabel", Slot::Text, "5"},
    {"label_img_1", "QLabel", Slot::Text, "1"},
    {"label_img_8", "QLabel", Slot::Text, "8"},
    {"label_img_3", "QLabel", Slot::Text, "3"},
    {"label_img_6", "QLabel", Slot::Text, "6"},
    {"label_img_HP_size", "QLabel", Slot::Text, ""},
    {"label_img_7", "QLabel", Slot::Text, "7"},
    {"label_2_detect", "QLabel", Slot::Text, "-"},
    {"label_8_detect", "QLabel", Slot::Text, "-"},
    {"label_img_2", "QLabel", Slot::Text, "2"},
    {"label_3_detect", "QLabel", Slot::Text, "-"},
    {"label_6_detect", "QLabel", Slot::Text, "-"},
    {"label_7_detect", "QLabel", Slot::Text, "-"},
    {"label_4_detect", "QLabel", Slot::Text, "-"},
    {"label_1_detect", "QLabel", Slot::Text, "-"},
    {"group_auto_buy_suplies", "QGroupBox", Slot::Title, "如果有勾選 \"偵測補品數量 自動回村補水\" 以下才需設定"},
    {"label_img_tp", "QLabel", Slot::Text, ""},
    {"label_blue_min", "QLabel", Slot::Text, "低於 5 回村補"},
    {"label_HP_min", "QLabel", Slot::Text, "低於 10 回村補"},
    {"label_img_white", "QLabel", Slot::Text, ""},
    {"label_img_HP_water", "QLabel", Slot::Text, ""},
    {"label_white_min", "QLabel", Slot::Text, "低於 5 回村補"},
    {"label_img_blue", "QLabel", Slot::Text, ""},
    {"label_img_home", "QLabel", Slot::Text, ""},
    {"label_home_min", "QLabel", Slot::Text, "低於 5 回村補"},
    {"label_tp_min", "QLabel", Slot::Text, "低於 5 回村補"},
    {"group_feature", "QGroupBox", Slot::Title, "功能"},
    {"label_resurrect_click_num", "QLabel", Slot::Text, "復活後按下按鍵 :"},
    {"label_resurrect_limit", "QLabel", Slot::Text, "復活次數上限 : 5"},
    {"checkBox_group_monster", "QCheckBox", Slot::Text, "聚集怪 (法師專用)"},
    {"checkBox_detect_dead", "QCheckBox", Slot::Text, "死亡後復活"},
    {"label_escape_return_delay", "QLabel", Slot::Text, "等待  0 分  後再返回掛機"},
    {"label_cancel_fly_method", "QLabel", Slot::Text, "移動中 偵測到飛行時 :"},
    {"label_escape_HP", "QLabel", Slot::Text, "HP 低於 77 % :"},
    {"checkBox_auto_dismantle", "QCheckBox", Slot::Text, "自動分解 (Dismantle)"},
    {"label_escape_limit", "QLabel", Slot::Text, "逃跑次數上限(1hr) : 5"},
    {"label_dismantle_time", "QLabel", Slot::Text, "每 1 小時分解"},
    {"checkBox_detect_HP", "QCheckBox", Slot::Text, "低血量逃跑 :"},
    {"checkBox_is_orb", "QCheckBox", Slot::Text, "寶珠職業 (Is Orb)"},
    {"label_server_type", "QLabel", Slot::Text, "伺服器 (Server) :"},
    {"group_expanded_hotkey_setting", "QGroupBox", Slot::Title, "請依照遊戲內的物品擺放的擴張快捷鍵(1~4)來設定, 至少要設 回卷和瞬移卷"},
    {"label_img_expanded_3", "QLabel", Slot::Text, "3"},
    {"label_img_expanded_4", "QLabel", Slot::Text, "4"},
    {"label_img_expanded_2", "QLabel", Slot::Text, "2"},
    {"label_expanded_1_detect", "QLabel", Slot::Text, "None"},
    {"label_expanded_3_detect", "QLabel", Slot::Text, "None"},
    {"label_expanded_4_detect", "QLabel", Slot::Text, "None"},
    {"label_img_expanded_1", "QLabel", Slot::Text, "1"},
    {"label_expanded_2_detect", "QLabel", Slot::Text, "None"},
    {"checkBox_is_bg_mode", "QCheckBox", Slot::Text, "背景模式 (BG mode)"},
    {"checkBox_more_debug_info", "QCheckBox", Slot::Text, "更多 debug 資訊"},
    {"checkBox_extend_loading_time", "QCheckBox", Slot::Text, "更長的轉圖等待"},
    {"label_status", "QLabel", Slot::Text, "Status : Stop"},
    {"label_username", "QLabel", Slot::Text, "USER NAME: "},
    {"version", "QLabel", Slot::Text, "v1.0.3"},
};

QString read(QObject* o, Slot slot)
{
    switch (slot) {
    case Slot::WindowTitle: return qobject_cast<QWidget*>(o)->windowTitle();
    case Slot::Text: return o->property("text").toString();
    case Slot::ToolTip: return qobject_cast<QWidget*>(o)->toolTip();
    case Slot::Title: return o->property("title").toString();
    case Slot::Placeholder: return o->property("placeholderText").toString();
    }
    return {};
}

TEST(MainWindowTexts, EveryTextAsWritten)
{
    for (const TextRow& r : kTexts) {
        SCOPED_TRACE(r.name);
        QObject* o = find(r.name);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->metaObject()->className(), r.cls);
        EXPECT_EQ(read(o, r.slot), QString::fromUtf8(r.text));
    }
}

TEST(MainWindowTexts, BlanksAndQuotesKept)
{
    auto text = [](const char* n) { return find(n)->property("text").toString(); };
    EXPECT_TRUE(text("checkBox_delay_start").endsWith(QLatin1Char(' ')));
    EXPECT_TRUE(text("label_username").endsWith(QLatin1Char(' ')));
    EXPECT_TRUE(text("checkBox_EPIC_farm").contains(QLatin1String("  (")));
    EXPECT_EQ(text("label_escape_return_delay").count(QLatin1String("  ")), 2);
    EXPECT_TRUE(text("label_log").endsWith(QLatin1String("start")));
    // The supplies title quotes the home page's restock switch.
    const QString title = find("group_auto_buy_suplies")->property("title").toString();
    EXPECT_TRUE(title.contains(QLatin1Char('"') + text("checkBox_auto_buy_water") + QLatin1Char('"')));
}

TEST(MainWindowTexts, GuideStartsAsOneEmptyParagraph)
{
    auto* guide = qobject_cast<QTextEdit*>(find("textEdit_guide"));
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->toPlainText().isEmpty());
    EXPECT_EQ(guide->document()->blockCount(), 1);
    EXPECT_TRUE(guide->acceptRichText());
    // The background-mode log gets no text at all.
    EXPECT_TRUE(qobject_cast<QTextEdit*>(find("textEdit_bg_setting"))->toPlainText().isEmpty());
}

TEST(MainWindowTexts, WidgetsOutsideTheTableHaveNoText)
{
    // Labels that only show pictures and the masks are empty, and no line edit starts with text.
    for (const char* n : {"label_img_show", "label_img_HP", "about_label", "label_bf_map_img",
                          "label_bf_map_mask_broadcast", "label_img_HP_size", "lineEdit_telegram_id",
                          "lineEdit_delay_start_min", "lineEdit_telegram_name"})
        EXPECT_TRUE(find(n)->property("text").toString().isEmpty()) << n;
    EXPECT_TRUE(find("lineEdit_telegram_id")->property("placeholderText").toString().isEmpty());
}

}  // namespace
