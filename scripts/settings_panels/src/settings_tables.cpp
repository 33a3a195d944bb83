#include "settings_panels/settings_tables.h"

namespace settings_tables {

std::optional<std::string> private_server_refusal(const std::string& map_name) {
    if (map_name.find("EPIC_HS_118_") != std::string::npos)
        return std::string("目前私服不支援 EPIC_HS 118 等級的地圖 (Private server does not support EPIC_HS 118 level map)");
    if (map_name.find("EPIC_TS_") != std::string::npos)
        return std::string("目前私服不支援海峽地圖 (Private server does not support Strait map)");
    return std::nullopt;
}

std::string map_picture_path(const std::string& map_name, int server_type) {
    return "data/images/" + map_name + (server_type == 1 ? "_private.png" : ".png");
}

std::optional<std::string> hotkey_holder(const nlohmann::ordered_json& cfg, const std::vector<std::string>& action_keys,
                                         const std::string& cfg_key, const std::string& key_name) {
    for (const auto& k : action_keys) {
        if (k == cfg_key) continue;
        auto it = cfg.find(k);
        if (it != cfg.end() && it->is_string() && it->get_ref<const std::string&>() == key_name) return k;
    }
    return std::nullopt;
}

std::string hotkey_taken_message(const std::string& key_name) {
    return "熱鍵 \"" + key_name + "\" 已被其他功能使用, 請重新選擇 (Hotkey \"" + key_name +
           "\" is already used by another function, please reselect)";
}

const std::vector<Quick_Slot>& quick_slots() {
    static const std::vector<Quick_Slot> v = [] {
        std::vector<Quick_Slot> out;
        for (int i = 1; i <= 8; ++i) {
            const std::string n = std::to_string(i);
            out.push_back({n, "comboBox_" + n, "label_img_" + n, n});
        }
        for (int i = 1; i <= 4; ++i) {
            const std::string n = std::to_string(i);
            out.push_back({"expanded_" + n, "comboBox_expanded_" + n, "label_img_expanded_" + n, n});
        }
        return out;
    }();
    return v;
}

const Quick_Slot* find_quick_slot(const std::string& slot) {
    for (const auto& q : quick_slots())
        if (q.slot == slot) return &q;
    return nullptr;
}

std::string item_icon_path(const std::string& kind) { return "data/images/" + kind + ".png"; }

const std::vector<Farm_Mode>& farm_modes() {
    static const std::vector<Farm_Mode> v{
        {"checkBox_bf_farm", "is_bf_farm", "comboBox_bf_farm", 1},
        {"checkBox_quellspire_farm", "is_quellspire_farm", "", 2},
        {"checkBox_EPIC_farm", "is_EPIC_farm", "comboBox_EPIC_area", 1},
    };
    return v;
}

}  // namespace settings_tables
