#pragma once
// Loader of the two run-time modules: tamsell (build identity constants) and
// grellwick (boss-area lookup). Both are shared libraries found in the
// library folder beside the program: DM_LIB_DIR when set, otherwise
// <folder of the executable>/../lib.
#include <array>
#include <filesystem>
#include <map>
#include <string>

namespace identity {

// The sixteen build identity constants, under their own names.
struct Tamsell {
    bool CPU_ONLY = false;
    bool IS_CHINA = false;
    bool IS_DEBUG = false;
    std::string PLATFORM;
    std::string ML_FRAMEWORK;
    std::string CUDA_VER;
    std::string APP_NAME;
    std::string APP_TITLE;
    std::string APP_ICON_FILE;
    std::string LOADING_TITLE;
    std::string VERSION;
    std::string VERSION_INFO;
    std::string UPGRADE_DIFF_JSON_NAME;
    std::string DOWNGRADE_DIFF_JSON_NAME;
    std::string RELEASE_NAME;
    std::string PATCH_NAME;
};

// Result of get_grellwick: the boss point table's file name ("ERROR" for an
// index other than 0, 1, 2) and boss area (1..9) -> [first id, second number].
struct GrellwickResult {
    std::string zuve_id_pickle_file_name;
    std::map<int, std::array<int, 2>> zuve_area_to_id_range;
};

// DM_LIB_DIR, or <executable folder>/../lib.
std::filesystem::path default_library_dir();
// Path of a module's file in `dir` ("libtamsell.so").
std::filesystem::path library_file(const std::filesystem::path& dir, const std::string& name);

// Loads tamsell from `dir` and reads every constant by name. Throws
// std::runtime_error naming the library and the symbol on any failure.
Tamsell read_tamsell(const std::filesystem::path& dir);

// The process-wide constants: the first call loads them from `dir`; later
// calls return the same object whatever `dir` they pass.
const Tamsell& load_tamsell(const std::filesystem::path& dir = default_library_dir());
// The constants loaded by load_tamsell; throws std::runtime_error before that.
const Tamsell& tamsell();
// A build switch of the loaded constants (e.g. &Tamsell::IS_DEBUG);
// `fallback` when they are not loaded (tools, tests).
bool build_switch(bool Tamsell::*field, bool fallback);

// One loaded grellwick library. Copyable handle; the library stays loaded
// for the life of the process.
class Grellwick {
public:
    // Loads the library from `dir`; throws std::runtime_error naming the
    // library and the symbol on failure.
    explicit Grellwick(const std::filesystem::path& dir);
    // Fresh results on every call (the caller owns them).
    GrellwickResult operator()(int comboBox_zuve_area_in_out_currentIndex) const;

private:
    void* fn_ = nullptr;
};

// Process-wide lookup: load_grellwick loads once (later calls keep the first
// library); get_grellwick calls it and throws std::runtime_error before loading.
void load_grellwick(const std::filesystem::path& dir = default_library_dir());
GrellwickResult get_grellwick(int comboBox_zuve_area_in_out_currentIndex);

}  // namespace identity
