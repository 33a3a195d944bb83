// The log-viewer page built from any bytes in source.json: the build fails
// with a text or writes a page, and never crashes (deeply nested values once
// overflowed the stack).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui_tables/log_viewer_page.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path dir = [] {
        char tmpl[] = "/tmp/dm_fuzz_log_viewer_page_XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        if (!d) std::abort();
        return fs::path(d);
    }();
    const fs::path source = dir / "source.json", page = dir / "log_view.html";
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string error;
    if (!ui_tables::set_log_viewer_html(source, page, &error) && error.empty()) std::abort();
    return 0;
}
