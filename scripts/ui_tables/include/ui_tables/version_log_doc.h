#pragma once
// The version window's document: the release date and change lines of every
// version of the manifest for this build flavour (CPU or GPU), newest-listed
// first, as Markdown. The window renders it with raw HTML switched off, so
// manifest texts cannot inject markup.
#include <string>

#include <nlohmann/json.hpp>

namespace ui_tables {

// The document for a manifest answered with status 200. `manifest` must keep
// the manifest's member order (ordered_json). Throws std::runtime_error (or
// a JSON error) when VERSION_LIST, a build entry of this flavour, or a field
// it needs is missing or of the wrong type.
std::string version_log_markdown(const nlohmann::ordered_json& manifest, bool cpu_only);

// The document for an answer whose status is not 200.
inline const char* version_log_status_error() { return "### requests ERROR"; }

// Manifest address: root + "/" + app name + "/" + folder + "/" + file.
std::string version_manifest_url(const std::string& root_url, const std::string& app_name,
                                 const std::string& version_ctrl_dir_name, const std::string& version_json_name);

// What the user is told when the version log cannot be fetched or read.
struct UserMessage {
    std::string title;
    std::string text;
};
UserMessage version_log_failed_message(const std::string& now_language);
// ... and when the installation holds no manifest address to fetch it from.
UserMessage version_log_no_address_message(const std::string& now_language);

}  // namespace ui_tables
