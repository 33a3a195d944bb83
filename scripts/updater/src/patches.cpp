// The update client's patch steps: download, unpacking, and preparing the
// patch folders for the updater program.
#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#include "updater/patch_files.h"
#include "updater/storage_client.h"
#include "updater/updater.h"

namespace fs = std::filesystem;

namespace updater {

namespace {

const char* const kTempDir = "zip_temp/";
const char* const kUpdaterProgram = "Updater.exe";

struct Unz_Closer {
    void operator()(void* z) const { unzClose(static_cast<unzFile>(z)); }
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool exists_no_follow(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

void Updater::my_unzip(const std::string& src_file, const std::string& dst_dir) const {
    const fs::path temp = local(kTempDir);
    // Both folders are written below: never through a link.
    for (const auto& p : {temp.parent_path(), local(dst_dir).parent_path()}) {
        if (fs::is_symlink(p)) throw std::runtime_error("'" + p.filename().string() + "' is a link, not a folder");
    }
    std::unique_ptr<void, Unz_Closer> zip(unzOpen64(local(src_file).string().c_str()));
    if (!zip) throw std::runtime_error("'" + src_file + "' is not a readable zip archive");
    unzFile uf = static_cast<unzFile>(zip.get());
    // What the archive unpacks to is weighed before anything is written: an
    // archive past the budget leaves no trace.
    const std::uint64_t budget =
        disk_budget(settings_.work_dir, settings_.unpacked_max_bytes, settings_.disk_reserve_bytes);
    const auto too_big = [&] {
        return std::runtime_error("'" + src_file + "' unpacks to more than the " + std::to_string(budget) +
                                  " bytes allowed for it");
    };
    // So is the number of members: an archive of a few megabytes can hold
    // hundreds of thousands of empty files.
    const std::uint64_t max_members = settings_.unpacked_max_members;
    const auto too_many = [&] {
        return Update_Limit_Error("'" + src_file + "' holds more than the " + std::to_string(max_members) +
                                  " files and folders allowed in a patch archive");
    };
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(uf, &global) == UNZ_OK && global.number_entry > max_members) throw too_many();
    std::uint64_t declared = 0;
    std::uint64_t members = 0;
    int rc = unzGoToFirstFile(uf);
    while (rc == UNZ_OK) {
        if (++members > max_members) throw too_many();
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw std::runtime_error("cannot read a member of '" + src_file + "'");
        if (info.uncompressed_size > budget - declared) throw too_big();
        declared += info.uncompressed_size;
        rc = unzGoToNextFile(uf);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) throw std::runtime_error("'" + src_file + "' is not a readable zip archive");
    std::uint64_t written = 0;
    rc = unzGoToFirstFile(uf);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        char raw_name[4096];
        if (unzGetCurrentFileInfo64(uf, &info, raw_name, sizeof raw_name, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw std::runtime_error("cannot read a member of '" + src_file + "'");
        if (info.size_filename >= sizeof raw_name) throw std::runtime_error("member name too long in '" + src_file + "'");
        const std::string stored(raw_name, info.size_filename);
        const std::string name = member_name_as_big5(stored, (info.flag & 0x800) != 0);
        if (!is_safe_member_name(name))
            throw std::runtime_error("refused member name in '" + src_file + "': it leaves its folder");
        const unsigned host = static_cast<unsigned>(info.version >> 8);
        const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
        if (host == 3 && (mode & S_IFMT) == S_IFLNK)
            throw std::runtime_error("refused member in '" + src_file + "': links are not unpacked");
        const bool is_dir = name.back() == '/';
        const fs::path rel = member_relative_path(name);

        // Extract into the temporary folder.
        const fs::path extracted = temp / rel;
        if (is_dir) {
            fs::create_directories(extracted);
        } else {
            fs::create_directories(extracted.parent_path());
            if (exists_no_follow(extracted)) fs::remove_all(extracted);
            if (unzOpenCurrentFile(uf) != UNZ_OK) throw std::runtime_error("cannot open a member of '" + src_file + "'");
            std::ofstream out(extracted, std::ios::binary | std::ios::trunc);
            if (!out) {
                unzCloseCurrentFile(uf);
                throw std::runtime_error("cannot write " + extracted.string());
            }
            std::vector<char> buf(65536);
            int n = 0;
            while ((n = unzReadCurrentFile(uf, buf.data(), static_cast<unsigned>(buf.size()))) > 0) {
                written += static_cast<std::uint64_t>(n);
                if (written > declared) {
                    // More than the archive declared: a damaged or forged size.
                    unzCloseCurrentFile(uf);
                    out.close();
                    std::error_code ec;
                    fs::remove(extracted, ec);
                    throw too_big();
                }
                out.write(buf.data(), n);
            }
            const int closed = unzCloseCurrentFile(uf);
            out.close();
            if (n < 0 || closed != UNZ_OK || !out) throw std::runtime_error("cannot unpack a member of '" + src_file + "'");
        }

        // Into the patch folder, under the final name.
        const fs::path dst = local(dst_dir);
        if (!fs::exists(dst)) {
            fs::create_directory(dst);
            logger.info("create " + dst_dir);
        }
        const fs::path target = dst / rel;
        if (exists_no_follow(target)) throw std::runtime_error("'" + name + "' already exists in " + dst_dir);
        if (!fs::is_directory(target.parent_path()) || fs::is_symlink(target.parent_path()))
            throw std::runtime_error("the folder of '" + name + "' is missing in " + dst_dir);
        fs::rename(extracted, target);
        rc = unzGoToNextFile(uf);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) throw std::runtime_error("'" + src_file + "' is not a readable zip archive");
    zip.reset();
    logger.info(std::string("remove ") + kTempDir);
    fs::remove_all(temp);
}

void Updater::remove_patch_leftovers(const std::vector<std::string>& archive_names) const {
    // Names that the manifest gives are checked before they become paths:
    // only plain names of zip archives are touched.
    std::vector<fs::path> paths;
    for (const std::string& name : archive_names) {
        if (!patch_name_refusal(name).empty()) continue;
        paths.push_back(local(name));
        paths.push_back(local(name + ".part"));
    }
    for (const fs::path& p : paths) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(p, ec))) continue;
        if (fs::remove(p, ec)) logger.info("remove " + p.filename().string());
    }
    const fs::path temp = local(kTempDir).parent_path();
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(temp, ec))) {
        fs::remove_all(temp, ec);
        logger.info(std::string("remove ") + kTempDir);
    }
}

bool Updater::download_patch_and_update_Updater() {
    failure_reason.clear();
    // However the update ends, its archives, partial downloads and the
    // unpacking's temporary folder go: a failed patch of some hundred
    // megabytes is not left behind.
    struct Leftovers {
        const Updater& u;
        ~Leftovers() {
            try {
                u.remove_patch_leftovers(u.patch_name_list);
            } catch (...) {
            }
        }
    } leftovers{*this};
    try {
        // The names come from the manifest and become files of the working
        // folder: every one is checked before anything is fetched.
        for (const std::string& name : patch_name_list) {
            if (const std::string why = patch_name_refusal(name); !why.empty()) {
                std::string shown = name;  // no control characters into the log
                for (char& c : shown) {
                    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
                }
                throw std::runtime_error("refused patch name '" + shown + "': " + why);
            }
        }
        for (size_t i = 0; i < patch_name_list.size(); ++i) {
            const std::string& name = patch_name_list[i];
            const std::int64_t id = VERSION_ID_list.at(i);
            logger.info("download patch : " + name);
            user_upload_download->download_file(
                root_url + "/" + settings_.APP_NAME + "/" + version_ctrl_dir_name + "/" + url_encode(name), name);
            logger.info("unzip patch : " + name + ", please wait");
            my_unzip(name, unzip_dir_name + "_" + std::to_string(id) + "/");
            logger.info("unzip patch : " + name + " DONE");
            fs::remove(local(name));
        }
    } catch (const Update_Limit_Error& e) {
        failure_reason = e.what();
        logger.exception(e.what());
        return false;
    } catch (const std::exception& e) {
        logger.exception(e.what());
        return false;
    }
    try {
        prepare_patch_dirs();
    } catch (const std::exception& e) {
        logger.exception(e.what());
        return false;
    }
    return true;
}

void Updater::prepare_patch_dirs() {
    // Patch folders sit in the working folder itself; nothing below it is
    // searched.
    const std::string prefix = unzip_dir_name + "_";
    std::vector<std::int64_t> app_patch_order_list;
    for (const auto& e : fs::directory_iterator(settings_.work_dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || !e.is_directory() || e.is_symlink()) continue;
        const std::string last = name.substr(name.rfind('_') + 1);
        std::int64_t id = 0;
        const auto [ptr, ec] = std::from_chars(last.data(), last.data() + last.size(), id);
        if (last.empty() || ec != std::errc() || ptr != last.data() + last.size())
            throw std::runtime_error("patch folder '" + name + "' does not end in a version id");
        app_patch_order_list.push_back(id);
    }
    std::sort(app_patch_order_list.begin(), app_patch_order_list.end());
    for (const std::int64_t id : app_patch_order_list) {
        const std::string folder = unzip_dir_name + "_" + std::to_string(id);
        logger.info("found patch dir : " + folder);
        const fs::path diff_file = local(folder + "/upgrade_diff.json");
        std::ifstream in(diff_file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + folder + "/upgrade_diff.json");
        std::stringstream ss;
        ss << in.rdbuf();
        in.close();
        nlohmann::ordered_json diff;
        try {
            diff = nlohmann::ordered_json::parse(ss.str());
        } catch (const nlohmann::json::exception& e) {
            throw std::runtime_error(folder + "/upgrade_diff.json is not valid JSON: " + e.what());
        }
        if (!diff.is_object() || !diff.contains("cp") || !diff["cp"].is_array())
            throw std::runtime_error(folder + "/upgrade_diff.json has no 'cp' list");
        auto& cp = diff["cp"];
        auto it = std::find(cp.begin(), cp.end(), nlohmann::ordered_json(kUpdaterProgram));
        if (it == cp.end()) continue;

        // The updater program is started unattended at exit: only a copy
        // whose checksum the manifest gives, and that matches it, replaces
        // the installed one.
        const fs::path shipped = local(folder + "/" + kUpdaterProgram);
        const auto expected = updater_sha256_by_id.find(id);
        if (expected == updater_sha256_by_id.end() || expected->second.empty())
            throw std::runtime_error("the manifest gives no SHA-256 for the updater program of " + folder +
                                     ": the installed updater is kept");
        if (!fs::is_regular_file(fs::symlink_status(shipped)))
            throw std::runtime_error(folder + " lists " + kUpdaterProgram + " but does not hold it");
        if (sha256_file_hex(shipped) != lower(expected->second))
            throw std::runtime_error("the updater program of " + folder +
                                     " does not match the manifest's SHA-256: the installed updater is kept");
        fs::rename(shipped, local(kUpdaterProgram));
        cp.erase(it);
        std::ofstream out(diff_file, std::ios::binary | std::ios::trunc);
        const std::string text = dump_upgrade_diff(diff);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) throw std::runtime_error("cannot write " + folder + "/upgrade_diff.json");
    }
}

}  // namespace updater
