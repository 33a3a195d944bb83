#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui_tables/run_controls.h"
#include "ui_tables/window_filter.h"

using namespace ui_tables;

// The run-locked block in the order of its walk, and what each of the three
// control states leaves enabled: Start only when stopped, Stop only while
// running, every other widget of the block only when stopped.
TEST(RunControls, RunLockedWidgetsInWalkOrderWithTheirStates) {
    const std::vector<std::string> walk = {
        "checkBox_delay_start", "lineEdit_delay_start_min", "lineEdit_delay_start_sec",
        "checkBox_bf_farm_start_directly", "checkBox_auto_atk_enemy", "checkBox_detect_warning_escape",
        "checkBox_return_to_afk", "checkBox_detect_atk_escape", "checkBox_auto_buy_water", "btn_stop", "btn_start",
        "btn_open_log_viewer", "comboBox_select_window", "btn_reload_window_list", "comboBox_1", "comboBox_2",
        "comboBox_3", "comboBox_4", "comboBox_5", "comboBox_6", "comboBox_7", "comboBox_8", "comboBox_HP_size",
        "slider_timeout", "lineEdit_telegram_id", "btn_telegram_test", "lineEdit_telegram_name",
        "comboBox_ai_infer_speed", "checkBox_search_zuve", "comboBox_zuve_area", "comboBox_zuve_area_in_out",
        "comboBox_zuve_dist", "checkBox_detect_dead", "checkBox_detect_HP", "comboBox_escape_method",
        "slider_HP_min", "slider_blue_min", "slider_white_min", "slider_tp_min", "slider_home_min",
    };
    EXPECT_EQ(run_locked_widgets(), walk);
    // Stopped, waiting, running.
    struct States {
        bool stopped, waiting, running;
    };
    const States start{true, false, false}, stop{false, false, true}, rest{true, false, false};
    for (const std::string& name : walk) {
        const States want = name == "btn_start" ? start : name == "btn_stop" ? stop : rest;
        EXPECT_EQ(run_locked_enabled(ControlState::Stopped, name), want.stopped) << name;
        EXPECT_EQ(run_locked_enabled(ControlState::Waiting, name), want.waiting) << name;
        EXPECT_EQ(run_locked_enabled(ControlState::Running, name), want.running) << name;
    }
}

TEST(RunControls, StatusColours) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Status : Stop", "color: #EA5783"},
        {"Status : Running", "color: #73DF65"},
        {"Status : Running then Stop", "color: #EA5783"},
        {"status : stop", std::nullopt},
        {"Status : running", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, style] : cases) EXPECT_EQ(status_style_for(text), style) << text;
}

TEST(WindowFilter, PerWindowTest) {
    const std::string app = "Duskmere AUTO - Tarnvellisk";
    struct Case {
        bool visible;
        const char* title;
        bool listed;
    };
    const std::vector<Case> cases = {
        {true, "Duskmere", true},
        {true, "DUSKMERE (64-bit)", true},
        {true, "Varnholt client", true},
        {true, "duskmere", false},
        {false, "Duskmere", false},
        {true, "", false},
        {true, "Duskmere Launcher", false},
        {true, "Duskmere AUTO - Tarnvellisk - 1", false},
        {true, "Duskmere AUTO - Tarnvellisk - 12", false},
        {true, "Notes", false},
    };
    WindowList list = empty_window_list();
    std::int64_t h = 100;
    for (const auto& c : cases) {
        EXPECT_EQ(is_listed_game_window(c.visible, c.title, app), c.listed) << c.title;
        enum_all_visible_windows(list, h++, c.visible, c.title, app);
    }
    EXPECT_EQ(list.titles, (std::vector<std::string>{"", "Duskmere", "DUSKMERE (64-bit)", "Varnholt client"}));
    EXPECT_EQ(list.handles, (std::vector<std::int64_t>{-1, 100, 101, 102}));
    EXPECT_TRUE(list.found_any());
    EXPECT_FALSE(empty_window_list().found_any());
}

TEST(WindowFilter, MinimisedMeansEveryCornerBelowMinusOne) {
    EXPECT_TRUE(looks_minimised(-32000, -32000, -32000, -32000));
    EXPECT_TRUE(looks_minimised(-1500, -900, -220, -180));
    EXPECT_FALSE(looks_minimised(-1500, -900, -220, -1));
    EXPECT_FALSE(looks_minimised(0, 0, 1280, 720));
}

TEST(BgPanel, ControlStates) {
    const BgPanelControls start = bg_panel_controls(BgPanelEvent::ToStart);
    EXPECT_EQ(start.check_init, true);
    EXPECT_EQ(start.window_list, false);
    EXPECT_EQ(start.bind, false);
    EXPECT_EQ(start.check_screen, false);
    const BgPanelControls refused = bg_panel_controls(BgPanelEvent::BindRefused);
    EXPECT_EQ(refused.window_list, true);
    EXPECT_EQ(refused.bind, true);
    EXPECT_FALSE(refused.check_init.has_value());
    const BgPanelControls none = bg_panel_controls(BgPanelEvent::NoWindows);
    EXPECT_FALSE(none.window_list || none.bind || none.check_init || none.check_screen);
    EXPECT_EQ(bg_check_start_text("zh-TW"), "檢查系統環境");
    EXPECT_EQ(bg_check_start_text("en-US"), "Check Environment");
}
