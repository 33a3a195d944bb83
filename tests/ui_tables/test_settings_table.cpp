#include <set>

#include <gtest/gtest.h>

#include "game_variables/static_tables.h"
#include "ui_tables/settings_table.h"

using namespace ui_tables;
using Json = nlohmann::ordered_json;

TEST(SettingsTable, CoversEveryDefaultKeyOnce) {
    const auto& t = settings_table();
    ASSERT_EQ(t.size(), 85u);
    std::set<std::string> widgets, keys;
    for (const auto& r : t) {
        EXPECT_TRUE(widgets.insert(r.widget).second) << r.widget;
        EXPECT_TRUE(keys.insert(r.key).second) << r.key;
    }
    for (const auto& k : keys_without_widget()) EXPECT_TRUE(keys.insert(k).second) << k;
    std::set<std::string> defaults;
    const Json d = static_tables::default_cfg();
    for (const auto& item : d.items()) defaults.insert(item.key());
    EXPECT_EQ(keys, defaults);
    EXPECT_EQ(t.front().widget, "slider_timeout");
}

TEST(SettingsTable, HandlersRunAfterTheirRows) {
    std::vector<std::string> handlers;
    for (const auto& r : settings_table()) {
        if (r.after == AfterLoad::None) continue;
        handlers.push_back(r.widget + ">" + r.handler);
    }
    const std::vector<std::string> expected = {
        "lineEdit_delay_start_sec>checkBox_delay_start_clicked",
        "checkBox_telegram_id>checkBox_telegram_id_clicked",
        "checkBox_search_zuve>checkBox_search_zuve_clicked",
        "checkBox_bf_farm>checkBox_bf_farm_clicked",
        "comboBox_bf_farm>update_bf_farm_total_num_label",
        "checkBox_quellspire_farm>checkBox_quellspire_farm_clicked",
        "comboBox_EPIC_area>checkBox_EPIC_farm_clicked",
        "checkBox_auto_dismantle>checkBox_auto_dismantle_clicked",
        "checkBox_detect_dead>checkBox_detect_dead_clicked",
        "checkBox_detect_HP>checkBox_detect_HP_clicked",
        "checkBox_HP_low_click_num>checkBox_HP_low_click_num_clicked",
        "checkBox_HP_low_click_num_2>checkBox_HP_low_click_num_2_clicked",
        "checkBox_fixed_interval_click_num>checkBox_fixed_interval_click_num_clicked",
        "slider_fixed_interval_click_num>slider_fixed_interval_click_num_valueChanged",
        "checkBox_fixed_interval_click_num_2>checkBox_fixed_interval_click_num_2_clicked",
        "slider_fixed_interval_click_num_2>slider_fixed_interval_click_num_2_valueChanged",
    };
    EXPECT_EQ(handlers, expected);
}

const SettingsRow& row(const std::string& widget) {
    for (const auto& r : settings_table())
        if (r.widget == widget) return r;
    throw std::runtime_error("no row " + widget);
}

TEST(SettingsTable, LoadValuesAreCheckedAgainstTheWidget) {
    struct Case {
        const char* widget;
        Json stored;
        Json shown;
        bool fell_back;
    };
    const Json dflt_bool = true, dflt_int = 7, dflt_text = "D";
    const std::vector<Case> cases = {
        {"checkBox_bf_farm", false, false, false},
        {"checkBox_bf_farm", "yes", dflt_bool, true},
        {"checkBox_bf_farm", 1, dflt_bool, true},
        {"slider_HP_min", 5, 5, false},          // out of range: the slider clamps it
        {"slider_HP_min", 50.0, 50, false},      // a whole fraction counts
        {"slider_HP_min", 50.5, dflt_int, true},
        {"slider_HP_min", "50", dflt_int, true},
        {"slider_HP_min", nullptr, dflt_int, true},
        {"comboBox_server_type", 1, 1, false},
        {"comboBox_server_type", 2, dflt_int, true},
        {"comboBox_server_type", -1, dflt_int, true},
        {"comboBox_ai_infer_speed", 9, 9, false},  // no current entry; saving stores -1
        {"comboBox_hotkey_jump", "F13", "F13", false},
        {"comboBox_hotkey_jump", 5, dflt_text, true},
        {"lineEdit_delay_start_min", 12345, 12345, false},
        {"lineEdit_delay_start_min", "12", dflt_int, true},
        {"lineEdit_telegram_id", "123", "123", false},
        {"lineEdit_telegram_id", 123456789, "123456789", false},
        {"lineEdit_telegram_id", Json::array(), dflt_text, true},
    };
    for (const auto& c : cases) {
        const SettingsRow& r = row(c.widget);
        const Json fallback = r.kind == WidgetKind::CheckBox ? dflt_bool
                              : (r.kind == WidgetKind::ComboText || r.kind == WidgetKind::LineEditText) ? dflt_text
                                                                                                        : dflt_int;
        const LoadValue v = checked_load_value(r, c.stored, fallback);
        EXPECT_EQ(v.value, c.shown) << c.widget << " " << c.stored.dump();
        EXPECT_EQ(!v.why.empty(), c.fell_back) << c.widget << " " << c.stored.dump();
    }
}

TEST(SettingsTable, DelayTextsReadAsWholeNumbers) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"12", 12}, {"0", 0}, {"", 0}, {"  7 ", 7}, {"9999", 9999}, {"1.5", 0}, {"abc", 0}, {"+3", 3}, {"99999999999", 0}};
    for (const auto& [text, n] : cases) EXPECT_EQ(whole_number_or_zero(text), n) << text;
}

TEST(SettingsTable, QuickSlotsFromItemDict) {
    const std::vector<std::string> kinds = {"-", "TP", "Base", "Blue", "White"};
    const Json item_dict = Json::parse(
        R"({"Blue": "3", "TP": "expanded_2", "White": "9", "Base": "3", "Nope": "1", "HP": 4})");
    const auto got = quick_slot_assignments(item_dict, kinds);
    const std::vector<std::pair<std::string, int>> expected = {
        {"comboBox_3", 3}, {"comboBox_expanded_2", 1}, {"comboBox_3", 2}};
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(quick_slot_assignments(Json::object(), kinds).empty());
}
