#include <set>

#include <gtest/gtest.h>

#include "ui_tables/language_table.h"

using namespace ui_tables;

TEST(LanguageTable, SeventyNineStepsTenReRenders) {
    const auto& t = language_table();
    ASSERT_EQ(t.size(), 79u);
    int rerenders = 0, titles = 0;
    std::set<std::string> widgets;
    for (const auto& r : t) {
        EXPECT_TRUE(widgets.insert(r.widget).second) << r.widget;
        if (r.property == TextProperty::Rerender) {
            ++rerenders;
            EXPECT_FALSE(r.handler.empty());
        } else {
            EXPECT_FALSE(r.zh.empty());
            EXPECT_FALSE(r.en.empty());
        }
        if (r.property == TextProperty::Title) ++titles;
    }
    EXPECT_EQ(rerenders, 10);
    EXPECT_EQ(titles, 6);
    EXPECT_EQ(t[8].widget, "label_log");
    EXPECT_EQ(t[8].en, "Please open Duskmere game first, then press the start button");
    EXPECT_EQ(t[53].widget, "label_bf_farm_total_num");
    EXPECT_TRUE(t[53].slider.empty());
    EXPECT_EQ(t[59].slider, "slider_escape_HP");
    EXPECT_EQ(t[67].en, "If \"Detect supply quantity\" is checked, the following settings are required");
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
