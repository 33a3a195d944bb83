#pragma once
// The settings file format: one writer for the exact byte layout of the
// settings file, plus the atomic file write used by every settings save.
#include <sys/types.h>

#include <filesystem>
#include <optional>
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

// The file that a save of `path` replaces: `path` itself, or, when `path` is
// a symbolic link, the file its chain of links ends at (which need not exist
// yet). Throws std::runtime_error naming `path` for a loop of links or a link
// that cannot be read.
std::filesystem::path link_target(const std::filesystem::path& path);

// Writes `bytes` to `path` through a temporary file in the same folder and a
// rename, so a failed write leaves the previous file intact. A symbolic link
// stays a link: the file it leads to is replaced, in that file's own folder.
// Throws std::runtime_error naming the path on failure. The file keeps the
// mode of the file it replaces; where there is none, it gets `mode_if_new`
// when given (the mode of a file just moved aside, say), else 0644 less the
// umask.
void write_atomic(const std::filesystem::path& path, const std::string& bytes,
                  std::optional<mode_t> mode_if_new = std::nullopt);

// Removes the temporary files of `path` that a save killed part-way left
// behind: our own name pattern, written by a process that is gone, beside the
// file a save replaces (link_target). Returns the names removed.
std::vector<std::string> remove_stale_temporaries(const std::filesystem::path& path);

}  // namespace settings_file
