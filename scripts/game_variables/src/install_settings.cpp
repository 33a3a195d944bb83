#include "game_variables/install_settings.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/regular_file.h"

InstallSettings read_install_settings(const std::filesystem::path& file) {
    InstallSettings s;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return s;
    std::string text;
    try {
        text = regular_file::read(file);
    } catch (const regular_file::Refused& e) {
        throw std::runtime_error("cannot open installation settings: " + std::string(e.what()));
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        // The parser's message may quote the text around the error: never pass it on.
        throw std::runtime_error("installation settings '" + file.string() + "' is not valid JSON");
    }
    if (!j.is_object()) throw std::runtime_error("installation settings '" + file.string() + "' is not a JSON object");
    auto take = [&](const char* key, std::string& field) {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return;
        if (!it->is_string())
            throw std::runtime_error("installation settings '" + file.string() + "': '" + key + "' is not a string");
        field = it->get<std::string>();
    };
    take("telegram_bot_token", s.telegram_bot_token);
    take("telegram_api_base", s.telegram_api_base);
    if (s.telegram_api_base.empty()) s.telegram_api_base = "https://api.telegram.org";
    take("cloud_credential_file", s.cloud_credential_file);
    take("manifest_base_url", s.manifest_base_url);
    take("storage_base_url", s.storage_base_url);
    take("version_proxy_url", s.version_proxy_url);
    take("product_page_url", s.product_page_url);
    if (auto it = j.find("inference_threads"); it != j.end() && !it->is_null()) {
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 64)
            throw std::runtime_error("installation settings '" + file.string() +
                                     "': 'inference_threads' is not a whole number from 0 to 64");
        s.inference_threads = it->get<int>();
    }
    return s;
}
