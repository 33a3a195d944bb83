// The cloud-transfer client: construction, media types, uploads of files,
// folders and texts, the patch download and the manifest fetch.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/json_depth.h"
#include "signal/loading_window_signal.h"
#include "updater/patch_files.h"
#include "updater/user_upload_download.h"

namespace fs = std::filesystem;

namespace updater {

namespace {

// The common extension table behind the guess (compared without regard to
// letter case).
const std::map<std::string, std::string>& guess_table() {
    static const std::map<std::string, std::string> t = {
        {"bmp", "image/bmp"},         {"css", "text/css"},          {"csv", "text/csv"},
        {"gif", "image/gif"},         {"gz", "application/gzip"},   {"htm", "text/html"},
        {"html", "text/html"},        {"ico", "image/vnd.microsoft.icon"},
        {"jpe", "image/jpeg"},        {"jpeg", "image/jpeg"},       {"jpg", "image/jpeg"},
        {"js", "text/javascript"},    {"json", "application/json"}, {"mp4", "video/mp4"},
        {"pdf", "application/pdf"},   {"png", "image/png"},         {"svg", "image/svg+xml"},
        {"tar", "application/x-tar"}, {"tif", "image/tiff"},        {"tiff", "image/tiff"},
        {"txt", "text/plain"},        {"webp", "image/webp"},       {"xml", "text/xml"},
        {"zip", "application/zip"},
    };
    return t;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Seconds or a rate as a short text: "152", "2.5".
std::string seconds_text(double v) {
    std::ostringstream ss;
    ss << std::setprecision(v < 1e6 ? 6 : 12) << v;
    return ss.str();
}

std::string read_binary(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + p.string());
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + p.string());
    return ss.str();
}

}  // namespace

User_upload_download::User_upload_download(Loading_Window_Signal* loading_window_arg)
    : User_upload_download(cloud_settings_from_state(), loading_window_arg) {}

User_upload_download::User_upload_download(CloudSettings settings, Loading_Window_Signal* loading_window_arg)
    : logger(dmlog::get_logger("User_up_down")),
      bucket_name(settings.bucket_name),
      loading_window(loading_window_arg),
      settings_(std::move(settings)),
      http_(settings_.ca_file) {
    if (!settings_.IS_CHINA && !settings_.credential_file.empty()) {
        StorageClient::Options o;
        o.storage_api_url = settings_.storage_api_url;
        o.ca_file = settings_.ca_file;
        o.connect_timeout_s = settings_.connect_timeout_s;
        o.read_timeout_s = settings_.read_timeout_s;
        o.total_timeout_s = settings_.upload_total_timeout_s;
        o.now = settings_.now;
        storage_client = std::make_unique<StorageClient>(read_service_account_key(settings_.credential_file), o);
    }
}

fs::path User_upload_download::local(const std::string& rel) const {
    const fs::path p(rel);
    return p.is_absolute() ? p : settings_.work_dir / p;
}

const StorageClient& User_upload_download::client() const {
    if (!storage_client) {
        throw std::runtime_error(settings_.IS_CHINA ? "no object-store client in this build"
                                                    : "the cloud credential is not installed");
    }
    return *storage_client;
}

void User_upload_download::pause(double s) const {
    if (settings_.sleep) {
        settings_.sleep(s);
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(s));
    }
}

std::optional<std::string> User_upload_download::gen_content_type(const std::string& file_name) {
    const auto dot = file_name.rfind('.');
    const std::string ext = dot == std::string::npos ? file_name : file_name.substr(dot + 1);
    static const std::map<std::string, std::string> exact = {
        {"csv", "text/csv"},
        {"png", "image/png"},
        {"PNG", "image/png"},
        {"jpg", "image/jpeg"},
        {"JPG", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"JPEG", "image/jpeg"},
        {"txt", "text/plain"},
        {"log", "text/plain"},
        {"json", "application/json"},
        {"patch", "application/octet-stream"},
        {"pt", "application/octet-stream"},
        {"onnx", "application/octet-stream"},
        {"engine", "application/octet-stream"},
        {"gz", "application/x-gzip"},
        {"zip", "application/zip"},
    };
    if (auto it = exact.find(ext); it != exact.end()) return it->second;
    // The standard guess looks at the last extension of the file's own name.
    const std::string base = fs::path(file_name).filename().string();
    const auto bdot = base.rfind('.');
    if (bdot == std::string::npos || bdot == 0) return std::nullopt;
    if (auto it = guess_table().find(lower(base.substr(bdot + 1))); it != guess_table().end()) return it->second;
    return std::nullopt;
}

void User_upload_download::upload_to_bucket(const std::string& file_path, const std::string& blob_name,
                                            const CancellationPoint& cancellation_point) const {
    const StorageClient& c = client();
    const fs::path root = local(file_path);
    if (fs::is_directory(root)) {
        // Path texts as the walk yields them: the folder argument in its
        // normal form, then the path below it.
        const fs::path shown_root = fs::path(file_path).lexically_normal();
        std::string shown = shown_root.string();
        while (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_regular_file() && !it->is_symlink() &&
                it->path().filename().string().find('.') != std::string::npos) {
                files.push_back(it->path());
            }
        }
        bool first = true;
        for (const auto& f : files) {
            if (!first && cancellation_point) cancellation_point();
            first = false;
            if (blob_name.empty()) throw std::invalid_argument("empty object name for a folder upload");
            const std::string path_text = shown + "/" + fs::relative(f, root).generic_string();
            std::string upload_path = path_text;
            std::replace(upload_path.begin(), upload_path.end(), '\\', '/');
            const std::string name = blob_name + (blob_name.back() == '/' ? "" : "/") + upload_path;
            c.upload(bucket_name, name, read_binary(f), gen_content_type(path_text));
        }
        return;
    }
    c.upload(bucket_name, blob_name, read_binary(root), gen_content_type(file_path));
}

void User_upload_download::upload_string_to_bucket(const std::string& my_str, const std::string& blob_name) const {
    client().upload(bucket_name, blob_name, my_str, std::string("text/plain; charset=utf-8"));
}

double User_upload_download::download_time_bound(std::int64_t declared_bytes) const {
    const double ceiling = settings_.download_max_time_s;
    if (declared_bytes < 0 || settings_.download_min_rate_bytes_per_s <= 0) return ceiling;
    return std::min(ceiling, static_cast<double>(declared_bytes) / settings_.download_min_rate_bytes_per_s +
                                 settings_.download_time_allowance_s);
}

void User_upload_download::download_file(const std::string& link, const std::string& dst) const {
    if (const auto slash = dst.rfind('/'); slash != std::string::npos) {
        fs::create_directories(local(dst.substr(0, slash + 1)));
    }
    const auto us = dst.rfind('_');
    const std::string shown = us == std::string::npos ? dst : dst.substr(us + 1);
    const fs::path target = local(dst);
    // The body goes to a temporary file beside the target, which takes the
    // target's place only once it is complete: a failed download leaves no
    // partial file and keeps what was there.
    fs::path part = target;
    part += ".part";
    dmnet::Request_Options o;
    o.connect_timeout_s = settings_.connect_timeout_s;
    o.read_timeout_s = settings_.read_timeout_s;
    o.low_speed_bytes_per_s = settings_.low_speed_bytes_per_s;
    o.low_speed_time_s = settings_.low_speed_time_s;
    // The ceiling holds whatever the server declares; the bound of the
    // declared size is checked as the body arrives.
    o.total_timeout_s = download_time_bound(-1);
    for (int n = 1;; ++n) {
        try {
            if (fs::exists(fs::symlink_status(part))) fs::remove(part);
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            if (!out) throw std::runtime_error("cannot create " + dst);
            logger.info("Downloading " + dst + " (attempt " + std::to_string(n) + "/3)");
            const std::uint64_t budget =
                disk_budget(target.parent_path(), settings_.download_max_bytes, settings_.disk_reserve_bytes);
            const auto too_big = [&] {
                return std::runtime_error("the download of " + dst + " is larger than the " + std::to_string(budget) +
                                          " bytes allowed for it");
            };
            const auto started = std::chrono::steady_clock::now();
            const auto elapsed = [&] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            };
            bool size_known = false;
            double bound_s = download_time_bound(-1);
            const auto too_slow = [&](std::int64_t declared) {
                std::string why = "the download of " + dst + " did not finish within the " + seconds_text(bound_s) +
                                  " s allowed for it";
                if (declared >= 0 && bound_s < settings_.download_max_time_s) {
                    why += " (" + std::to_string(declared) + " bytes at " +
                           seconds_text(settings_.download_min_rate_bytes_per_s) + " bytes/s, plus " +
                           seconds_text(settings_.download_time_allowance_s) + " s)";
                }
                return Update_Limit_Error(why);
            };
            // Chunks of 4096 bytes, whatever sizes the connection delivers.
            std::string pending;
            std::int64_t total = -1;
            std::uint64_t count = 0;
            std::uint64_t received = 0;
            auto write_bytes = [&](const char* p, size_t len) {
                out.write(p, static_cast<std::streamsize>(len));
                if (!out) throw std::runtime_error("cannot write " + dst);
            };
            auto write_chunk = [&](const char* p, size_t len) {
                count += len;
                write_bytes(p, len);
                if (loading_window && total > 0) {
                    const auto pct = count * 100 / static_cast<std::uint64_t>(total);
                    loading_window->set_loading_window_label("download patch: " + shown + " " +
                                                             std::to_string(pct) + "%");
                }
            };
            try {
                http_.get_streamed(
                    link,
                    [&](const char* data, size_t len, std::int64_t content_length) {
                        total = content_length;
                        if (total > 0 && static_cast<std::uint64_t>(total) > budget) throw too_big();
                        if (!size_known) {
                            size_known = true;
                            bound_s = download_time_bound(total);
                            logger.info(dst + ": " + (total < 0 ? std::string("size not declared") :
                                                                  std::to_string(total) + " bytes") +
                                        ", allowed " + seconds_text(bound_s) + " s");
                        }
                        if (elapsed() > bound_s) throw too_slow(total);
                        received += len;
                        if (received > budget) throw too_big();
                        if (total < 0) {
                            write_bytes(data, len);  // no Content-Length: no progress
                            return;
                        }
                        pending.append(data, len);
                        size_t off = 0;
                        while (pending.size() - off >= 4096) {
                            write_chunk(pending.data() + off, 4096);
                            off += 4096;
                        }
                        pending.erase(0, off);
                    },
                    o);
                if (!pending.empty()) write_chunk(pending.data(), pending.size());
                out.close();
                if (!out) throw std::runtime_error("cannot write " + dst);
                fs::rename(part, target);
            } catch (...) {
                out.close();
                std::error_code ec;
                fs::remove(part, ec);
                // The ceiling ends the transfer inside the client: report it
                // as the bound it is.
                try {
                    throw;
                } catch (const dmnet::Http_Error& e) {
                    if (e.kind() == dmnet::Http_Error::Kind::timeout && elapsed() >= bound_s) throw too_slow(total);
                    throw;
                }
            }
            return;
        } catch (const Update_Limit_Error&) {
            throw;  // as slow again: not repeated
        } catch (const std::exception& e) {
            if (n >= 3) throw;
            logger.warning("download_file attempt " + std::to_string(n) + "/3 failed: " + e.what());
            pause(3.0);
        }
    }
}

std::optional<nlohmann::ordered_json> User_upload_download::get_dict_from_json(const std::string& link) const {
    dmnet::Request_Options o = dmnet::Request_Options::with_timeout(30.0);
    o.raise_for_status = false;
    o.total_timeout_s = settings_.manifest_total_timeout_s;
    o.low_speed_bytes_per_s = settings_.low_speed_bytes_per_s;
    o.low_speed_time_s = settings_.low_speed_time_s;
    o.max_body_bytes = settings_.manifest_max_bytes;
    for (int n = 1; n <= 3; ++n) {
        try {
            const auto r = http_.get(link, o);
            if (r.status >= 400 && r.status <= 599) {
                throw dmnet::Http_Error(dmnet::Http_Error::Kind::status, r.status,
                                        std::to_string(r.status) + (r.status >= 500 ? " Server Error" : " Client Error") +
                                            " for url: " + link);
            }
            if (r.status != 200) return std::nullopt;
            // Parsed values are copied and compared by recursive code: a
            // document nested past any manifest's depth is refused unparsed.
            if (json_depth::exceeds(r.body)) throw std::runtime_error("the document is nested too deeply");
            try {
                return nlohmann::ordered_json::parse(r.body);
            } catch (const nlohmann::json::exception& e) {
                throw std::runtime_error(std::string("the document is not valid JSON: ") + e.what());
            }
        } catch (const std::exception& e) {
            if (n < 3) {
                logger.warning("get_dict_from_json attempt " + std::to_string(n) + "/3 failed: " + e.what());
                pause(3.0);
            } else {
                logger.exception(e.what());
            }
        }
    }
    return std::nullopt;
}

}  // namespace updater
