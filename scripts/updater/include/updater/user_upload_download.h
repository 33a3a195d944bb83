#pragma once
// The cloud-transfer client: uploads of files, folders and texts to the
// program's bucket, the patch download with progress on the loading window,
// the manifest fetch, and the log, image and feedback uploads built on them.
// Every transfer has a connect and a read time-out; uploads also have an
// overall one, so a stalled network ends the call with an error.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "net/http_client.h"
#include "updater/cloud_settings.h"
#include "updater/storage_client.h"

class Loading_Window_Signal;

namespace updater {

// A limit of the update was reached: the download took longer than its
// bound, or an archive holds more than may be unpacked. The text names the
// file and the limit, never an address, so it may be shown to the user.
class Update_Limit_Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called between two files of a folder upload; throws (BreakLoopException)
// to end the upload there.
using CancellationPoint = std::function<void()>;

class User_upload_download {
public:
    // The program's client: settings from the state object and the
    // installation settings.
    explicit User_upload_download(Loading_Window_Signal* loading_window = nullptr);
    // Throws when the installed key document cannot be read. A key that is
    // not installed leaves storage_client empty: uploads then fail.
    explicit User_upload_download(CloudSettings settings, Loading_Window_Signal* loading_window = nullptr);

    // ---- transfers
    // Media type of a file name; nullopt when unknown.
    static std::optional<std::string> gen_content_type(const std::string& file_name);
    // A file, or every file whose name holds a "." below a folder. Errors
    // reach the caller.
    void upload_to_bucket(const std::string& file_path, const std::string& blob_name,
                          const CancellationPoint& cancellation_point = {}) const;
    void upload_string_to_bucket(const std::string& my_str, const std::string& blob_name) const;
    // Three attempts; the third attempt's error reaches the caller. Each
    // attempt is bounded by download_time_bound of the size the server
    // declares; an attempt ended by it is not repeated (Update_Limit_Error).
    void download_file(const std::string& link, const std::string& dst) const;
    // Seconds one download of `declared_bytes` (-1: not declared) may take.
    double download_time_bound(std::int64_t declared_bytes) const;
    // The parsed document, or nullopt.
    std::optional<nlohmann::ordered_json> get_dict_from_json(const std::string& link) const;

    // ---- reports
    // The log uploads send a time-stamped copy of the log, made in the
    // working folder and removed again once the attempt has ended.
    // This instance's log after a failure; true when uploaded and deleted.
    bool upload_error_log() const;
    // The log on the user's request; false at once for a log that is too big.
    bool upload_error_log_by_user() const;
    // A folder of detection-error images (at most 20,480,000 bytes in all).
    bool upload_error_imgs(const std::string& folder_path, const CancellationPoint& cancellation_point = {}) const;
    // Feedback text; errors reach the caller.
    void upload_feedback(const std::string& my_str) const;

    // "%Y%m%d_%H_%M_%S" of `t` in UTC+8.
    static std::string time_stamp(std::chrono::system_clock::time_point t);

    // ---- fields
    dmlog::Logger& logger;
    std::unique_ptr<StorageClient> storage_client;  // empty without a credential
    const std::string bucket_name;
    const std::string error_log_dir_name = "error_log";
    const std::string error_log_by_user_dir_name = "error_log_upload_by_user";
    const std::string feedback_dir_name = "feedback";
    const std::string detect_error_dir_name = "detect_error";
    Loading_Window_Signal* const loading_window;

    const CloudSettings& settings() const { return settings_; }

private:
    std::filesystem::path local(const std::string& rel) const;
    const StorageClient& client() const;
    void pause(double s) const;
    std::string stamp() const;
    bool upload_log(bool by_user) const;

    CloudSettings settings_;
    dmnet::Http_Client http_;
};

}  // namespace updater
