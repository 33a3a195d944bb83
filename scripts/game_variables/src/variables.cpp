#include "game_variables/variables.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/json_depth.h"
#include "common/pickle_reader.h"
#include "common/pyfmt.h"
#include "common/regular_file.h"
#include "game_variables/settings_file.h"

namespace fs = std::filesystem;

namespace {

// Whole file as bytes; std::nullopt when it cannot be opened or read.
// Only a regular file is opened, and the open never waits (a FIFO, a device).
std::optional<std::string> read_bytes(const fs::path& p) {
    try {
        return regular_file::read(p);
    } catch (const regular_file::Refused&) {
        return std::nullopt;
    }
}

nlohmann::ordered_json read_json_file(const fs::path& p) {
    std::optional<std::string> bytes;
    try {
        bytes = regular_file::read(p);
    } catch (const regular_file::Refused& e) {
        throw std::runtime_error(e.what());
    }
    try {
        return nlohmann::ordered_json::parse(*bytes);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("'" + p.string() + "' is not valid JSON: " + e.what());
    }
}

}  // namespace

std::optional<std::array<long long, 3>> parse_version(const std::string& text) {
    std::array<long long, 3> out{};
    size_t start = 0;
    for (int part = 0; part < 3; ++part) {
        size_t dot = text.find('.', start);
        if (part < 2 && dot == std::string::npos) return std::nullopt;
        if (part == 2 && dot != std::string::npos) return std::nullopt;
        size_t end = part == 2 ? text.size() : dot;
        if (end == start) return std::nullopt;
        for (size_t i = start; i < end; ++i)
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
        auto r = std::from_chars(text.data() + start, text.data() + end, out[static_cast<size_t>(part)]);
        if (r.ec != std::errc()) return std::nullopt;
        start = end + 1;
    }
    return out;
}

Variables::Variables(fs::path work_dir_in, const identity::Tamsell& ids)
    : logger(dmlog::get_logger("Variables")), work_dir(std::move(work_dir_in)) {
    version_ = ids.VERSION;
    bootstrap_text_ = settings_file::dump(nlohmann::ordered_json::object({{"version", version_}}));
    init_cfg("data/cfg.json");
    STATIC_CFG_JSON_FILE = "data/static_cfg.json";
    STATIC_CFG_ORB_JSON_FILE = "data/static_cfg_orb.json";
    RECENT_ACCOUNT_FILE = "data/recent_account.txt";
    init_DEBUG_IMG_DIR("data/debug_img");
    init_LOG_VIEWER("data/log_viewer");
    VK_CODES = static_tables::vk_codes();
    map_calibration_dict.clear();
    for (const auto& name : static_tables::calibration_map_names()) load_map_calibration(name);
    install_settings = read_install_settings(abs_path("data/install_settings.json"));
    duskmere_notify_bot_API_TOKEN = install_settings.telegram_bot_token;
    valid_hotkey_list = static_tables::valid_hotkey_list();
}

std::optional<int> Variables::vk_code(const std::string& key_name) const {
    for (const auto& kv : VK_CODES)
        if (kv.first == key_name) return kv.second;
    return std::nullopt;
}

// ---------------------------------------------------------------- cfg access

const nlohmann::ordered_json& Variables::cfg_at(const std::string& key) const {
    if (!cfg_.is_object()) throw std::runtime_error("settings are not an object");
    auto it = cfg_.find(key);
    if (it == cfg_.end()) throw setting_error(key, "no such entry");
    return *it;
}

std::runtime_error Variables::setting_error(const std::string& key, const std::string& why) const {
    return std::runtime_error("settings file '" + CFG_JSON_FILE + "', entry '" + key + "': " + why);
}

nlohmann::ordered_json Variables::cfg_value(const std::string& key) const {
    std::lock_guard<std::mutex> lk(cfg_mu_);
    return cfg_at(key);
}

void Variables::cfg_set(const std::string& key, nlohmann::ordered_json value) {
    std::lock_guard<std::mutex> lk(cfg_mu_);
    if (!cfg_.is_object()) throw std::runtime_error("settings are not an object");
    cfg_[key] = std::move(value);
}

bool Variables::cfg_contains(const std::string& key) const {
    std::lock_guard<std::mutex> lk(cfg_mu_);
    return cfg_.is_object() && cfg_.contains(key);
}

nlohmann::ordered_json Variables::cfg_snapshot() const {
    std::lock_guard<std::mutex> lk(cfg_mu_);
    return cfg_;
}

void Variables::cfg_replace(nlohmann::ordered_json whole) {
    std::lock_guard<std::mutex> lk(cfg_mu_);
    cfg_ = std::move(whole);
}

void Variables::cfg_update(const std::function<void(nlohmann::ordered_json&)>& fn) {
    std::lock_guard<std::mutex> lk(cfg_mu_);
    fn(cfg_);
}

// ---------------------------------------------------------------- settings file

void Variables::write_bootstrap() { settings_file::write_atomic(abs_path(CFG_JSON_FILE), bootstrap_text_); }

std::string Variables::keep_aside(const fs::path& file) {
    // Through a symbolic link the file it leads to is kept, beside itself;
    // the link stays and the next save writes through it.
    const fs::path real = settings_file::link_target(file);
    std::string base = real.filename().string() + ".broken-" + pyfmt::time_stamp_utc8();
    fs::path target = real.parent_path() / base;
    for (int i = 2; fs::exists(target); ++i) target = real.parent_path() / (base + "-" + std::to_string(i));
    fs::rename(real, target);  // throws filesystem_error on failure: never overwrite what cannot be kept
    if (real.parent_path() == file.parent_path()) return target.filename().string();
    std::error_code ec;
    const fs::path shown = fs::weakly_canonical(target, ec);
    return ec ? target.string() : shown.string();
}

SettingsFileSide Variables::cfg_file_side() {
    const fs::path path = abs_path(CFG_JSON_FILE);
    SettingsFileSide side;
    // A repair or rebuild moves the file aside before it writes the new one:
    // the new file takes the mode the old one had, so a private file stays
    // private.
    auto kept_mode = std::make_shared<std::optional<mode_t>>();
    side.read = [path] { return read_bytes(path); };
    side.write = [path, kept_mode](const std::string& bytes) { settings_file::write_atomic(path, bytes, *kept_mode); };
    side.keep_aside = [this, path, kept_mode] {
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (ec || !fs::is_regular_file(st)) return std::string();
        *kept_mode = static_cast<mode_t>(st.permissions() & fs::perms::mask);
        return keep_aside(path);
    };
    return side;
}

void Variables::init_cfg(const std::string& cfg_file) {
    CFG_JSON_FILE = cfg_file;
    for (const auto& name : settings_file::remove_stale_temporaries(abs_path(CFG_JSON_FILE)))
        logger.warning("removed " + name + ", left by an interrupted settings save");
    // A link that leads nowhere gets its file; a loop of links fails the
    // first write with an error naming it.
    std::error_code ec;
    if (!fs::is_regular_file(abs_path(CFG_JSON_FILE), ec)) write_bootstrap();
    const SettingsFileSide file = cfg_file_side();
    load_cfg(file);
    post_load_cfg(file);
}

void Variables::load_cfg() { load_cfg(cfg_file_side()); }

void Variables::load_cfg(const SettingsFileSide& file) {
    std::lock_guard<std::mutex> lk(cfg_lock);

    // A usable settings file is one JSON object with a three-part version.
    auto try_read = [&](std::string& why) -> std::optional<nlohmann::ordered_json> {
        auto bytes = file.read();
        if (!bytes) { why = "cannot be read"; return std::nullopt; }
        if (bytes->empty()) { why = "empty"; return std::nullopt; }
        if (bytes->compare(0, 3, "\xEF\xBB\xBF") == 0) { why = "starts with a byte-order mark"; return std::nullopt; }
        if (json_depth::exceeds(*bytes)) { why = "nested too deeply"; return std::nullopt; }
        nlohmann::ordered_json j;
        try {
            j = nlohmann::ordered_json::parse(*bytes);
        } catch (const nlohmann::json::exception&) {
            why = "not valid JSON";
            return std::nullopt;
        }
        if (!j.is_object()) { why = "top level is not an object"; return std::nullopt; }
        auto v = j.find("version");
        if (v == j.end() || !v->is_string() || !parse_version(v->get<std::string>())) {
            why = "version missing or not three whole numbers";
            return std::nullopt;
        }
        return j;
    };

    std::string why;
    auto loaded = try_read(why);
    kept_aside_notice_.clear();
    if (!loaded) {
        const std::string kept = file.keep_aside();
        if (!kept.empty()) {
            kept_aside_notice_ = "設定檔無法讀取, 已另存為 " + kept + " 並改用預設值 (The settings file " + CFG_JSON_FILE +
                                 " could not be read; it was kept as " + kept + " and the defaults are used.)";
            if (logger.enabled_for(dmlog::Level::WARNING))
                logger.warning("設定檔無法使用 (" + why + "), 已另存為 " + kept + " 並重建 (settings file " +
                               CFG_JSON_FILE + " unusable, kept as " + kept + ", rebuilt)");
        }
        file.write(bootstrap_text_);
        loaded = try_read(why);
        if (!loaded) throw std::runtime_error("settings file '" + CFG_JSON_FILE + "' cannot be read back: " + why);
    }
    cfg_replace(std::move(*loaded));
}

void Variables::save_cfg() {
    std::lock_guard<std::mutex> lk(cfg_lock);
    settings_file::write_atomic(abs_path(CFG_JSON_FILE), settings_file::dump(cfg_snapshot()));
}

// ---------------------------------------------------------------- folders

namespace {

void ensure_folder(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return;
    if (fs::create_directory(dir, ec)) return;
    if (fs::is_directory(dir)) return;  // made meanwhile by another process
    throw std::runtime_error("cannot create folder '" + dir.string() + "'" + (ec ? ": " + ec.message() : ""));
}

}  // namespace

void Variables::init_DEBUG_IMG_DIR(const std::string& dir_name) {
    DEBUG_IMG_DIR = dir_name;
    ensure_folder(abs_path(DEBUG_IMG_DIR));
}

void Variables::init_LOG_VIEWER(const std::string& dir_name) {
    LOG_VIEWER_DIR = dir_name;
    LOG_VIEWER_SOURCE_JSON_FILE = (fs::path(dir_name) / "source.json").string();
    LOG_VIEWER_HTML_FILE = (fs::path(dir_name) / "log_view.html").string();
    ensure_folder(abs_path(LOG_VIEWER_DIR));
    if (!fs::is_regular_file(abs_path(LOG_VIEWER_SOURCE_JSON_FILE)))
        settings_file::write_atomic(abs_path(LOG_VIEWER_SOURCE_JSON_FILE), "{}");
}

void Variables::switch_to_instance(int n) {
    if (n == 1) return;
    std::string s = std::to_string(n);
    init_cfg("data/cfg_" + s + ".json");
    init_DEBUG_IMG_DIR("data/debug_img_" + s);
    init_LOG_VIEWER("data/log_viewer_" + s);
}

// ---------------------------------------------------------------- static tables

void Variables::load_static_cfg() {
    static_cfg = nlohmann::ordered_json::object();
    static_cfg = read_json_file(abs_path(STATIC_CFG_JSON_FILE));
}

void Variables::load_static_cfg_orb() {
    nlohmann::ordered_json orb = read_json_file(abs_path(STATIC_CFG_ORB_JSON_FILE));
    if (!orb.is_object()) throw std::runtime_error("'" + STATIC_CFG_ORB_JSON_FILE + "' is not a JSON object");
    for (const char* key : {"HP_x1", "HP_y1", "HP_w", "HP_h"}) {
        auto it = orb.find(key);
        if (it == orb.end()) throw std::runtime_error("'" + STATIC_CFG_ORB_JSON_FILE + "' has no entry '" + key + "'");
        static_cfg[key] = *it;
    }
}

void Variables::create_item_dict_map_hotkey() {
    item_dict_mapping_hotkey.clear();
    const nlohmann::ordered_json cfg = cfg_snapshot();
    const auto& items = cfg.at("item_dict");
    if (!items.is_object()) throw setting_error("item_dict", "not an object");
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!it.value().is_string()) continue;
        const std::string& slot = it.value().get_ref<const std::string&>();
        for (const auto& s : static_tables::quick_slots()) {
            if (slot != s.first) continue;
            const auto& key = cfg.at(s.second);
            if (!key.is_string()) throw setting_error(s.second, "not a key name");
            item_dict_mapping_hotkey[it.key()] = key.get<std::string>();
            break;
        }
    }
}

void Variables::load_map_calibration(const std::string& map_name) {
    const std::string rel = "data/pickle/" + map_name + ".pkl";
    pickle::Value v = pickle::load_file(abs_path(rel).string());
    try {
        map_calibration_dict[map_name] = calibration_table_from(v);
    } catch (const pickle::PickleError& e) {
        throw pickle::PickleError("calibration table '" + rel + "': " + e.what());
    }
}

// ---------------------------------------------------------------- process object

Variables& my_var() {
    static Variables instance(fs::current_path(), identity::load_tamsell());
    return instance;
}
