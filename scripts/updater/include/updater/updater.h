#pragma once
// The update client: reads the version manifest, lists the chain of patch
// archives from the running version to the newest one of this build flavour,
// downloads and unpacks them into patch folders and prepares them for the
// separate updater program. A new updater program shipped in a patch is put
// in place only when the manifest gives its SHA-256 and the file matches.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "updater/cloud_settings.h"
#include "updater/user_upload_download.h"

class Loading_Window_Signal;

namespace updater {

using VersionTriple = std::array<std::int64_t, 3>;

// The patches that lead from the running version to "LATEST_VER_ID" in one
// build flavour ("CPU" or "GPU"), read from a manifest document.
struct PatchChain {
    bool ok = true;  // false: a published entry without a patch name
    std::vector<std::string> patch_names;
    std::vector<std::int64_t> ids;
    std::map<std::int64_t, std::string> updater_sha256;
};
// Walks "VERSION_LIST" by id after the running version's; `log` receives the
// walk's lines. A missing or mistyped member throws.
PatchChain list_patch_chain(const nlohmann::ordered_json& manifest, const std::string& VERSION,
                            const std::string& MODE, const std::function<void(const std::string&)>& log);

class Updater {
public:
    explicit Updater(Loading_Window_Signal* loading_window = nullptr);
    explicit Updater(CloudSettings settings, Loading_Window_Signal* loading_window = nullptr);

    // ---- update check
    bool check_new_update();
    bool check_update_by_patch_available() const;
    bool check_valid_version() const;
    // Exactly three "."-separated decimal integers; std::invalid_argument otherwise.
    static VersionTriple version_to_int_tuple(const std::string& ver);
    // a >= b, on the first three parts.
    static bool compare_version(const std::string& a_ver, const std::string& b_ver);
    // Deletes the patch folders an earlier update left in the working folder.
    void remove_exists_patch_dir() const;
    // Deletes the archives of these names and their partial downloads (".part")
    // from the working folder, and the unpacking's temporary folder.
    void remove_patch_leftovers(const std::vector<std::string>& archive_names) const;

    // ---- patches
    bool download_patch_and_update_Updater();
    // Unpacks `src_file` into `dst_dir` (names relative to the working folder).
    void my_unzip(const std::string& src_file, const std::string& dst_dir) const;

    // ---- fields
    dmlog::Logger& logger;
    Loading_Window_Signal* const loading_window;
    std::shared_ptr<User_upload_download> user_upload_download;
    const std::string render_get_GCP_version_url;
    const std::string root_url;
    const std::string version_ctrl_dir_name = "version_ctrl";
    const std::string version_json_name = "version.json";
    const std::string unzip_dir_name = "app_patch";
    bool need_to_update = false;
    std::vector<std::string> patch_name_list;
    std::vector<std::int64_t> VERSION_ID_list;
    std::optional<nlohmann::ordered_json> version_dict;
    // SHA-256 (hex) of the updater program that the patch of a version id
    // ships, from its manifest entry ("updater_sha256").
    std::map<std::int64_t, std::string> updater_sha256_by_id;
    // Why the last download_patch_and_update_Updater failed, when a limit
    // of the update ended it (a text for the user); empty otherwise.
    std::string failure_reason;

private:
    std::filesystem::path local(const std::string& rel) const;
    void prepare_patch_dirs();

    CloudSettings settings_;
};

}  // namespace updater
