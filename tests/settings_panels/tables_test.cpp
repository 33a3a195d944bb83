// Selector tables, the hotkey clash scan and the label texts of the sliders.
#include <gtest/gtest.h>

#include "settings_panels/item_slots.h"
#include "settings_panels/label_texts.h"
#include "settings_panels/settings_tables.h"

using nlohmann::ordered_json;
namespace st = settings_tables;

namespace {

TEST(SettingsTables, PrivateServerRefusals) {
    EXPECT_TRUE(st::private_server_refusal("EPIC_HS_118_0"));
    EXPECT_TRUE(st::private_server_refusal("EPIC_TS_86_0"));
    EXPECT_FALSE(st::private_server_refusal("EPIC_HS_90_0"));
    EXPECT_FALSE(st::private_server_refusal("BF2_0"));
    EXPECT_EQ(st::map_picture_path("BF2_0", 1), "data/images/BF2_0_private.png");
    EXPECT_EQ(st::map_picture_path("BF2_0", 0), "data/images/BF2_0.png");
}

TEST(HotkeyClash, AClashNamesTheFirstOtherHolder) {
    const std::vector<std::string> actions{"hotkey_jump", "hotkey_move_forward", "hotkey_move_backward",
                                           "hotkey_change_target", "hotkey_bag"};
    const ordered_json cfg{{"hotkey_jump", "SPACE"},        {"hotkey_move_forward", "W"},
                           {"hotkey_move_backward", "S"},   {"hotkey_change_target", "TAB"},
                           {"hotkey_bag", "TAB"},           {"HP_low_click_hotkey", "K"}};
    struct Case {
        const char* key;
        const char* chosen;
        std::optional<std::string> holder;
    } cases[] = {
        {"hotkey_jump", "SPACE", std::nullopt},                // its own key
        {"hotkey_move_forward", "S", "hotkey_move_backward"},  // no direct swap
        {"hotkey_jump", "TAB", "hotkey_change_target"},        // the first holder only
        {"hotkey_jump", "K", std::nullopt},                    // timer keys are not consulted
        {"hotkey_jump", "F9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(st::hotkey_holder(cfg, actions, c.key, c.chosen), c.holder) << c.chosen;
    EXPECT_EQ(st::hotkey_taken_message("W"),
              "熱鍵 \"W\" 已被其他功能使用, 請重新選擇 (Hotkey \"W\" is already used by another function, please reselect)");
}

TEST(ItemSlots, DeleteAndLookup) {
    ordered_json d{{"TP", "3"}, {"Base", "1"}};
    item_slots::delete_slot(d, "3");
    EXPECT_EQ(d, (ordered_json{{"Base", "1"}}));
    item_slots::delete_slot(d, "7");
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(item_slots::slot_of(d, "Base"), "1");
    EXPECT_FALSE(item_slots::slot_of(d, "TP"));
    const std::vector<std::string> kinds{"-", "TP", "Base", "Blue", "White"};
    EXPECT_EQ(item_slots::kind_at(kinds, 4), "White");
    EXPECT_FALSE(item_slots::kind_at(kinds, 5));
    EXPECT_FALSE(item_slots::kind_at(kinds, -1));
    EXPECT_TRUE(item_slots::is_quick_slot("expanded_4"));
    EXPECT_FALSE(item_slots::is_quick_slot("9"));
}

TEST(LabelTexts, FixedIntervalCodes) {
    struct Case {
        int p;
        const char* zh;
        const char* en;
        int seconds;
    } cases[] = {
        {0, "每 1 秒 :", "Every 1 second :", 1},
        {1, "每 1 秒 :", "Every 1 second :", 1},
        {2, "每 2 秒 :", "Every 2 seconds :", 2},
        {60, "每 60 秒 :", "Every 60 seconds :", 60},
        {61, "每 2 分 :", "Every 2 minute(s) :", 120},
        {69, "每 10 分 :", "Every 10 minute(s) :", 600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(label_texts::fixed_interval(c.p, true), c.zh);
        EXPECT_EQ(label_texts::fixed_interval(c.p, false), c.en);
        EXPECT_EQ(label_texts::fixed_interval_seconds(c.p), c.seconds);
    }
}

TEST(LabelTexts, SliderLabelsInBothLanguages) {
    using namespace label_texts;
    struct Case {
        std::string got, want;
    } cases[] = {
        {hp_threshold(90, true), "HP 低於 90 % :"},
        {hp_threshold(90, false), "HP threshold 90 % :"},
        {resurrect_limit(15, true), "復活次數上限 : 15"},
        {resurrect_limit(5, false), "Resurrect limit : 5"},
        {escape_limit(7, true), "逃跑次數上限(1hr) : 7"},
        {escape_limit(7, false), "Escape limit(1hr) : 7"},
        {escape_return_delay(0, true), "等待 0 分後再返回掛機"},
        {escape_return_delay(10, false), "Wait 10 min, then AFK"},
        {restock_threshold(12), "低於 12 回村補"},
        {dismantle_interval(0, true), "每 30 分鐘分解"},
        {dismantle_interval(0, false), "Every 30 min"},
        {dismantle_interval(1, true), "每 1 小時分解"},
        {dismantle_interval(3, false), "Every 3 hour(s)"},
        {timeout_seconds(90), "逾時暫停秒數 : 90"},
        {farm_total(0, true), "共 0 個"},
        {farm_total(0, false), "Total: 0"},
        {farm_total(31, true), "共 31 個"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
