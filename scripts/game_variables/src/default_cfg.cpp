// Post-load step of the settings: merge with the defaults, repairs of stale
// content, and the version migrations.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <stdexcept>

#include "common/pyfmt.h"
#include "game_variables/settings_file.h"
#include "game_variables/variables.h"

using nlohmann::ordered_json;

namespace {

// x or y of a farm point as a whole number: ints stay, fractions are cut
// toward zero, a text holding a whole decimal number is read as it.
std::int64_t whole_number(const ordered_json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) throw std::runtime_error("farm point coordinate out of range");
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw std::runtime_error("farm point coordinate out of range");
        return static_cast<std::int64_t>(std::trunc(d));
    }
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
        if (b != std::string::npos) {
            std::string t = s.substr(b, e - b + 1);
            if (!t.empty() && t[0] == '+') t.erase(0, 1);
            std::int64_t out = 0;
            auto r = std::from_chars(t.data(), t.data() + t.size(), out);
            if (!t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size() && t[0] != '+') return out;
        }
        throw std::runtime_error("farm point coordinate '" + s + "' is not a whole number");
    }
    throw std::runtime_error("farm point coordinate is not a number");
}

void normalise_points(ordered_json& cfg, const char* map_key) {
    ordered_json& m = cfg[map_key];
    if (!m.is_object()) throw std::runtime_error(std::string("settings entry '") + map_key + "' is not an object");
    for (auto& level : m.items()) {
        ordered_json& pts = level.value();
        if (!pts.is_array())
            throw std::runtime_error(std::string("farm points of '") + level.key() + "' in '" + map_key + "' are not a list");
        ordered_json out = ordered_json::array();
        for (const auto& p : pts) {
            if (!p.is_array() || p.size() != 3)
                throw std::runtime_error(std::string("a farm point of '") + level.key() + "' in '" + map_key +
                                         "' does not hold exactly three elements");
            out.push_back(ordered_json::array({p[0], whole_number(p[1]), whole_number(p[2])}));
        }
        pts = std::move(out);
    }
}

// Rebuilds every level's list; `keep` decides which points stay, `rename`
// maps a map name to its new name.
template <class Keep, class Rename>
void rewrite_points(ordered_json& m, Keep keep, Rename rename) {
    if (!m.is_object()) throw std::runtime_error("farm point map is not an object");
    for (auto& level : m.items()) {
        ordered_json out = ordered_json::array();
        for (const auto& p : level.value()) {
            if (!p.is_array() || p.size() != 3) throw std::runtime_error("farm point does not hold three elements");
            if (!keep(p)) continue;
            ordered_json q = p;
            if (q[0].is_string()) q[0] = rename(q[0].get<std::string>());
            out.push_back(std::move(q));
        }
        level.value() = std::move(out);
    }
}

void remove_map(ordered_json& m, const std::string& name) {
    rewrite_points(
        m, [&](const ordered_json& p) { return !(p[0].is_string() && p[0].get<std::string>() == name); },
        [](const std::string& s) { return s; });
}

void rename_map(ordered_json& m, const std::string& from, const std::string& to) {
    rewrite_points(
        m, [](const ordered_json&) { return true; },
        [&](const std::string& s) { return s == from ? to : s; });
}

struct Migration {
    const char* name;
    std::array<long long, 3> threshold;
    const char* notice;
};

const Migration kMigrations[] = {
    {"A", {1, 19, 5},
     "此版本重新優化過掛機點的設定, 以減少 BUG, 請重新設定掛機點 (AFK map farm points have been redesigned, "
     "please reset the farm points)"},
    {"B", {1, 20, 0}, "BF3_2 地圖掛機點需重新設定 (BF3_2 map farm points need to be reset)"},
    {"C", {1, 22, 0}, "與快捷鍵相關的設定需要重設 (Settings related to hotkeys need to be reset)"},
    {"D", {2, 1, 6},
     "增加 BF3_3 地圖覆蓋, 所以增加 BF3_3_1 地圖掛機點, 原 BF3_3 地圖改為 BF3_3_0 \n"
     "(Added BF3_3_1 map farm points setting due to the addition of BF3_3 map overlay, the original BF3_3 map is "
     "changed to BF3_3_0)"},
    {"E", {2, 5, 0}, "BF4_4_1 地圖掛機點需重新設定 (BF4_4_1 map farm points need to be reset)"},
};

void apply_migration(const std::string& row, ordered_json& cfg, const ordered_json& delete_dict) {
    ordered_json& global = cfg["bf_map_points"];
    ordered_json& priv = cfg["bf_map_points_private"];
    if (row == "A") {
        global = ordered_json::object();
    } else if (row == "B") {
        remove_map(global, "BF3_2");
        remove_map(priv, "BF3_2_private");
    } else if (row == "D") {
        // Move the level "EPIC_HS_110 - Lv110" to "EPIC_HS_118 - Lv118" with
        // its map renamed; the moved points win over any points already there.
        const std::string old_level = "EPIC_HS_110 - Lv110", new_level = "EPIC_HS_118 - Lv118";
        rename_map(global, "EPIC_HS_110_0", "EPIC_HS_118_0");
        if (global.contains(old_level)) {
            ordered_json moved = global[old_level];
            global[new_level] = std::move(moved);
            global.erase(old_level);
        }
        rename_map(global, "BF3_3", "BF3_3_0");
        rename_map(priv, "BF3_3_private", "BF3_3_0_private");
        if (delete_dict.contains("is_EPIC_HS_farm") && !delete_dict["is_EPIC_HS_farm"].is_null())
            cfg["is_EPIC_farm"] = delete_dict["is_EPIC_HS_farm"];
        if (delete_dict.contains("EPIC_HS_area") && !delete_dict["EPIC_HS_area"].is_null())
            cfg["EPIC_area"] = delete_dict["EPIC_HS_area"];
    } else if (row == "E") {
        remove_map(global, "BF4_4_1");
        remove_map(priv, "BF4_4_1_private");
    }
}


// ---- kind and range of every settings entry

// Keys holding the name of a key to press: the action hotkeys and the keys of
// the resurrection and timed-press rules.
bool holds_key_name(const std::string& key) {
    const auto ends_with = [&](std::string_view tail) {
        return key.size() >= tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
    };
    return key.rfind("hotkey_", 0) == 0 || ends_with("_hotkey") || ends_with("_hotkey_2");
}

// The value `stored` as the kind of `dflt` wants it, or std::nullopt with
// `why` set. A whole number may be written as a fraction without a
// fractional part; a chat id or a name may be stored as a number.
std::optional<ordered_json> fitted(const std::string& key, const ordered_json& stored, const ordered_json& dflt,
                                   std::string& why) {
    const auto found = [&] { return std::string(stored.is_number_float() ? "a fraction" : stored.type_name()); };
    if (dflt.is_boolean()) {
        if (stored.is_boolean()) return stored;
        why = "expected true or false, found " + found();
        return std::nullopt;
    }
    if (dflt.is_number_integer() || dflt.is_number_unsigned()) {
        std::optional<long long> n;
        if (stored.is_number_integer()) n = stored.get<long long>();
        if (stored.is_number_unsigned() && stored.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            n = static_cast<long long>(stored.get<std::uint64_t>());
        if (stored.is_number_float()) {
            const double d = stored.get<double>();
            if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9e15) n = static_cast<long long>(d);
        }
        if (!n) {
            why = "expected a whole number, found " + found();
            return std::nullopt;
        }
        if (*n < INT32_MIN || *n > INT32_MAX) {
            why = "whole number out of range";
            return std::nullopt;
        }
        // Entries with no widget to absorb another value: the server picks
        // the point table, the grab mode the capture method.
        if ((key == "server_type" || key == "bg_grab_mode") && *n != 0 && *n != 1) {
            why = "must be 0 or 1, found " + std::to_string(*n);
            return std::nullopt;
        }
        return ordered_json(*n);
    }
    if (dflt.is_string()) {
        if (stored.is_string()) return stored;
        if ((key == "telegram_id" || key == "telegram_msg_name") &&
            (stored.is_number_integer() || stored.is_number_unsigned()))
            return ordered_json(stored.dump());
        why = "expected a text, found " + found();
        return std::nullopt;
    }
    return stored;  // objects: repaired by their own steps below
}
}  // namespace

void Variables::post_load_cfg() {
    now_default_cfg = static_tables::default_cfg();
    ordered_json cfg = cfg_snapshot();
    if (!cfg.is_object()) throw std::runtime_error("settings file '" + CFG_JSON_FILE + "' does not hold a JSON object");

    std::vector<std::string> loaded_keys;
    for (auto it = cfg.begin(); it != cfg.end(); ++it) loaded_keys.push_back(it.key());
    std::set<std::string> loaded_set(loaded_keys.begin(), loaded_keys.end());
    std::unordered_map<std::string_view, const ordered_json*> defaults;
    for (auto it = now_default_cfg.begin(); it != now_default_cfg.end(); ++it) defaults.emplace(it.key(), &it.value());

    ordered_json delete_dict = ordered_json::object();
    std::vector<std::string> deleted;
    for (const auto& k : loaded_keys)
        if (!defaults.count(k)) deleted.push_back(k);
    logger.info("delete cfg : " + pyfmt::py_str_list(deleted));
    for (const auto& k : deleted) {
        delete_dict[k] = cfg[k];
        cfg.erase(k);
    }

    std::vector<std::string> added;
    for (auto it = now_default_cfg.begin(); it != now_default_cfg.end(); ++it)
        if (!loaded_set.count(it.key())) added.push_back(it.key());
    logger.info("add cfg : " + pyfmt::py_str_list(added));
    for (const auto& k : added) cfg[k] = *defaults.at(k);

    item_combobox_list = static_tables::item_combobox_list();

    // Every entry is read by its kind (a switch as true or false, a whole
    // number, a text), on the GUI thread and in the engine's runs alike: a
    // value of another kind or outside the few closed ranges is replaced by
    // its default. A key name the engine cannot press is too, and the user is
    // told which entry held which name.
    static const std::unordered_set<std::string> pressable_names = [] {
        std::unordered_set<std::string> names;
        for (const auto& kv : static_tables::vk_codes()) names.insert(kv.first);
        return names;
    }();
    const auto pressable = [&](const std::string& name) { return pressable_names.count(name) > 0; };
    // After the merge cfg holds exactly the keys of the defaults.
    repair_notice_.clear();
    for (auto it = cfg.begin(); it != cfg.end(); ++it) {
        const std::string& key = it.key();
        const ordered_json& dflt = *defaults.at(key);
        ordered_json& value = it.value();
        std::string why;
        if (std::optional<ordered_json> v = fitted(key, value, dflt, why)) {
            value = std::move(*v);
        } else {
            logger.warning("settings entry '" + key + "' " + why + ", default " + dflt.dump() + " used");
            value = dflt;
            continue;
        }
        if (!holds_key_name(key) || !value.is_string()) continue;
        const std::string name = value.get<std::string>();
        if (pressable(name) || (name == " " && dflt == " ")) continue;
        const std::string d = dflt.get<std::string>();
        logger.warning("settings entry '" + key + "' holds the key name '" + name +
                       "', which cannot be pressed; default '" + d + "' used");
        if (!repair_notice_.empty()) repair_notice_ += "\n";
        repair_notice_ += "設定 " + key + " 的按鍵 '" + name + "' 無法使用, 已改回預設值 '" + d + "' (The key '" + name +
                          "' stored for " + key + " cannot be pressed; its default '" + d + "' is used instead)";
        value = dflt;
    }

    // Damaged content of the keys that the run reads is repaired from the
    // defaults, so one bad hand edit does not fail every start: unknown item
    // kinds are dropped one by one; an `item_dict` or point map that is not an
    // object, or a malformed farm point, resets that key. A reset keeps the
    // file as it was beside the repaired one.
    std::vector<std::string> reset_keys;
    ordered_json& items = cfg["item_dict"];
    if (!items.is_object()) {
        logger.warning("settings entry 'item_dict' is not an object, reset to its default");
        items = now_default_cfg["item_dict"];
        reset_keys.push_back("item_dict");
    } else {
        std::vector<std::string> unknown;
        for (auto it = items.begin(); it != items.end(); ++it)
            if (std::find(item_combobox_list.begin(), item_combobox_list.end(), it.key()) == item_combobox_list.end())
                unknown.push_back(it.key());
        for (const auto& k : unknown) items.erase(k);
        if (!unknown.empty()) logger.warning("unknown item kinds dropped from item_dict : " + pyfmt::py_str_list(unknown));
    }

    for (const char* map_key : {"bf_map_points", "bf_map_points_private"}) {
        try {
            normalise_points(cfg, map_key);
        } catch (const std::runtime_error& e) {
            logger.warning(std::string(e.what()) + ", '" + map_key + "' reset to its default");
            cfg[map_key] = now_default_cfg[map_key];
            reset_keys.push_back(map_key);
        }
    }

    cfg_replace(cfg);
    if (!reset_keys.empty()) {
        std::lock_guard<std::mutex> lk(cfg_lock);
        const std::filesystem::path path = abs_path(CFG_JSON_FILE);
        const std::string kept = keep_aside(path);
        settings_file::write_atomic(path, settings_file::dump(cfg_snapshot()));
        logger.warning("設定檔部分內容已重設, 原檔另存為 " + kept + " (settings " + pyfmt::py_str_list(reset_keys) +
                       " of " + CFG_JSON_FILE + " reset to defaults, the file as it was is kept as " + kept + ")");
    }
    run_migrations(delete_dict);
}

// Every migration row whose threshold is not below the stored version runs,
// oldest first: each row turns settings of the releases before its threshold
// into those after it, so a file older than several thresholds needs all of
// them. The version is stamped and the file saved once, after the last row.
void Variables::run_migrations(const ordered_json& delete_dict) {
    ordered_json cfg = cfg_snapshot();
    const std::string ver = cfg["version"].is_string() ? cfg["version"].get<std::string>() : std::string();
    std::optional<std::array<long long, 3>> v = parse_version(ver);
    if (!v)
        throw std::runtime_error("settings file '" + CFG_JSON_FILE + "' has no valid version (three whole numbers)");
    // The notice that an unusable settings file was kept aside comes first,
    // then the key names replaced at this load.
    std::string msg = kept_aside_notice_;
    if (!repair_notice_.empty()) msg += (msg.empty() ? "" : "\n") + repair_notice_;
    reset_cfg_data_msg = msg;

    std::vector<std::string> notices;
    for (const auto& m : kMigrations) {
        if (*v > m.threshold) continue;
        apply_migration(m.name, cfg, delete_dict);
        notices.push_back(m.notice);
        logger.info(std::string("cfg migration ") + m.name + " (cfg version " + ver + ")");
    }
    if (notices.empty()) return;

    cfg["version"] = version_;
    cfg_replace(cfg);
    save_cfg();
    for (size_t i = 0; i < notices.size(); ++i) {
        if (!msg.empty()) msg += "\n";
        msg += notices[i];
    }
    reset_cfg_data_msg = msg;
}
