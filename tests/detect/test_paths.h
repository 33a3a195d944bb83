#pragma once
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

inline std::string fixture(const std::string& name) {
    return std::string(DM_SOURCE_DIR) + "/tests/detect/fixtures/" + name;
}
inline std::string data_file(const std::string& name) {
    return std::string(DM_SOURCE_DIR) + "/data/" + name;
}
// A file with the given bytes in a directory of this process.
inline std::string temp_file(const std::string& name, const std::string& bytes) {
    static std::atomic<int> seq{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("dm_detect_" + std::to_string(getpid()) + "_" + std::to_string(seq++));
    std::filesystem::create_directories(dir);
    auto p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}
