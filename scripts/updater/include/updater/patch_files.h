#pragma once
// Checks and conversions for what arrives from outside in an update: patch
// names, zip member names, the updater program's checksum and the layout of
// upgrade_diff.json.
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace updater {

// True for a plain file name: not empty, no separator, no drive, not "." or
// "..", no control character.
bool is_plain_file_name(const std::string& name);

// Why a patch name from the manifest cannot be used; empty when it can. A
// patch name is a plain file name ending in ".zip" that is neither the
// updater program's name nor one of the installation's own files (compared
// without regard to letter case, as the file system of the other platform
// does).
std::string patch_name_refusal(const std::string& name);

// Bytes that may be written below `folder`: `cap`, and never more than the
// free space there less `reserve`.
std::uint64_t disk_budget(const std::filesystem::path& folder, std::uint64_t cap, std::uint64_t reserve);

// A zip member's final name (UTF-8): its stored bytes re-read as Big5. A
// name flagged as UTF-8 is first turned back into code page 437 bytes.
// std::runtime_error when the name cannot be converted.
std::string member_name_as_big5(const std::string& stored, bool utf8_flag);

// True when a member name stays inside its folder: relative, "/"-separated,
// no "..", no drive, no backslash, no empty or control characters. "." parts
// and one trailing "/" (folder entry) are allowed.
bool is_safe_member_name(const std::string& name);

// The path below its folder of a member name that is_safe_member_name
// accepts, "." parts dropped.
std::filesystem::path member_relative_path(const std::string& name);

// Lower-case hex SHA-256 of a file's bytes.
std::string sha256_file_hex(const std::filesystem::path& file);

// JSON text in the layout of upgrade_diff.json: two-blank indent, ": "
// after keys, non-ASCII as is, empty containers on one line, `eol` between
// lines and none after the last.
std::string dump_upgrade_diff(const nlohmann::ordered_json& j, const std::string& eol = "\n");

}  // namespace updater
