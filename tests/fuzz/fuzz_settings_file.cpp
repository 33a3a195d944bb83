// The settings file: any bytes stored as the settings file give a usable
// settings object (an unusable file is kept aside and the settings start from
// their defaults), never a crash, and the loaded settings hold only farm
// points, quick slots and selector indexes the run can use.
//
// The settings object with its calibration tables is built once. Each input
// then goes through the settings load the program runs (load_cfg and
// post_load_cfg: usability check, keep aside, merge with the defaults, kinds
// and key names, repairs, migrations and their saves) with the file held in
// memory, and the loader's log lines are dropped before they are built: a few
// thousand inputs a second in the sanitizer build.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/identity.h"
#include "common/logging.h"
#include "game_variables/variables.h"

namespace fs = std::filesystem;

namespace {

// The folder the settings object is built in, removed at exit.
fs::path make_work_dir() {
    std::string tmpl = std::string(fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + "/dm_fuzz_settings_XXXXXX";
    const char* d = ::mkdtemp(tmpl.data());
    if (!d) std::abort();
    const fs::path src = fs::path(DM_SOURCE_DIR) / "data";
    fs::create_directory(fs::path(d) / "data");
    for (const char* name : {"pickle", "static_cfg.json", "static_cfg_orb.json"})
        fs::create_symlink(src / name, fs::path(d) / "data" / name);
    static const std::string made = d;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(made, ec);
    });
    return fs::path(d);
}

// The settings file as the load sees it: bytes, or none once kept aside.
struct MemoryFile {
    std::optional<std::string> bytes;
    SettingsFileSide side;
    MemoryFile() {
        side.read = [this] { return bytes; };
        side.write = [this](const std::string& b) { bytes = b; };
        side.keep_aside = [this] {
            if (!bytes) return std::string();
            bytes.reset();
            return std::string("cfg.json.broken-20260101_00_00_00");
        };
    }
};

Variables& vars() {
    static Variables* v = [] {
        const fs::path dir = make_work_dir();
        // Only errors are logged: the load's information and warning lines
        // are not even built.
        const fs::path conf = dir / "log.conf";
        std::ofstream(conf) << "[loggers]\nkeys=root\n[handlers]\nkeys=\n[formatters]\nkeys=\n"
                               "[logger_root]\nlevel=ERROR\nhandlers=\n";
        dmlog::configure_from_file(conf.string());
        identity::Tamsell ids;
        ids.VERSION = "2.10.0";
        return new Variables(dir, ids);
    }();
    return *v;
}

// A loaded settings object holds only what the run can use: every farm point
// a map name and two whole numbers, every quick slot one that exists, every
// selector index one of its selector's entries. Anything else is a finding.
void check_what_the_run_reads(const nlohmann::ordered_json& cfg) {
    for (const char* key : {"bf_map_points", "bf_map_points_private"}) {
        const auto& levels = cfg.at(key);
        if (!levels.is_object()) std::abort();
        for (const auto& [level, points] : levels.items()) {
            if (!points.is_array()) std::abort();
            for (const auto& p : points)
                if (!p.is_array() || p.size() != 3 || !p[0].is_string() || !p[1].is_number_integer() ||
                    !p[2].is_number_integer())
                    std::abort();
        }
    }
    const auto& items = cfg.at("item_dict");
    if (!items.is_object()) std::abort();
    const auto& slots = static_tables::quick_slots();
    for (const auto& item : items) {
        if (!item.is_string() ||
            std::none_of(slots.begin(), slots.end(), [&](const auto& q) { return q.first == item.get<std::string>(); }))
            std::abort();
    }
    for (const auto& [key, size] : static_tables::selector_sizes()) {
        const auto& n = cfg.at(key);
        if (!n.is_number_integer() || n.get<long long>() < 0 || n.get<long long>() >= size) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Variables& v = vars();
    static MemoryFile file;
    file.bytes.emplace(reinterpret_cast<const char*>(data), size);
    try {
        v.load_cfg(file.side);
        v.post_load_cfg(file.side);
    } catch (const std::runtime_error&) {
        // A refusal with a reason is an answer; only crashes count.
        return 0;
    }
    check_what_the_run_reads(v.cfg_snapshot());
    return 0;
}
