#pragma once
// The program's working folder: the folder holding data/ (settings, models,
// tables, logger configuration), where the instance logs are written too.
// Every relative path of the program is taken from it, so the process moves
// there before anything else reads or writes a file.
#include <filesystem>
#include <string>

namespace shell {

// The file every working folder holds.
inline constexpr const char* kHomeMarker = "data/my_logger.conf";
// Names the working folder explicitly (it need not hold data/ yet).
inline constexpr const char* kHomeVariable = "DUSKMERE_HOME";

struct HomeFolder {
    std::filesystem::path path;
    std::string reason;  // how it was found, for the log
};

// Picks the working folder, in this order:
//   1. `home_variable` (the value of DUSKMERE_HOME) when set and not empty;
//   2. `current` when it holds data/my_logger.conf (a prepared working folder);
//   3. the folder of `executable` or the nearest folder above it holding
//      data/my_logger.conf: an installed copy keeps data/ beside the program,
//      a build tree's program (build/<preset>/bin/) finds the repository's.
//      The search does not climb past a repository root (a folder with .git);
//   4. `current` otherwise.
// Relative inputs are taken from `current`; the result is absolute.
HomeFolder find_home_folder(const char* home_variable, const std::filesystem::path& current,
                            const std::filesystem::path& executable);

// The same from the environment, the current folder and /proc/self/exe.
HomeFolder find_home_folder();

}  // namespace shell
