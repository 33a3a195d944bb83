#pragma once
// Settings supplied at installation (credentials and service addresses).
// They live in data/install_settings.json, never in the user settings, and
// are never logged or shown.
#include <filesystem>
#include <string>

struct InstallSettings {
    std::string telegram_bot_token;
    std::string telegram_api_base = "https://api.telegram.org";
    std::string cloud_credential_file;
    std::string manifest_base_url;
    std::string storage_base_url;
    std::string version_proxy_url;
    std::string product_page_url;
    // Threads of the detection model; 0 picks the physical cores, at most 4.
    int inference_threads = 0;
};

// Missing file: every field empty (telegram_api_base keeps its default).
// A file that is not a JSON object of strings (and an integer
// "inference_threads" from 0 to 64): std::runtime_error naming the file and
// the key, never quoting a value.
InstallSettings read_install_settings(const std::filesystem::path& file);
