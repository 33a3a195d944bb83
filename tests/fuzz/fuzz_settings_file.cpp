// The settings file: any bytes in data/cfg.json give a usable settings
// object (an unreadable file is kept aside and the settings start from their
// defaults), never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/identity.h"
#include "game_variables/variables.h"

namespace fs = std::filesystem;

namespace {
const fs::path& work_dir() {
    static const fs::path dir = [] {
        // In memory where there is such a folder: every save syncs the file,
        // which on a disk costs more than the whole load.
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
    }();
    return dir;
}

// The settings object with its calibration tables is built once; each input
// then goes through the settings load the program runs (read, keep aside,
// merge with the defaults, repairs, migrations): about 350 inputs a second
// in the sanitizer build instead of a few dozen. What is left is the load
// itself (the repair log lines, the save's serialisation).
Variables& vars() {
    static Variables* v = [] {
        identity::Tamsell ids;
        ids.VERSION = "2.10.0";
        return new Variables(work_dir(), ids);
    }();
    return *v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Variables& v = vars();
    const fs::path cfg = work_dir() / "data" / "cfg.json";
    std::ofstream(cfg, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    try {
        v.init_cfg("data/cfg.json");
        (void)v.cfg_snapshot().dump();
    } catch (const std::runtime_error&) {
        // A refusal with a reason is an answer; only crashes count.
    }
    // Copies kept aside.
    for (const auto& e : fs::directory_iterator(work_dir() / "data")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("cfg.json.", 0) == 0 || name.rfind(".cfg.json", 0) == 0) fs::remove_all(e.path());
    }
    return 0;
}
