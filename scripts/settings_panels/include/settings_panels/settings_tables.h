#pragma once
// Fixed tables of the settings pages and the farm-point editor: the entries
// of every selector, the 26 action-hotkey rows, the twelve quick slots, the
// three farming modes. Widget names are the layout's object names.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace settings_tables {

// ---- farm-point editor
// The 44 entries of the editor's map selector, "-" (no map) first.
const std::vector<std::string>& bf_map_names();
// 48 battlefield level labels ("BF1 - Lv40" ... "BF5 - Lv160").
const std::vector<std::string>& bf_level_list();
// "EPIC_HS_90 - Lv90", "EPIC_HS_118 - Lv118".
const std::vector<std::string>& epic_hs_level_list();
// "EPIC_TS_86 - Lv86" ... "EPIC_TS_126 - Lv126".
const std::vector<std::string>& epic_ts_level_list();
// The editor's level selector: battlefield, then HS, then TS labels (54).
std::vector<std::string> editor_level_list();
// The dungeon level selector: HS then TS labels (6).
std::vector<std::string> epic_area_list();
// "-", "新增 (Add)", "修改 (Modify)", "刪除 (Delete)".
const std::vector<std::string>& bf_map_modes();
enum Map_Mode { mode_none = 0, mode_add = 1, mode_modify = 2, mode_delete = 3 };
// "國際服 (Global)", "私服 (Private)".
const std::vector<std::string>& server_types();
// Why the Private server refuses a map (bilingual text), or nothing.
std::optional<std::string> private_server_refusal(const std::string& map_name);
// Picture file of a map, relative to the working folder.
std::string map_picture_path(const std::string& map_name, int server_type);

// ---- action hotkeys
struct Hotkey_Row {
    std::string cfg_key;       // "hotkey_jump"
    std::string combo;         // "comboBox_hotkey_jump"
    std::string label;         // "label_hotkey_jump"
    std::string caption_zh;
    std::string caption_en;
    std::string default_key;   // the game's own binding
};
// The 26 rows in the order of the wiring, the clash scan and the reset.
const std::vector<Hotkey_Row>& hotkey_rows();
// The first action other than `cfg_key` whose stored key (in `cfg`) equals
// `key_name`, or nothing.
std::optional<std::string> hotkey_holder(const nlohmann::ordered_json& cfg, const std::string& cfg_key,
                                         const std::string& key_name);
// The refusal text of a taken key (one bilingual string).
std::string hotkey_taken_message(const std::string& key_name);

// ---- quick slots
struct Quick_Slot {
    std::string slot;        // "1" ... "8", "expanded_1" ... "expanded_4"
    std::string combo;       // "comboBox_1", "comboBox_expanded_1"
    std::string icon_label;  // "label_img_1", "label_img_expanded_1"
    std::string empty_text;  // "1" ... "8", "1" ... "4"
};
const std::vector<Quick_Slot>& quick_slots();
const Quick_Slot* find_quick_slot(const std::string& slot);
// Icon of an item kind, relative to the working folder.
std::string item_icon_path(const std::string& kind);

// ---- farming modes
struct Farm_Mode {
    std::string check_box;    // "checkBox_bf_farm"
    std::string cfg_key;      // "is_bf_farm"
    std::string level_combo;  // "" for the tower
    int escape_preset;        // 1 Base, 2 TP
};
// Battlefield, tower, dungeon: the order every mode slot uses.
const std::vector<Farm_Mode>& farm_modes();

// ---- other selectors (same entries in both languages)
const std::vector<std::string>& escape_methods();
const std::vector<std::string>& zuve_areas();
const std::vector<std::string>& zuve_area_in_out();
const std::vector<std::string>& zuve_dists();
const std::vector<std::string>& ai_infer_speeds();
const std::vector<std::string>& cancel_fly_methods();
const std::vector<std::string>& dismantle_kinds();

}  // namespace settings_tables
