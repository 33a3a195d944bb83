#pragma once
// Captures the log records written while it lives, as "LEVEL|name|message"
// lines in a file of its own temporary folder.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/logging.h"

namespace engine_test {

class LogCapture {
public:
    LogCapture() {
        char tmpl[] = "/tmp/dm_caplog_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        std::ofstream(dir_ / "log.conf")
            << "[loggers]\nkeys=root\n[handlers]\nkeys=file\n[formatters]\nkeys=f\n"
               "[logger_root]\nlevel=INFO\nhandlers=file\n"
               "[handler_file]\nclass=FileHandler\nformatter=f\nargs=('unused.log',)\n"
               "[formatter_f]\nformat=%(levelname)s|%(name)s|%(message)s\n";
        dmlog::configure_from_file((dir_ / "log.conf").string(), (dir_ / "test.log").string());
    }
    ~LogCapture() {
        dmlog::shutdown();
        std::filesystem::remove_all(dir_);
    }
    std::string text() const {
        std::ifstream in(dir_ / "test.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    int count(const std::string& what) const {
        const std::string t = text();
        int n = 0;
        for (auto at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
        return n;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace engine_test
