#pragma once
// A fresh working folder with a "data" folder holding the shipped static and
// calibration tables, and a log file capturing the "Variables" logger.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/identity.h"
#include "common/logging.h"

namespace testutil {

namespace fs = std::filesystem;

inline identity::Tamsell ids() {
    identity::Tamsell t;
    t.VERSION = "2.10.0";
    return t;
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class WorkDir {
public:
    explicit WorkDir(bool with_data = true) {
        char tmpl[] = "/tmp/dm_vars_XXXXXX";
        root = ::mkdtemp(tmpl);
        if (with_data) {
            fs::path src = fs::path(DM_SOURCE_DIR) / "data";
            fs::create_directory(root / "data");
            fs::copy(src / "pickle", root / "data" / "pickle");
            fs::copy_file(src / "static_cfg.json", root / "data" / "static_cfg.json");
            fs::copy_file(src / "static_cfg_orb.json", root / "data" / "static_cfg_orb.json");
        }
        log = root / "test.log";
        spit(root / "log.conf",
             "[loggers]\nkeys=root\n[handlers]\nkeys=file\n[formatters]\nkeys=f\n"
             "[logger_root]\nlevel=DEBUG\nhandlers=file\n"
             "[handler_file]\nclass=FileHandler\nformatter=f\nargs=('unused.log',)\n"
             "[formatter_f]\nformat=%(name)s|%(levelname)s|%(message)s\n");
        dmlog::configure_from_file((root / "log.conf").string(), log.string());
    }
    ~WorkDir() {
        dmlog::shutdown();
        fs::remove_all(root);
    }
    fs::path data() const { return root / "data"; }
    std::vector<std::string> log_lines() const {
        std::vector<std::string> out;
        std::istringstream in(slurp(log));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    fs::path root;
    fs::path log;
};

}  // namespace testutil
