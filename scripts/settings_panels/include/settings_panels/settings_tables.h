#pragma once
// Fixed rules and tables of the settings handlers that the selectors' own
// lists (page_tables) do not carry: the Private server's refused maps, the
// hotkey clash scan, the twelve quick slots, the three farming modes.
// Widget names are the layout's object names.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace settings_tables {

// ---- farm-point editor
// Indexes of the editor's mode selector ("-", Add, Modify, Delete).
enum Map_Mode { mode_none = 0, mode_add = 1, mode_modify = 2, mode_delete = 3 };
// Why the Private server refuses a map (bilingual text), or nothing.
std::optional<std::string> private_server_refusal(const std::string& map_name);
// Picture file of a map, relative to the working folder.
std::string map_picture_path(const std::string& map_name, int server_type);

// ---- action hotkeys
// The first of `action_keys` other than `cfg_key` whose stored key name (in
// `cfg`) equals `key_name`, or nothing. Only the action keys are compared.
std::optional<std::string> hotkey_holder(const nlohmann::ordered_json& cfg, const std::vector<std::string>& action_keys,
                                         const std::string& cfg_key, const std::string& key_name);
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

}  // namespace settings_tables
