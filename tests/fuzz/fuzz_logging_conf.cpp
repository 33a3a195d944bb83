// The logging configuration file. Handlers may name files: the harness works
// in a private folder and skips inputs with a '/', so every file it opens
// stays there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/logging.h"

namespace {
std::string work_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/dm_fuzz_logging_XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        if (!d || ::chdir(d) != 0) std::abort();
        return std::string(d);
    }();
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('/') != std::string::npos) return 0;
    const std::string conf = work_dir() + "/log.conf";
    std::ofstream(conf, std::ios::binary | std::ios::trunc) << text;
    try {
        dmlog::configure_from_file(conf, work_dir() + "/app_log_1.log");
        dmlog::get_logger("main").info("繁體 %(message)s \xff");
        dmlog::get_logger("Game_Ctrl").error("x");
    } catch (const std::runtime_error&) {
    }
    dmlog::shutdown();
    return 0;
}
