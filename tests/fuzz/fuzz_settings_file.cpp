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
        char tmpl[] = "/tmp/dm_fuzz_settings_XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        if (!d) std::abort();
        const fs::path src = fs::path(DM_SOURCE_DIR) / "data";
        fs::create_directory(fs::path(d) / "data");
        for (const char* name : {"pickle", "static_cfg.json", "static_cfg_orb.json"})
            fs::create_symlink(src / name, fs::path(d) / "data" / name);
        return fs::path(d);
    }();
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path cfg = work_dir() / "data" / "cfg.json";
    std::ofstream(cfg, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    identity::Tamsell ids;
    ids.VERSION = "2.10.0";
    try {
        Variables vars(work_dir(), ids);
        (void)vars.cfg_snapshot().dump();
    } catch (const std::runtime_error&) {
        // A refusal with a reason is an answer; only crashes count.
    }
    // Copies kept aside and the folders made per run.
    for (const auto& e : fs::directory_iterator(work_dir() / "data")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("cfg.json.", 0) == 0 || name.rfind(".cfg.json", 0) == 0 || name.rfind("debug_img", 0) == 0 ||
            name.rfind("log_viewer", 0) == 0)
            fs::remove_all(e.path());
    }
    return 0;
}
