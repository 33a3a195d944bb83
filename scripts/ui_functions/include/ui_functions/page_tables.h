#pragma once
// The fixed contents of the main window's selectors and the hotkey page's
// rows. A selector that stores its index in the settings gives the stored
// index its meaning, so the order of these lists is part of the settings file.
#include <string>
#include <vector>

namespace page_tables {

// Farming levels "BF1 - Lv40" ... (48), "EPIC_HS_90 - Lv90" ... (2 and 4).
std::vector<std::string> bf_level_list();
std::vector<std::string> epic_hs_level_list();
std::vector<std::string> epic_ts_level_list();

// Map selector of the farm-point editor: "-" and the 43 map names.
std::vector<std::string> bf_map_items();
std::vector<std::string> bf_map_mode_items();

std::vector<std::string> ai_infer_speed_items();
std::vector<std::string> server_type_items();
std::vector<std::string> zuve_area_items();
std::vector<std::string> zuve_area_in_out_items();
std::vector<std::string> zuve_dist_items();
std::vector<std::string> auto_dismantle_items();
std::vector<std::string> escape_method_items();
std::vector<std::string> cancel_fly_method_items();

// One row of the hotkey page: label, key selector, settings key, default key.
struct HotkeyRow {
    std::string label;
    std::string selector;
    std::string cfg_key;
    std::string default_key;
};
const std::vector<HotkeyRow>& hotkey_configs();

// Style sheet of the background-mode page's log box.
const char* bg_setting_text_style();

}  // namespace page_tables
