#include "ui_tables/settings_table.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace ui_tables {

namespace {

using K = WidgetKind;
using A = AfterLoad;
using Json = nlohmann::ordered_json;

std::vector<SettingsRow> make_table() {
    std::vector<SettingsRow> t = {
        {"slider_timeout", K::Slider, "slider_timeout"},
        {"comboBox_HP_size", K::ComboIndex, "HP_size"},
        {"checkBox_delay_start", K::CheckBox, "is_delay_start"},
        {"lineEdit_delay_start_min", K::LineEditNumber, "delay_start_min"},
        {"lineEdit_delay_start_sec", K::LineEditNumber, "delay_start_sec", A::Handler, "checkBox_delay_start_clicked"},
        {"checkBox_auto_atk_enemy", K::CheckBox, "is_auto_atk_enemy"},
        {"checkBox_detect_warning_escape", K::CheckBox, "is_detect_warning_escape"},
    };
    // Rows 8 to 33: the action hotkeys, selector "comboBox_hotkey_X" for key "hotkey_X".
    for (const char* name : {"jump", "move_forward", "move_backward", "move_left", "move_right", "shortcut_1",
                             "shortcut_2", "shortcut_3", "shortcut_4", "shortcut_5", "shortcut_6", "shortcut_7",
                             "shortcut_8", "expanded_shortcut_1", "expanded_shortcut_2", "expanded_shortcut_3",
                             "expanded_shortcut_4", "auto_combat", "change_target", "attack", "designate_attacker",
                             "radar", "bag", "map", "ride_mount", "sleep_mode"})
        t.push_back({std::string("comboBox_hotkey_") + name, K::ComboText, std::string("hotkey_") + name});
    const std::vector<SettingsRow> rest = {
        {"checkBox_is_bg_mode", K::CheckBox, "is_bg_mode"},
        {"checkBox_more_debug_info", K::CheckBox, "is_more_debug_info"},
        {"checkBox_extend_loading_time", K::CheckBox, "is_extend_loading_time"},
        {"checkBox_telegram_id", K::CheckBox, "is_telegram_id", A::Handler, "checkBox_telegram_id_clicked"},
        {"lineEdit_telegram_id", K::LineEditText, "telegram_id"},
        {"lineEdit_telegram_name", K::LineEditText, "telegram_msg_name"},
        {"comboBox_ai_infer_speed", K::ComboIndex, "ai_infer_speed"},
        {"comboBox_server_type", K::ComboIndex, "server_type"},
        {"checkBox_search_zuve", K::CheckBox, "is_search_zuve", A::Handler, "checkBox_search_zuve_clicked"},
        {"comboBox_zuve_area", K::ComboIndex, "zuve_area"},
        {"comboBox_zuve_area_in_out", K::ComboIndex, "zuve_area_in_out"},
        {"comboBox_zuve_dist", K::ComboIndex, "zuve_dist"},
        {"checkBox_bf_farm", K::CheckBox, "is_bf_farm", A::Handler, "checkBox_bf_farm_clicked"},
        {"comboBox_bf_farm", K::ComboIndex, "bf_farm_area", A::Handler, "update_bf_farm_total_num_label"},
        {"checkBox_bf_farm_start_directly", K::CheckBox, "is_bf_farm_start_directly"},
        {"checkBox_quellspire_farm", K::CheckBox, "is_quellspire_farm", A::Handler, "checkBox_quellspire_farm_clicked"},
        // The dungeon handler runs after its level selector is set.
        {"checkBox_EPIC_farm", K::CheckBox, "is_EPIC_farm"},
        {"comboBox_EPIC_area", K::ComboIndex, "EPIC_area", A::Handler, "checkBox_EPIC_farm_clicked"},
        {"checkBox_auto_dismantle", K::CheckBox, "is_dismantle", A::Handler, "checkBox_auto_dismantle_clicked"},
        {"comboBox_auto_dismantle", K::ComboIndex, "dismantle_IR"},
        {"slider_dismantle_time", K::Slider, "dismantle_time"},
        // Its handler enables the resurrection controls exactly when the box is checked.
        {"checkBox_detect_dead", K::CheckBox, "is_detect_dead", A::Handler, "checkBox_detect_dead_clicked"},
        {"slider_resurrect_limit", K::Slider, "slider_resurrect_limit"},
        {"slider_escape_return_delay", K::Slider, "slider_escape_return_delay"},
        {"comboBox_resurrect_click_num", K::ComboText, "resurrect_click_hotkey"},
        {"checkBox_detect_HP", K::CheckBox, "is_detect_HP", A::Handler, "checkBox_detect_HP_clicked"},
        {"comboBox_escape_method", K::ComboIndex, "escape_method"},
        {"slider_escape_HP", K::Slider, "slider_escape_HP"},
        {"checkBox_detect_atk_escape", K::CheckBox, "is_detect_atk_escape"},
        {"checkBox_return_to_afk", K::CheckBox, "is_return_to_afk"},
        {"comboBox_cancel_fly_method", K::ComboIndex, "cancel_fly_method"},
        {"checkBox_auto_buy_water", K::CheckBox, "is_auto_buy_water"},
        {"slider_escape_limit", K::Slider, "slider_escape_limit"},
        {"slider_HP_min", K::Slider, "slider_HP_min"},
        {"slider_blue_min", K::Slider, "slider_blue_min"},
        {"slider_white_min", K::Slider, "slider_white_min"},
        {"slider_tp_min", K::Slider, "slider_tp_min"},
        {"slider_home_min", K::Slider, "slider_home_min"},
        {"checkBox_group_monster", K::CheckBox, "is_group_monster"},
        {"checkBox_is_orb", K::CheckBox, "is_orb"},
        {"checkBox_HP_low_click_num", K::CheckBox, "is_HP_low_click_num", A::Handler, "checkBox_HP_low_click_num_clicked"},
        {"comboBox_HP_low_click_num", K::ComboText, "HP_low_click_hotkey"},
        {"slider_HP_low_click_num", K::Slider, "HP_low_click_num_percent"},
        {"checkBox_HP_low_click_num_2", K::CheckBox, "is_HP_low_click_num_2", A::Handler,
         "checkBox_HP_low_click_num_2_clicked"},
        {"comboBox_HP_low_click_num_2", K::ComboText, "HP_low_click_hotkey_2"},
        {"slider_HP_low_click_num_2", K::Slider, "HP_low_click_num_percent_2"},
        {"checkBox_fixed_interval_click_num", K::CheckBox, "is_fixed_interval_click_num", A::Handler,
         "checkBox_fixed_interval_click_num_clicked"},
        {"comboBox_fixed_interval_click_num", K::ComboText, "fixed_interval_click_hotkey"},
        {"slider_fixed_interval_click_num", K::Slider, "fixed_interval_click_num_time", A::HandlerWithValue,
         "slider_fixed_interval_click_num_valueChanged"},
        {"checkBox_fixed_interval_click_num_2", K::CheckBox, "is_fixed_interval_click_num_2", A::Handler,
         "checkBox_fixed_interval_click_num_2_clicked"},
        {"comboBox_fixed_interval_click_num_2", K::ComboText, "fixed_interval_click_hotkey_2"},
        {"slider_fixed_interval_click_num_2", K::Slider, "fixed_interval_click_num_2_time", A::HandlerWithValue,
         "slider_fixed_interval_click_num_2_valueChanged"},
    };
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

// A whole number held by `v`: integers, and fractions without a fractional part.
std::optional<long long> whole(const Json& v) {
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<long long>(u);
        return std::nullopt;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9e15) return static_cast<long long>(d);
    }
    return std::nullopt;
}

std::string type_name(const Json& v) {
    if (v.is_number_float()) return "a fraction";
    return v.type_name();
}

}  // namespace

const std::vector<SettingsRow>& settings_table() {
    static const std::vector<SettingsRow> t = make_table();
    return t;
}

const std::vector<std::string>& keys_without_widget() {
    static const std::vector<std::string> k = {"version",       "now_language",          "item_dict",
                                               "bf_map_points", "bf_map_points_private", "bg_grab_mode"};
    return k;
}

LoadValue checked_load_value(const SettingsRow& row, const Json& stored, const Json& fallback) {
    auto fall = [&](std::string why) { return LoadValue{fallback, std::move(why)}; };
    switch (row.kind) {
        case K::CheckBox:
            if (stored.is_boolean()) return {stored, {}};
            return fall("expected true or false, found " + type_name(stored));
        case K::Slider:
        case K::ComboIndex:
        case K::LineEditNumber: {
            const std::optional<long long> n = whole(stored);
            if (!n) return fall("expected a whole number, found " + type_name(stored));
            if (*n < INT32_MIN || *n > INT32_MAX) return fall("whole number out of range");
            if (row.key == "server_type" && *n != 0 && *n != 1) return fall("server type must be 0 or 1");
            return {Json(*n), {}};
        }
        case K::ComboText:
            if (stored.is_string()) return {stored, {}};
            return fall("expected a key name, found " + type_name(stored));
        case K::LineEditText:
            if (stored.is_string()) return {stored, {}};
            if (const std::optional<long long> n = whole(stored); n && !stored.is_number_float())
                return {Json(std::to_string(*n)), {}};
            return fall("expected a text, found " + type_name(stored));
    }
    return fall("unknown widget kind");
}

int whole_number_or_zero(std::string_view text) {
    // Python's int(): surrounding blanks allowed, an optional sign, decimal digits.
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\n' || text[b] == '\r')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\n' || text[e - 1] == '\r')) --e;
    std::string_view t = text.substr(b, e - b);
    bool neg = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return 0;
    for (char c : t)
        if (c < '0' || c > '9') return 0;
    long long v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || v > INT32_MAX) return 0;
    return static_cast<int>(neg ? -v : v);
}

std::vector<std::pair<std::string, int>> quick_slot_assignments(const Json& item_dict,
                                                                const std::vector<std::string>& kinds) {
    std::vector<std::pair<std::string, int>> out;
    if (!item_dict.is_object()) return out;
    for (const auto& [kind, slot] : item_dict.items()) {
        if (!slot.is_string()) continue;
        const std::string s = slot.get<std::string>();
        std::string selector;
        for (int i = 1; i <= 8 && selector.empty(); ++i)
            if (s == std::to_string(i)) selector = "comboBox_" + s;
        for (int i = 1; i <= 4 && selector.empty(); ++i)
            if (s == "expanded_" + std::to_string(i)) selector = "comboBox_" + s;
        if (selector.empty()) continue;
        int pos = -1;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == kind) pos = static_cast<int>(i);
        if (pos < 0) continue;
        out.emplace_back(selector, pos);
    }
    return out;
}

}  // namespace ui_tables
