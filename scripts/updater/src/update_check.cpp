// The update client: construction, the manifest check and the version rules.
#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "updater/updater.h"

namespace fs = std::filesystem;

namespace updater {

namespace {

std::int64_t strict_int(const std::string& part, const std::string& whole) {
    std::int64_t v = 0;
    const char* b = part.data();
    const char* e = b + part.size();
    bool digits = !part.empty();
    for (char c : part) digits = digits && c >= '0' && c <= '9';
    if (!digits) throw std::invalid_argument("invalid version text '" + whole + "'");
    auto [ptr, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || ptr != e) throw std::invalid_argument("invalid version text '" + whole + "'");
    return v;
}

std::vector<std::string> split_dots(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const auto dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

const nlohmann::ordered_json& member(const nlohmann::ordered_json& j, const std::string& key) {
    if (!j.is_object()) throw std::runtime_error("version manifest: an object was expected where '" + key + "' is read");
    auto it = j.find(key);
    if (it == j.end()) throw std::out_of_range("version manifest: no '" + key + "'");
    return *it;
}

std::string string_member(const nlohmann::ordered_json& j, const std::string& key) {
    const auto& v = member(j, key);
    if (!v.is_string()) throw std::runtime_error("version manifest: '" + key + "' is not a string");
    return v.get<std::string>();
}

std::int64_t int_member(const nlohmann::ordered_json& j, const std::string& key) {
    const auto& v = member(j, key);
    if (!v.is_number_integer()) throw std::runtime_error("version manifest: '" + key + "' is not an integer");
    return v.get<std::int64_t>();
}

bool bool_member(const nlohmann::ordered_json& j, const std::string& key) {
    const auto& v = member(j, key);
    if (!v.is_boolean()) throw std::runtime_error("version manifest: '" + key + "' is not a boolean");
    return v.get<bool>();
}

// Every patch name the manifest's version list gives, in either flavour;
// entries of another shape are passed over.
std::vector<std::string> manifest_patch_names(const nlohmann::ordered_json& doc) {
    std::vector<std::string> names;
    if (!doc.is_object()) return names;
    const auto list = doc.find("VERSION_LIST");
    if (list == doc.end() || !list->is_object()) return names;
    for (auto it = list->begin(); it != list->end(); ++it) {
        const nlohmann::ordered_json& entry = it.value();
        if (!entry.is_object()) continue;
        for (const char* mode : {"CPU", "GPU"}) {
            const auto m = entry.find(mode);
            if (m == entry.end() || !m->is_object()) continue;
            const auto n = m->find("patch_name");
            if (n != m->end() && n->is_string() && !n->get<std::string>().empty()) names.push_back(n->get<std::string>());
        }
    }
    return names;
}

}  // namespace

PatchChain list_patch_chain(const nlohmann::ordered_json& doc, const std::string& VERSION, const std::string& MODE,
                            const std::function<void(const std::string&)>& log) {
    PatchChain chain;
    const auto& list = member(doc, "VERSION_LIST");
    const std::int64_t NOW_VERSION_ID = int_member(member(list, VERSION), "VERSION_ID");
    const std::int64_t LATEST_VERSION_ID = int_member(doc, "LATEST_VER_ID");
    if (!list.is_object()) throw std::runtime_error("version manifest: 'VERSION_LIST' is not an object");
    // The walk visits every id after the running one up to the newest; ids
    // that no member carries are passed over, so only the ids present are
    // visited (a huge "LATEST_VER_ID" costs nothing).
    std::vector<std::int64_t> ids;
    if (LATEST_VERSION_ID > NOW_VERSION_ID) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            const auto id = int_member(it.value(), "VERSION_ID");
            if (id > NOW_VERSION_ID && id <= LATEST_VERSION_ID) ids.push_back(id);
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const std::int64_t i : ids) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (int_member(it.value(), "VERSION_ID") != i) continue;
            const auto& entry = member(it.value(), MODE);
            if (bool_member(entry, "exist")) {
                const std::string patch_name = string_member(entry, "patch_name");
                if (patch_name.empty()) {
                    log("ERROR! patch_name is empty");
                    chain.ok = false;
                    return chain;
                }
                chain.patch_names.push_back(patch_name);
                chain.ids.push_back(i);
                if (auto s = entry.find("updater_sha256"); s != entry.end() && s->is_string())
                    chain.updater_sha256[i] = s->get<std::string>();
            } else {
                log("Version : " + it.key() + ", Mode : " + MODE + ", does not exist. Skip this version");
            }
        }
    }
    return chain;
}

Updater::Updater(Loading_Window_Signal* loading_window_arg) : Updater(cloud_settings_from_state(), loading_window_arg) {}

Updater::Updater(CloudSettings settings, Loading_Window_Signal* loading_window_arg)
    : logger(dmlog::get_logger("Updater")),
      loading_window(loading_window_arg),
      user_upload_download(std::make_shared<User_upload_download>(settings, loading_window_arg)),
      render_get_GCP_version_url(settings.version_proxy_url),
      root_url(settings.root_url),
      settings_(std::move(settings)) {}

fs::path Updater::local(const std::string& rel) const {
    const fs::path p(rel);
    return p.is_absolute() ? p : settings_.work_dir / p;
}

VersionTriple Updater::version_to_int_tuple(const std::string& ver) {
    const auto parts = split_dots(ver);
    if (parts.size() != 3) throw std::invalid_argument("invalid version text '" + ver + "'");
    return {strict_int(parts[0], ver), strict_int(parts[1], ver), strict_int(parts[2], ver)};
}

bool Updater::compare_version(const std::string& a_ver, const std::string& b_ver) {
    const auto a = split_dots(a_ver);
    const auto b = split_dots(b_ver);
    if (a.size() < 3 || b.size() < 3) throw std::invalid_argument("a version needs three parts");
    for (int i = 0; i < 3; ++i) {
        const auto x = strict_int(a[i], a_ver);
        const auto y = strict_int(b[i], b_ver);
        if (x < y) return false;
        if (x > y) return true;
    }
    return true;
}

bool Updater::check_update_by_patch_available() const {
    if (!version_dict) throw std::logic_error("no version manifest has been read");
    return !(version_to_int_tuple(settings_.VERSION) <
             version_to_int_tuple(string_member(*version_dict, "OLDEST_SUPPORTED_VER")));
}

bool Updater::check_valid_version() const {
    if (!version_dict) throw std::logic_error("no version manifest has been read");
    return !(version_to_int_tuple(settings_.VERSION) < version_to_int_tuple(string_member(*version_dict, "VALID_VERSION")));
}

void Updater::remove_exists_patch_dir() const {
    logger.info("check exists patch dir");
    // Only the working folder itself: the patch folders live there, and
    // nothing below it (the data folder included) is ours to delete.
    const std::string prefix = unzip_dir_name + "_";
    std::vector<fs::path> matches;
    for (const auto& e : fs::directory_iterator(settings_.work_dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && e.is_directory() && !e.is_symlink()) matches.push_back(e.path());
    }
    for (const auto& p : matches) fs::remove_all(p);
}

bool Updater::check_new_update() {
    if (root_url.empty() && render_get_GCP_version_url.empty()) {
        // An installation without the manifest's addresses takes no updates.
        logger.info("version manifest addresses are not installed, skip update");
        return true;
    }
    const std::string A = root_url + "/" + settings_.APP_NAME + "/" + version_ctrl_dir_name + "/" + version_json_name;
    version_dict = user_upload_download->get_dict_from_json(A);
    if (!version_dict) {
        logger.info("Cannot get url : " + A + ", try render proxy");
        const std::string B = render_get_GCP_version_url + "/" + settings_.APP_NAME;
        version_dict = user_upload_download->get_dict_from_json(B);
        if (!version_dict) {
            logger.info("ERROR! Cannot get url : " + B);
            return false;
        }
    }
    const nlohmann::ordered_json& doc = *version_dict;
    // An earlier update that failed or was cut short may have left its
    // archives (or their partial downloads): their names are among the
    // manifest's patch names.
    remove_patch_leftovers(manifest_patch_names(doc));
    const std::string LATEST_VERSION = string_member(doc, "LATEST_VER");
    const std::string MODE = settings_.CPU_ONLY ? "CPU" : "GPU";
    if (LATEST_VERSION.empty()) {
        logger.info("this is first version, skip update");
        return true;
    }
    if (!(version_to_int_tuple(settings_.VERSION) < version_to_int_tuple(LATEST_VERSION))) return true;

    remove_exists_patch_dir();
    logger.info("need to update to newest version, now_ver : " + settings_.VERSION + ",  LATEST_VERSION : " +
                LATEST_VERSION);
    const PatchChain chain =
        list_patch_chain(doc, settings_.VERSION, MODE, [this](const std::string& line) { logger.info(line); });
    patch_name_list.insert(patch_name_list.end(), chain.patch_names.begin(), chain.patch_names.end());
    VERSION_ID_list.insert(VERSION_ID_list.end(), chain.ids.begin(), chain.ids.end());
    for (const auto& [id, sha] : chain.updater_sha256) updater_sha256_by_id[id] = sha;
    if (!chain.ids.empty()) need_to_update = true;
    if (!chain.ok) return false;
    if (!need_to_update) logger.info("In " + MODE + " mode, " + settings_.VERSION + " is the latest version");
    return true;
}

}  // namespace updater
