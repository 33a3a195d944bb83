#pragma once
// The settings file format: one writer for the exact byte layout of the
// settings file, plus the atomic file write used by every settings save.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace settings_file {

// Layout: keys sorted by character code at every level, two-space
// indentation, one member or element per line, "{}" / "[]" when empty,
// ": " after keys, pure ASCII (\u escapes with lower-case hex, surrogate
// pairs beyond U+FFFF), CR LF line breaks, no final line break.
std::string dump(const nlohmann::ordered_json& value);
std::string dump(const nlohmann::json& value);

// Writes `bytes` to `path` through a temporary file in the same folder and a
// rename, so a failed write leaves the previous file intact. Throws
// std::runtime_error naming the path on failure. The file keeps the mode of
// the file it replaces.
void write_atomic(const std::filesystem::path& path, const std::string& bytes);

// Removes the temporary files of `path` that a save killed part-way left
// behind: our own name pattern, written by a process that is gone. Returns
// the names removed.
std::vector<std::string> remove_stale_temporaries(const std::filesystem::path& path);

}  // namespace settings_file
