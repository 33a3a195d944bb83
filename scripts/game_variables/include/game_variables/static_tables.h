#pragma once
// Fixed tables of the state object: virtual-key codes, the hotkey names the
// selectors offer, the default settings and the map calibration tables.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/pickle_reader.h"

namespace static_tables {

// Key name -> Windows virtual-key code, 89 entries, in a fixed order.
const std::vector<std::pair<std::string, int>>& vk_codes();
// The 67 key names offered by every hotkey selector, in display order.
const std::vector<std::string>& valid_hotkey_list();
// The 91 default settings (built once).
const nlohmann::ordered_json& default_cfg();
// The item kinds of the quick-slot selectors: "-", "TP", "Base", "Blue", "White".
const std::vector<std::string>& item_combobox_list();
// The quick slots an item kind can be put in: "1" ... "8", "expanded_1" ...
// "expanded_4", with the settings key of each slot's key name.
const std::vector<std::pair<std::string, std::string>>& quick_slots();
// The settings entries that hold a selector's index, with the number of
// entries of that selector (an index must be below it).
const std::vector<std::pair<std::string, int>>& selector_sizes();
// The 81 calibrated maps in loading order (43 Global, then 38 Private).
const std::vector<std::string>& calibration_map_names();

}  // namespace static_tables

// One landmark of a calibration table: a point of the 1280 x 720 map
// picture and the detection class found there ("red", "blue_house",
// "blue_wind" or "gray").
struct CalibrationPoint {
    double x = 0;
    double y = 0;
    std::string cls;
};
// Landmarks of one map, in the order the file lists them.
using CalibrationTable = std::vector<CalibrationPoint>;

// Converts a loaded calibration object {(x, y): "class", ...}; throws
// pickle::PickleError on any other shape.
CalibrationTable calibration_table_from(const pickle::Value& v);
