// Settings into the widgets and back, and the language switch, on the real
// layout.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include "engine_harness.h"
#include "game_variables/variables.h"
#include "main_window_fixture.h"
#include "ui_run_panels/settings_io.h"
#include "ui_tables/settings_table.h"

using namespace ui_run_test;
using Json = nlohmann::ordered_json;
using ui_panels::widget;

namespace {

std::string file_bytes(const Variables& v) {
    std::ifstream in(v.abs_path(v.CFG_JSON_FILE), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Json defaults_with_version(const Variables& v) {
    Json d = v.now_default_cfg;
    d["version"] = "2.10.0";
    return d;
}

// Every row of the table given a valid value different from its default and
// from the layout's start value.
Json distinct_values(Variables& v, QWidget* root) {
    Json d = defaults_with_version(v);
    for (const auto& row : ui_tables::settings_table()) {
        const Json dflt = d[row.key];
        switch (row.kind) {
            case ui_tables::WidgetKind::CheckBox: d[row.key] = !dflt.get<bool>(); break;
            case ui_tables::WidgetKind::Slider: {
                auto* s = widget<QSlider>(root, row.widget);
                int x = s->minimum() + 1;
                while (x == dflt.get<int>() || x == s->value()) ++x;
                d[row.key] = x;
                break;
            }
            case ui_tables::WidgetKind::ComboIndex: {
                auto* c = widget<QComboBox>(root, row.widget);
                d[row.key] = (dflt.get<int>() + 1) % c->count();
                break;
            }
            case ui_tables::WidgetKind::ComboText: {
                auto* c = widget<QComboBox>(root, row.widget);
                const int at = c->findText(QString::fromStdString(dflt.get<std::string>()));
                d[row.key] = c->itemText((at + 3) % c->count()).toStdString();
                break;
            }
            case ui_tables::WidgetKind::LineEditNumber: d[row.key] = 1234; break;
            case ui_tables::WidgetKind::LineEditText: d[row.key] = "t_" + row.key; break;
        }
    }
    d["item_dict"] = Json{{"TP", "1"}, {"Base", "expanded_2"}};
    d["now_language"] = "en-US";
    return d;
}

}  // namespace

TEST(SettingsIo, LoadThenSaveRewritesTheFileByteForByte) {
    engine_test::EngineHarness h;
    Variables& v = h.vars();
    for (const bool distinct : {false, true}) {
        MainWindowFixture f(v);
        const Json stored = distinct ? distinct_values(v, f.ctx().root) : defaults_with_version(v);
        v.cfg_replace(stored);
        v.save_cfg();
        const std::string before = file_bytes(v);

        ui_panels::load_cfg_to_widgets(f.ctx());
        ui_panels::save_widgets_to_cfg(f.ctx(), "2.10.0");
        EXPECT_EQ(file_bytes(v), before) << (distinct ? "distinct values" : "defaults");
        EXPECT_EQ(v.cfg_snapshot(), stored);
    }
}

TEST(SettingsIo, QuickSlotsShowTheStoredPairing) {
    engine_test::EngineHarness h;
    Variables& v = h.vars();
    MainWindowFixture f(v);
    v.cfg_set("item_dict", Json{{"Blue", "3"}, {"Base", "3"}, {"TP", "expanded_4"}, {"White", "nine"}});
    ui_panels::load_cfg_to_widgets(f.ctx());
    EXPECT_EQ(f.ui().comboBox_3->currentIndex(), 2);  // the later pair wins
    EXPECT_EQ(f.ui().comboBox_expanded_4->currentIndex(), 1);
    EXPECT_EQ(f.ui().comboBox_1->currentIndex(), 0);
}

TEST(SettingsIo, ValuesThatDoNotFitFallBackToTheirDefaults) {
    engine_test::EngineHarness h;
    Variables& v = h.vars();
    MainWindowFixture f(v);
    v.cfg_set("server_type", 5);
    v.cfg_set("is_bf_farm", "yes");
    v.cfg_set("slider_HP_min", "abc");
    v.cfg_set("hotkey_attack", 7);
    v.cfg_set("telegram_id", 123456789);
    v.cfg_set("delay_start_min", 3.5);
    ui_panels::load_cfg_to_widgets(f.ctx());

    EXPECT_EQ(f.ui().comboBox_server_type->currentIndex(), 0);
    EXPECT_EQ(v.cfg_value("server_type"), 0);
    EXPECT_TRUE(f.ui().checkBox_bf_farm->isChecked());
    EXPECT_EQ(v.cfg_value("is_bf_farm"), true);
    EXPECT_EQ(f.ui().slider_HP_min->value(), 20);
    EXPECT_EQ(f.ui().comboBox_hotkey_attack->currentText(), "F");
    EXPECT_EQ(f.ui().lineEdit_telegram_id->text(), "123456789");
    EXPECT_EQ(f.ui().lineEdit_delay_start_min->text(), "0");

    ui_panels::save_widgets_to_cfg(f.ctx(), "2.10.0");
    const Json saved = Json::parse(file_bytes(v));
    EXPECT_EQ(saved["server_type"], 0);
    EXPECT_EQ(saved["slider_HP_min"], 20);
    EXPECT_EQ(saved["hotkey_attack"], "F");
    EXPECT_EQ(saved["telegram_id"], "123456789");
}

// A key the engine can press but the selector does not offer (F11, "=") is
// kept; a name it cannot press (F13, MOUSE5, a blank action key) would end
// every run at its first press and falls back to the row's default.
TEST(SettingsIo, KeyNamesTheSelectorLacksAreKeptOnlyWhenTheEngineCanPressThem) {
    engine_test::EngineHarness h;
    Variables& v = h.vars();
    MainWindowFixture f(v);
    v.cfg_set("hotkey_jump", "F11");
    v.cfg_set("HP_low_click_hotkey", "=");
    v.cfg_set("hotkey_map", "F13");
    v.cfg_set("HP_low_click_hotkey_2", "MOUSE5");
    v.cfg_set("hotkey_bag", " ");
    ui_panels::load_cfg_to_widgets(f.ctx());
    EXPECT_EQ(f.ui().comboBox_hotkey_jump->currentText(), "F11");
    EXPECT_EQ(f.ui().comboBox_HP_low_click_num->currentText(), "=");
    EXPECT_EQ(f.ui().comboBox_hotkey_map->currentText(), "M");
    EXPECT_EQ(f.ui().comboBox_HP_low_click_num_2->currentText(), " ");
    EXPECT_EQ(f.ui().comboBox_hotkey_bag->currentText(), "I");
    EXPECT_EQ(v.cfg_value("hotkey_map"), "M");
    // The other selectors are not offered the name.
    EXPECT_EQ(f.ui().comboBox_hotkey_attack->findText("F11"), -1);
    EXPECT_EQ(f.ui().comboBox_hotkey_map->findText("F13"), -1);

    ui_panels::save_widgets_to_cfg(f.ctx(), "2.10.0");
    const Json saved = Json::parse(file_bytes(v));
    EXPECT_EQ(saved["hotkey_jump"], "F11");  // not "SPACE", which could clash with another key
    EXPECT_EQ(saved["HP_low_click_hotkey"], "=");
    EXPECT_EQ(saved["hotkey_map"], "M");
    EXPECT_EQ(saved["HP_low_click_hotkey_2"], " ");
    EXPECT_EQ(saved["hotkey_bag"], "I");
}

TEST(SettingsIo, LoadingRunsTheNamedHandlersThenTheLanguage) {
    engine_test::EngineHarness h;
    Variables& v = h.vars();
    MainWindowFixture f(v);
    v.cfg_set("fixed_interval_click_num_time", 65);
    v.cfg_set("is_detect_dead", false);
    ui_panels::load_cfg_to_widgets(f.ctx());

    const std::vector<std::string> expected_head = {
        "checkBox_delay_start_clicked", "checkBox_telegram_id_clicked", "checkBox_search_zuve_clicked",
        "checkBox_bf_farm_clicked", "update_bf_farm_total_num_label", "checkBox_quellspire_farm_clicked",
        "checkBox_EPIC_farm_clicked", "checkBox_auto_dismantle_clicked", "checkBox_detect_dead_clicked",
        "checkBox_detect_HP_clicked",
        "checkBox_HP_low_click_num_clicked", "checkBox_HP_low_click_num_2_clicked",
        "checkBox_fixed_interval_click_num_clicked", "slider_fixed_interval_click_num_valueChanged(65)",
        "checkBox_fixed_interval_click_num_2_clicked", "slider_fixed_interval_click_num_2_valueChanged(10)",
        // the language: the ten value labels
        "update_bf_farm_total_num_label", "slider_dismantle_time_valueChanged(1)"};
    ASSERT_GE(f.handler_calls.size(), expected_head.size());
    EXPECT_EQ(std::vector<std::string>(f.handler_calls.begin(), f.handler_calls.begin() + expected_head.size()),
              expected_head);
    EXPECT_EQ(f.handler_calls.size(), 16u + 10u);
    EXPECT_FALSE(f.ui().checkBox_detect_dead->isChecked());
    EXPECT_EQ(f.ui().label_log->text(), QString::fromUtf8("請先開啟遊戲後再按下 Start"));
}

TEST(SettingsIo, LanguageSwitchBothWays) {
    engine_test::EngineHarness h;
    Variables& v = h.vars();
    MainWindowFixture f(v);
    ui_panels::load_cfg_to_widgets(f.ctx());
    f.ui().label_log->setText("a stop reason");
    f.ui().slider_escape_HP->setValue(85);
    f.handler_calls.clear();

    ui_panels::LanguageButton button(f.ctx(), f.ui().btn_translate);
    button.clicked();
    EXPECT_EQ(v.cfg_value("now_language"), "en-US");
    EXPECT_EQ(f.ui().label_log->text(), "Please open Duskmere game first, then press the start button");
    EXPECT_EQ(f.ui().group_mode->title(), "Mode");
    EXPECT_EQ(f.ui().checkBox_delay_start->text(), "Delay start:");
    EXPECT_EQ(f.ui().btn_bg_setting_check_init->text(), "Check Environment");
    EXPECT_NE(std::find(f.handler_calls.begin(), f.handler_calls.end(), "slider_escape_HP_valueChanged(85)"),
              f.handler_calls.end());
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].first, "INFO");
    EXPECT_EQ(f.boxes[0].second, "已將語言切換為 \"英文\"\n(Language has been switched to \"English\")");
    // Locked until the timer's first timeout.
    EXPECT_FALSE(f.ui().btn_translate->isEnabled());
    EXPECT_TRUE(button.timer().isActive());
    EXPECT_EQ(button.timer().interval(), 1000);
    button.timeout();
    EXPECT_TRUE(f.ui().btn_translate->isEnabled());
    EXPECT_FALSE(button.timer().isActive());

    button.clicked();
    EXPECT_EQ(v.cfg_value("now_language"), "zh-TW");
    EXPECT_EQ(f.ui().label_log->text(), QString::fromUtf8("請先開啟遊戲後再按下 Start"));
    EXPECT_EQ(f.ui().group_mode->title(), QString::fromUtf8("模式"));
    EXPECT_EQ(f.boxes.back().second, "已將語言切換為 \"中文\"\n(Language has been switched to \"Chinese\")");
    button.timeout();

    // A stored language of any other value shows English and switches to Chinese.
    v.cfg_set("now_language", "");
    button.clicked();
    EXPECT_EQ(v.cfg_value("now_language"), "zh-TW");
}
