#pragma once
// The settings-widget table: the 85 settings widgets of the main window, each
// bound to one key of the settings, with how loading puts the stored value
// into the widget and how saving reads it back. Loading and saving walk this
// one table; nothing else lists the widgets.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ui_tables {

enum class WidgetKind {
    CheckBox,        // true/false      <- setChecked / isChecked
    Slider,          // whole number    <- setValue / value
    ComboIndex,      // entry position  <- setCurrentIndex / currentIndex
    ComboText,       // entry text      <- setCurrentText / currentText
    LineEditNumber,  // whole number    <- setText(decimal) / text read as a number
    LineEditText,    // text            <- setText / text
};

// What loading runs right after a row.
enum class AfterLoad {
    None,
    Handler,           // the named handler, without arguments
    HandlerWithValue,  // the named slider handler, with the stored value
};

struct SettingsRow {
    std::string widget;
    WidgetKind kind;
    std::string key;
    AfterLoad after = AfterLoad::None;
    std::string handler = {};  // empty unless `after` names one
};

// Rows in loading order. Row 1 (slider_timeout) is loaded before the quick
// slots, the others after them.
const std::vector<SettingsRow>& settings_table();

// The six keys of the settings that have no widget of the table.
const std::vector<std::string>& keys_without_widget();

// The value loading shows for a row, checked against the row's kind: a
// stored value of another type, and a server type other than 0 or 1, are
// replaced by `fallback` (the default) and `why` says what was wrong.
// Integers are accepted for text fields (a chat id stored as a number) and
// written as decimal text; a fraction with no fractional part counts as a
// whole number.
struct LoadValue {
    nlohmann::ordered_json value;  // bool, integer or string, fit for the widget
    std::string why;               // empty when the stored value was used
};
LoadValue checked_load_value(const SettingsRow& row, const nlohmann::ordered_json& stored,
                             const nlohmann::ordered_json& fallback);

// A delay field's text as saved: its decimal whole number, 0 for any text
// that is not one (an empty field included).
int whole_number_or_zero(std::string_view text);

// Step 2 of loading: which quick-slot selector shows which entry. For each
// pair of `item_dict` in its order whose slot is "1".."8" or
// "expanded_1".."expanded_4", the selector's object name ("comboBox_3",
// "comboBox_expanded_2") and the position of the item kind in `kinds`.
// Pairs with another slot name, a value that is not a text, or a kind that
// `kinds` lacks change nothing.
std::vector<std::pair<std::string, int>> quick_slot_assignments(const nlohmann::ordered_json& item_dict,
                                                                const std::vector<std::string>& kinds);

}  // namespace ui_tables
