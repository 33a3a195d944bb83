#include "shell/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace shell {

std::string provide_runtime_dir(const std::string& tmp) {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set) return {};
    std::string dir = tmp + "/runtime-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) dir.clear();
    struct stat st {};
    const bool ours = !dir.empty() && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                      st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700;
    if (!ours) {
        std::string tmpl = tmp + "/runtime-" + std::to_string(::getuid()) + "-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return {};
        dir = tmpl;
    }
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return dir;
}

}  // namespace shell
