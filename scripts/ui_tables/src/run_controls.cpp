#include "ui_tables/run_controls.h"

#include <algorithm>

namespace ui_tables {

const std::vector<std::string>& run_locked_widgets() {
    static const std::vector<std::string> w = [] {
        std::vector<std::string> v = {
            "checkBox_delay_start",           "lineEdit_delay_start_min",    "lineEdit_delay_start_sec",
            "checkBox_bf_farm_start_directly", "checkBox_auto_atk_enemy",     "checkBox_detect_warning_escape",
            "checkBox_return_to_afk",          "checkBox_detect_atk_escape",  "checkBox_auto_buy_water",
            "btn_stop",                        "btn_start",                   "btn_open_log_viewer",
            "comboBox_select_window",          "btn_reload_window_list",
        };
        for (int i = 1; i <= 8; ++i) v.push_back("comboBox_" + std::to_string(i));
        for (const char* n : {"comboBox_HP_size", "slider_timeout", "lineEdit_telegram_id", "btn_telegram_test",
                              "lineEdit_telegram_name", "comboBox_ai_infer_speed", "checkBox_search_zuve",
                              "comboBox_zuve_area", "comboBox_zuve_area_in_out", "comboBox_zuve_dist",
                              "checkBox_detect_dead", "checkBox_detect_HP", "comboBox_escape_method", "slider_HP_min",
                              "slider_blue_min", "slider_white_min", "slider_tp_min", "slider_home_min"})
            v.emplace_back(n);
        return v;
    }();
    return w;
}

bool run_locked_enabled(ControlState state, const std::string& widget) {
    switch (state) {
        case ControlState::Stopped: return widget != "btn_stop";
        case ControlState::Waiting: return false;
        case ControlState::Running: return widget == "btn_stop";
    }
    return false;
}

std::optional<std::string> run_locked_switch(const std::string& widget) {
    static const std::pair<const char*, const char*> kSwitched[] = {
        {"lineEdit_delay_start_min", "checkBox_delay_start"},   {"lineEdit_delay_start_sec", "checkBox_delay_start"},
        {"comboBox_zuve_area", "checkBox_search_zuve"},         {"comboBox_zuve_area_in_out", "checkBox_search_zuve"},
        {"comboBox_zuve_dist", "checkBox_search_zuve"},         {"lineEdit_telegram_id", "checkBox_telegram_id"},
        {"lineEdit_telegram_name", "checkBox_telegram_id"},     {"btn_telegram_test", "checkBox_telegram_id"},
        {"comboBox_escape_method", "checkBox_detect_HP"},
    };
    for (const auto& [dependant, box] : kSwitched)
        if (widget == dependant) return std::string(box);
    return std::nullopt;
}

std::optional<std::string> status_style_for(const std::string& status_text) {
    if (status_text.find("Stop") != std::string::npos) return std::string("color: #EA5783");
    if (status_text.find("Running") != std::string::npos) return std::string("color: #73DF65");
    return std::nullopt;
}

BgPanelControls bg_panel_controls(BgPanelEvent event) {
    switch (event) {
        case BgPanelEvent::CheckStarted: return {std::nullopt, false, false, false};
        case BgPanelEvent::CheckStopped: return {false, false, false, false};
        case BgPanelEvent::ToStart: return {true, false, false, false};
        case BgPanelEvent::ToDisable: return {false, false, false, false};
        case BgPanelEvent::WindowsListed: return {std::nullopt, true, true, std::nullopt};
        case BgPanelEvent::NoWindows: return {};
        case BgPanelEvent::BindTaken: return {std::nullopt, false, false, std::nullopt};
        case BgPanelEvent::BindRefused: return {std::nullopt, true, true, std::nullopt};
        case BgPanelEvent::ScreenTaken: return {std::nullopt, std::nullopt, std::nullopt, false};
        case BgPanelEvent::ScreenEnabled: return {std::nullopt, std::nullopt, std::nullopt, true};
    }
    return {};
}

std::string bg_check_start_text(const std::string& now_language) {
    return now_language == "zh-TW" ? "檢查系統環境" : "Check Environment";
}

}  // namespace ui_tables
