// The log viewer's source.json: any bytes there, then a new entry and a
// prune, never crash (a damaged file is kept aside and a new one started).
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game_ctrl/run_report/log_viewer.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path dir = [] {
        char tmpl[] = "/tmp/dm_fuzz_log_viewer_XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        if (!d) std::abort();
        return fs::path(d);
    }();
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    std::ofstream(dir / "source.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    run_report::Log_Viewer viewer(dir, {});
    viewer.save_to_log_viewer({.my_str = "新的紀錄 \u2066x"});
    viewer.prune(std::chrono::system_clock::now());
    return 0;
}
