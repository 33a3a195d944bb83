// Post-load step of the settings: merge with the defaults, repairs of stale
// content, and the version migrations.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <stdexcept>
#include <vector>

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
        throw std::runtime_error("farm point coordinate " + (s.size() <= 20 ? "'" + s + "' " : std::string()) +
                                 "is not a whole number");
    }
    throw std::runtime_error("farm point coordinate is not a number");
}

// The farm point `p` as the run reads it, [map name, whole x, whole y]; or
// why it cannot be used.
std::optional<ordered_json> usable_point(const ordered_json& p, std::string& why) {
    if (!p.is_array() || p.size() != 3) {
        why = "a farm point holds exactly a map name, x and y";
        return std::nullopt;
    }
    if (!p[0].is_string()) {
        why = "the map name is not a text";
        return std::nullopt;
    }
    std::int64_t xy[2];
    for (int i = 0; i < 2; ++i) {
        try {
            xy[i] = whole_number(p[static_cast<size_t>(i) + 1]);
        } catch (const std::runtime_error& e) {
            why = e.what();
            return std::nullopt;
        }
        if (xy[i] < INT32_MIN || xy[i] > INT32_MAX) {
            why = "farm point coordinate out of range";
            return std::nullopt;
        }
    }
    return ordered_json::array({p[0], xy[0], xy[1]});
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

// Brings `value` to the kind `dflt` wants, or returns false with `why` set.
// A whole number may be written as a fraction without a fractional part; a
// chat id or a name may be stored as a number.
bool fit(const std::string& key, ordered_json& value, const ordered_json& dflt, std::string& why) {
    const auto found = [&] { return std::string(value.is_number_float() ? "a fraction" : value.type_name()); };
    if (dflt.is_boolean()) {
        if (value.is_boolean()) return true;
        why = "expected true or false, found " + found();
        return false;
    }
    if (dflt.is_number_integer() || dflt.is_number_unsigned()) {
        std::optional<long long> n;
        if (value.is_number_integer()) n = value.get<long long>();
        if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            n = static_cast<long long>(value.get<std::uint64_t>());
        if (value.is_number_float()) {
            const double d = value.get<double>();
            if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9e15) n = static_cast<long long>(d);
        }
        if (!n) {
            why = "expected a whole number, found " + found();
            return false;
        }
        if (*n < INT32_MIN || *n > INT32_MAX) {
            why = "whole number out of range";
            return false;
        }
        // A selector's index names one of its entries.
        for (const auto& [selector, size] : static_tables::selector_sizes()) {
            if (selector != key || (*n >= 0 && *n < size)) continue;
            why = (size == 2 ? std::string("must be 0 or 1") : "must be 0 to " + std::to_string(size - 1)) +
                  ", found " + std::to_string(*n);
            return false;
        }
        value = *n;
        return true;
    }
    if (dflt.is_string()) {
        if (value.is_string()) return true;
        if ((key == "telegram_id" || key == "telegram_msg_name") &&
            (value.is_number_integer() || value.is_number_unsigned())) {
            value = value.dump();
            return true;
        }
        why = "expected a text, found " + found();
        return false;
    }
    if (dflt.is_object()) {
        if (value.is_object()) return true;  // its entries are checked one by one below
        why = "expected an object, found " + found();
        return false;
    }
    return true;
}

// An entry of the settings as a notice shows it: compact JSON, cut short.
std::string shown(const ordered_json& v) {
    constexpr size_t kMax = 60;
    std::string s = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (s.size() <= kMax) return s;
    size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
    return s.substr(0, cut) + "...";
}

// The members of a settings object in their order. Appending here skips the
// search for an equal key, for keys known to be absent.
ordered_json::object_t::Container& members(ordered_json& object) {
    return object.get_ref<ordered_json::object_t&>();
}

// The default table as the merge reads it, built once: the entries in table
// order, each key's position, and which entries hold a key name.
struct DefaultIndex {
    std::vector<const std::pair<const std::string, ordered_json>*> entries;
    std::unordered_map<std::string_view, std::size_t> position;
    std::vector<char> key_name;
};

const DefaultIndex& default_index() {
    static const DefaultIndex index = [] {
        DefaultIndex d;
        for (const auto& entry : static_tables::default_cfg().get_ref<const ordered_json::object_t&>()) {
            d.position.emplace(entry.first, d.entries.size());
            d.entries.push_back(&entry);
            d.key_name.push_back(holds_key_name(entry.first));
        }
        return d;
    }();
    return index;
}
}  // namespace

void Variables::post_load_cfg() { post_load_cfg(cfg_file_side()); }

void Variables::post_load_cfg(const SettingsFileSide& file) {
    // The table is the same at every load: the copy is kept when it still
    // matches.
    if (now_default_cfg != static_tables::default_cfg()) now_default_cfg = static_tables::default_cfg();
    ordered_json cfg = cfg_snapshot();
    if (!cfg.is_object()) throw std::runtime_error("settings file '" + CFG_JSON_FILE + "' does not hold a JSON object");
    // The lists in the log lines are built only for a logger that keeps them.
    // They are DEBUG records: the file log keeps them (data/my_logger.conf),
    // the console of a normal start does not show them.
    const bool log_info = logger.enabled_for(dmlog::Level::DEBUG);
    const bool log_warning = logger.enabled_for(dmlog::Level::WARNING);

    // The position in the default table of every loaded entry, kDropped for
    // a key that is not in it.
    const DefaultIndex& defaults = default_index();
    constexpr std::size_t kDropped = SIZE_MAX;
    std::vector<std::size_t> at;
    at.reserve(defaults.entries.size());
    std::vector<char> loaded(defaults.entries.size(), 0);
    size_t dropped = 0;
    for (const auto& m : members(cfg)) {
        const auto d = defaults.position.find(m.first);
        at.push_back(d == defaults.position.end() ? kDropped : d->second);
        if (at.back() == kDropped) ++dropped;
        else loaded[d->second] = 1;
    }
    if (log_info) {
        std::vector<std::string> deleted;
        for (size_t i = 0; i < at.size(); ++i)
            if (at[i] == kDropped) deleted.push_back(members(cfg)[i].first);
        logger.debug("delete cfg : " + pyfmt::py_str_list(deleted));
    }
    ordered_json delete_dict = ordered_json::object();
    if (dropped) {
        ordered_json kept = ordered_json::object();
        members(kept).reserve(defaults.entries.size());
        for (size_t i = 0; i < at.size(); ++i) {
            auto& m = members(cfg)[i];
            members(at[i] == kDropped ? delete_dict : kept).emplace_back(m.first, std::move(m.second));
        }
        cfg = std::move(kept);
        at.erase(std::remove(at.begin(), at.end(), kDropped), at.end());
    }

    if (log_info) {
        std::vector<std::string> added;
        for (size_t i = 0; i < loaded.size(); ++i)
            if (!loaded[i]) added.push_back(defaults.entries[i]->first);
        logger.debug("add cfg : " + pyfmt::py_str_list(added));
    }
    members(cfg).reserve(defaults.entries.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
        if (loaded[i]) continue;
        members(cfg).emplace_back(defaults.entries[i]->first, defaults.entries[i]->second);
        at.push_back(i);
    }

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
    // Every value replaced or dropped is named in the notice shown after the
    // window opens; past a dozen lines the rest are counted (the log has them).
    repair_notice_.clear();
    constexpr size_t kNoticeLines = 12;
    size_t notice_lines = 0;
    const auto notice = [&](const std::string& line) {
        if (++notice_lines > kNoticeLines) return;
        if (!repair_notice_.empty()) repair_notice_ += "\n";
        repair_notice_ += line;
    };
    // Keys whose stored content was dropped in part or whole: the file as it
    // was is kept beside the repaired one.
    std::vector<std::string> trimmed_keys;
    for (size_t i = 0; i < at.size(); ++i) {
        const std::string& key = members(cfg)[i].first;
        ordered_json& value = members(cfg)[i].second;
        const ordered_json& dflt = defaults.entries[at[i]]->second;
        std::string why;
        if (!fit(key, value, dflt, why)) {
            if (dflt.is_object()) trimmed_keys.push_back(key);
            if (log_warning) logger.warning("settings entry '" + key + "' " + why + ", default " + dflt.dump() + " used");
            if (notice_lines < kNoticeLines)
                notice("設定 " + key + " 的值 " + shown(value) + " 無法使用, 已改回預設值 " + shown(dflt) + " (The value " +
                       shown(value) + " stored for " + key + " in " + CFG_JSON_FILE + " cannot be used: " + why +
                       "; its default " + shown(dflt) + " is used instead)");
            else
                ++notice_lines;
            value = dflt;
            continue;
        }
        if (!defaults.key_name[at[i]] || !value.is_string()) continue;
        const std::string& name = value.get_ref<const std::string&>();
        if (pressable(name) || (name == " " && dflt == " ")) continue;
        const std::string& d = dflt.get_ref<const std::string&>();
        if (log_warning)
            logger.warning("settings entry '" + key + "' holds the key name '" + name +
                           "', which cannot be pressed; default '" + d + "' used");
        notice("設定 " + key + " 的按鍵 '" + name + "' 無法使用, 已改回預設值 '" + d + "' (The key '" + name +
               "' stored for " + key + " cannot be pressed; its default '" + d + "' is used instead)");
        value = dflt;
    }

    // The lists and objects are checked entry by entry (each is an object by
    // now): an entry the run cannot use is dropped, the others stay, and the
    // user is told which one went.
    const auto drop = [&](const std::string& key, const std::string& zh_what, const std::string& en_what,
                          const std::string& why) {
        if (log_warning) logger.warning("settings entry '" + key + "': " + en_what + " dropped (" + why + ")");
        if (trimmed_keys.empty() || trimmed_keys.back() != key) trimmed_keys.push_back(key);
        if (notice_lines >= kNoticeLines) {
            ++notice_lines;
            return;
        }
        notice("設定 " + key + zh_what + "無法使用, 已刪除 (" + en_what + " in " + key + " (" + CFG_JSON_FILE +
               ") cannot be used: " + why + "; it was removed)");
    };

    // The entries kept are moved to a new object: no erasing in the middle.
    ordered_json& items = cfg["item_dict"];
    ordered_json kept_items = ordered_json::object();
    for (auto& member : members(items)) {
        const std::string& kind = member.first;
        ordered_json& slot = member.second;
        std::string why;
        if (std::find(item_combobox_list.begin(), item_combobox_list.end(), kind) == item_combobox_list.end())
            why = "unknown item kind";
        else if (!slot.is_string())
            why = "the quick slot is not a text";
        else if (std::none_of(static_tables::quick_slots().begin(), static_tables::quick_slots().end(),
                              [&](const auto& q) { return q.first == slot.get_ref<const std::string&>(); }))
            why = "no quick slot is named " + shown(slot);
        if (why.empty()) {
            members(kept_items).emplace_back(kind, std::move(slot));
            continue;
        }
        const std::string entry = shown(ordered_json(kind)) + ": " + shown(slot);
        drop("item_dict", " 的項目 " + entry + " ", "The entry " + entry, why);
    }
    items = std::move(kept_items);

    for (const char* map_key : {"bf_map_points", "bf_map_points_private"}) {
        ordered_json& levels = cfg[map_key];
        ordered_json kept_levels = ordered_json::object();
        for (auto& [level, points] : members(levels)) {
            const std::string where = shown(ordered_json(level));
            if (!points.is_array()) {
                drop(map_key, " 中 " + where + " 的掛機點 " + shown(points) + " ",
                     "The farm points " + shown(points) + " of " + where, "not a list");
                continue;
            }
            ordered_json kept = ordered_json::array();
            for (const ordered_json& p : points) {
                std::string why;
                if (std::optional<ordered_json> q = usable_point(p, why))
                    kept.push_back(std::move(*q));
                else
                    drop(map_key, " 中 " + where + " 的掛機點 " + shown(p) + " ",
                         "The farm point " + shown(p) + " of " + where, why);
            }
            members(kept_levels).emplace_back(level, std::move(kept));
        }
        levels = std::move(kept_levels);
    }
    if (notice_lines > kNoticeLines) {
        const std::string more = std::to_string(notice_lines - kNoticeLines);
        repair_notice_ += "\n另有 " + more + " 項設定無法使用, 詳見記錄檔 (" + more +
                          " more settings could not be used; the log names them)";
    }

    const ordered_json& stored_version = cfg["version"];
    const std::string version = stored_version.is_string() ? stored_version.get<std::string>() : std::string();
    cfg_replace(std::move(cfg));
    if (!trimmed_keys.empty()) {
        std::lock_guard<std::mutex> lk(cfg_lock);
        const std::string kept = file.keep_aside();
        file.write(settings_file::dump(cfg_snapshot()));
        logger.warning("設定檔部分內容已刪除, 原檔另存為 " + kept + " (entries of " + pyfmt::py_str_list(trimmed_keys) +
                       " in " + CFG_JSON_FILE + " dropped, the file as it was is kept as " + kept + ")");
        if (!kept.empty())
            repair_notice_ += "\n原設定檔已另存為 " + kept + " (" + CFG_JSON_FILE + " as it was is kept as " + kept + ")";
    }
    run_migrations(version, delete_dict, file);
}

// Every migration row whose threshold is not below the stored version runs,
// oldest first: each row turns settings of the releases before its threshold
// into those after it, so a file older than several thresholds needs all of
// them. The version is stamped and the file saved once, after the last row.
void Variables::run_migrations(const std::string& ver, const ordered_json& delete_dict, const SettingsFileSide& file) {
    std::optional<std::array<long long, 3>> v = parse_version(ver);
    if (!v)
        throw std::runtime_error("settings file '" + CFG_JSON_FILE + "' has no valid version (three whole numbers)");
    // The notice that an unusable settings file was kept aside comes first,
    // then the key names replaced at this load.
    std::string msg = kept_aside_notice_;
    if (!repair_notice_.empty()) msg += (msg.empty() ? "" : "\n") + repair_notice_;
    reset_cfg_data_msg = msg;
    if (std::all_of(std::begin(kMigrations), std::end(kMigrations), [&](const Migration& m) { return *v > m.threshold; }))
        return;

    ordered_json cfg = cfg_snapshot();
    std::vector<std::string> notices;
    for (const auto& m : kMigrations) {
        if (*v > m.threshold) continue;
        apply_migration(m.name, cfg, delete_dict);
        notices.push_back(m.notice);
        logger.info(std::string("cfg migration ") + m.name + " (cfg version " + ver + ")");
    }

    cfg["version"] = version_;
    cfg_replace(cfg);
    {
        std::lock_guard<std::mutex> lk(cfg_lock);
        file.write(settings_file::dump(cfg));
    }
    for (size_t i = 0; i < notices.size(); ++i) {
        if (!msg.empty()) msg += "\n";
        msg += notices[i];
    }
    reset_cfg_data_msg = msg;
}
