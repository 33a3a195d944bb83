#include "shell/home_folder.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace shell {

namespace {

bool holds_marker(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / kHomeMarker, ec);
}

bool is_repository_root(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(dir / ".git", ec);
}

}  // namespace

HomeFolder find_home_folder(const char* home_variable, const fs::path& current, const fs::path& executable) {
    const fs::path cur = fs::absolute(current).lexically_normal();
    if (home_variable && *home_variable) {
        fs::path p(home_variable);
        if (p.is_relative()) p = cur / p;
        return {p.lexically_normal(), std::string(kHomeVariable)};
    }
    if (holds_marker(cur)) return {cur, "the current folder holds " + std::string(kHomeMarker)};
    if (!executable.empty()) {
        fs::path exe = executable.is_relative() ? cur / executable : executable;
        fs::path dir = exe.lexically_normal().parent_path();
        for (;;) {
            if (holds_marker(dir)) return {dir, "found from the program's location " + exe.string()};
            if (is_repository_root(dir) || dir == dir.root_path() || dir.parent_path() == dir) break;
            dir = dir.parent_path();
        }
    }
    return {cur, "no folder with " + std::string(kHomeMarker) + " found: the current folder"};
}

HomeFolder find_home_folder() {
    std::error_code ec;
    fs::path current = fs::current_path(ec);
    if (ec) current = ".";
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe.clear();
    return find_home_folder(std::getenv(kHomeVariable), current, exe);
}

}  // namespace shell
