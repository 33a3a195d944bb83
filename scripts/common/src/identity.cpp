#include "common/identity.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "grellwick/grellwick_abi.h"
#include "tamsell/tamsell_symbols.h"

namespace identity {

namespace {

void* open_library(const std::filesystem::path& dir, const std::string& name) {
    std::filesystem::path file = library_file(dir, name);
    void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* err = ::dlerror();
        throw std::runtime_error("cannot load library '" + name + "' from '" + file.string() + "': " +
                                 (err ? err : "unknown error"));
    }
    return h;
}

void* symbol(void* handle, const std::string& lib, const char* name) {
    ::dlerror();
    void* p = ::dlsym(handle, name);
    const char* err = ::dlerror();
    if (err || !p)
        throw std::runtime_error(std::string("library '") + lib + "' has no symbol '" + name + "'");
    return p;
}

struct HandleCloser {
    void operator()(void* h) const { if (h) ::dlclose(h); }
};

std::mutex g_mu;
std::optional<Tamsell> g_tamsell;
std::optional<Grellwick> g_grellwick;

}  // namespace

std::filesystem::path default_library_dir() {
    if (const char* env = std::getenv("DM_LIB_DIR"); env && *env) return env;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "lib";
    return (exe.parent_path() / ".." / "lib").lexically_normal();
}

std::filesystem::path library_file(const std::filesystem::path& dir, const std::string& name) {
    return dir / ("lib" + name + ".so");
}

Tamsell read_tamsell(const std::filesystem::path& dir) {
    std::unique_ptr<void, HandleCloser> h(open_library(dir, "tamsell"));
    Tamsell t;
#define DM_READ_SWITCH(N) t.N = *static_cast<const bool*>(symbol(h.get(), "tamsell", #N));
#define DM_READ_TEXT(N)                                                                   \
    {                                                                                     \
        const char* const* p = static_cast<const char* const*>(symbol(h.get(), "tamsell", #N)); \
        if (!*p) throw std::runtime_error("library 'tamsell' symbol '" #N "' is empty");  \
        t.N = *p;                                                                         \
    }
    TAMSELL_SWITCH_NAMES(DM_READ_SWITCH)
    TAMSELL_TEXT_NAMES(DM_READ_TEXT)
#undef DM_READ_SWITCH
#undef DM_READ_TEXT
    return t;  // the texts are copied; the library may be unloaded
}

const Tamsell& load_tamsell(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_tamsell) g_tamsell = read_tamsell(dir);
    return *g_tamsell;
}

const Tamsell& tamsell() {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_tamsell) throw std::runtime_error("library 'tamsell' is not loaded yet");
    return *g_tamsell;
}

bool build_switch(bool Tamsell::*field, bool fallback) {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_tamsell ? (*g_tamsell).*field : fallback;
}

Grellwick::Grellwick(const std::filesystem::path& dir) {
    void* h = open_library(dir, "grellwick");
    try {
        fn_ = symbol(h, "grellwick", "get_grellwick");
    } catch (...) {
        ::dlclose(h);
        throw;
    }
    // Kept loaded: the function pointer must stay valid.
}

GrellwickResult Grellwick::operator()(int index) const {
    ::GrellwickResult raw{};
    reinterpret_cast<get_grellwick_fn>(fn_)(index, &raw);
    GrellwickResult out;
    raw.zuve_id_pickle_file_name[sizeof raw.zuve_id_pickle_file_name - 1] = '\0';
    out.zuve_id_pickle_file_name = raw.zuve_id_pickle_file_name;
    int n = raw.area_count < 0 ? 0 : (raw.area_count > 9 ? 9 : raw.area_count);
    for (int i = 0; i < n; ++i) out.zuve_area_to_id_range[raw.areas[i].area] = {raw.areas[i].first, raw.areas[i].second};
    return out;
}

void load_grellwick(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_grellwick) g_grellwick.emplace(dir);
}

GrellwickResult get_grellwick(int index) {
    std::optional<Grellwick> g;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g = g_grellwick;
    }
    if (!g) throw std::runtime_error("library 'grellwick' is not loaded yet");
    return (*g)(index);
}

}  // namespace identity
