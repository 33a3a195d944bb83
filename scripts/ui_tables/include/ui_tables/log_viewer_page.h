#pragma once
// The log-viewer page: an HTML page built from the log viewer's source.json
// (time stamp -> {text, img}), entries oldest first, pictures linked by file
// name. Recorded texts carry outside input (plugin replies, window titles),
// so every text from the source is escaped; line breaks stay visible.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ui_tables {

// Text for HTML element content and attribute values: & < > " ' escaped.
std::string html_escape(std::string_view text);

// "20240131_08_05_09" -> "2024-01-31 08:05:09"; a name of another form: the
// name with every "_" replaced by a blank.
std::string log_time_heading(const std::string& name);

// The whole page. Throws std::runtime_error when `source` is not an object or
// a member is not an object.
std::string build_log_viewer_html(const nlohmann::json& source);

// The largest source a page is built from: a week of entries is far below
// it, and a larger page is no use in a browser.
inline constexpr std::uintmax_t kMaxLogSourceBytes = std::uintmax_t{64} << 20;

// Reads `source_json` (a regular file of at most kMaxLogSourceBytes, opened
// without waiting), builds the page and writes it to `html_file` (the page is
// complete in memory before the file is touched; a page file that is not a
// regular file is refused). On failure returns false with the error text in
// `error`; the previous page file is left as it was unless the write itself
// failed.
bool set_log_viewer_html(const std::filesystem::path& source_json, const std::filesystem::path& html_file,
                         std::string* error = nullptr);

}  // namespace ui_tables
