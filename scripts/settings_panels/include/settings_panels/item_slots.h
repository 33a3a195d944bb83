#pragma once
// The settings value "item_dict": item kind ("TP", "Base", "Blue", "White")
// -> quick slot ("1" ... "8", "expanded_1" ... "expanded_4"). A kind lies in
// at most one slot and a slot holds at most one kind.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace item_slots {

// The entry of `kinds` at `idx`; nothing when the index does not fit.
std::optional<std::string> kind_at(const std::vector<std::string>& kinds, int idx);

// Index of `kind` in `kinds`, or nothing.
std::optional<int> index_of(const std::vector<std::string>& kinds, const std::string& kind);

// Removes the first entry whose slot is `slot`, if any.
void delete_slot(nlohmann::ordered_json& item_dict, const std::string& slot);

// The slot that holds `kind`, when it is stored as text.
std::optional<std::string> slot_of(const nlohmann::ordered_json& item_dict, const std::string& kind);

// True for the twelve quick-slot names.
bool is_quick_slot(const std::string& slot);

}  // namespace item_slots
