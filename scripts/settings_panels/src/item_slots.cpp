#include "settings_panels/item_slots.h"

#include "settings_panels/settings_tables.h"

namespace item_slots {

std::optional<std::string> kind_at(const std::vector<std::string>& kinds, int idx) {
    if (idx < 0 || std::size_t(idx) >= kinds.size()) return std::nullopt;
    return kinds[std::size_t(idx)];
}

std::optional<int> index_of(const std::vector<std::string>& kinds, const std::string& kind) {
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == kind) return int(i);
    return std::nullopt;
}

void delete_slot(nlohmann::ordered_json& item_dict, const std::string& slot) {
    if (!item_dict.is_object()) return;
    for (auto it = item_dict.begin(); it != item_dict.end(); ++it) {
        if (it.value() == slot) {
            const std::string kind = it.key();
            item_dict.erase(kind);
            return;
        }
    }
}

std::optional<std::string> slot_of(const nlohmann::ordered_json& item_dict, const std::string& kind) {
    if (!item_dict.is_object()) return std::nullopt;
    auto it = item_dict.find(kind);
    if (it == item_dict.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool is_quick_slot(const std::string& slot) { return settings_tables::find_quick_slot(slot) != nullptr; }

}  // namespace item_slots
