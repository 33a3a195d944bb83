#pragma once
// The log-viewer folder of one instance: `source.json` (time stamp ->
// {"text", "img"}) with the entries' JPEG images beside it.
//
// - save_to_log_viewer adds one entry (with an optional Telegram copy first).
// - prune drops entries and images older than seven days at a run start.
// - dump_source_json is the one writer of the file's text.
// The file is always replaced atomically (temporary file + rename).
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "game_ctrl/run_report/report_time.h"

namespace run_report {

class Telegram_Notifier;

// How the log viewer reaches Telegram (the controller's senders).
struct Log_Viewer_Telegram {
    std::function<void(const std::string& token, const nlohmann::json& chat_id,
                       const std::string& text)>
        send_msg;
    std::function<void(const std::string& token, const nlohmann::json& chat_id, const cv::Mat& img,
                       const std::string& caption)>
        send_photo;
    std::function<std::string()> default_token;       // the installation's bot token
    std::function<nlohmann::json()> default_chat_id;  // the controller's telegram_id
};

// The hooks above wired to a notifier.
Log_Viewer_Telegram telegram_hooks_for(Telegram_Notifier& notifier);

// Arguments of one entry (use designated initializers).
struct Log_Entry {
    std::optional<cv::Mat> img = {};            // kept with the entry, sent as the photo
    std::string my_str = {};                    // the entry's text and Telegram text/caption
    std::optional<std::string> token = {};      // none: the default token
    std::optional<nlohmann::json> chat_id = {}; // none: the controller's chat id
    bool telegram_notify = false;
};

class Log_Viewer {
public:
    static constexpr int kImageJpegQuality = 75;
    static constexpr std::int64_t kKeepSeconds = 604800;  // seven days
    static constexpr const char* kKeptSuffix = ".broken-";  // damaged source.json kept aside

    Log_Viewer(std::filesystem::path folder, Log_Viewer_Telegram telegram,
               Wall_Clock now = system_wall_clock(), std::string source_json_name = "source.json",
               std::string html_name = "log_view.html");

    // Adds one entry; one made in a second that already has an entry takes the
    // next free second. The Telegram copy (when asked) comes first and is not
    // guarded: a failure before its request reaches the caller and no entry
    // is written. File failures are logged, never raised.
    void save_to_log_viewer(const Log_Entry& entry);

    // Removes images and entries older than seven days before
    // `start_game_time`, deletes stray files of the folder, and rewrites
    // `source.json` (also when nothing changed). Damaged content is dropped
    // and logged; it never raises for a missing or broken file.
    void prune(std::chrono::system_clock::time_point start_game_time);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path source_json_path() const { return folder_ / source_json_name_; }

    // The text of `source.json`: 2-space indentation, members in insertion
    // order, non-ASCII characters raw UTF-8, no trailing newline.
    static std::string dump_source_json(const nlohmann::ordered_json& obj);

    // True for a plain file name that stays inside the folder.
    static bool is_bare_file_name(const std::string& name);

private:
    // Reads the entry object. A missing file gives an empty object; a damaged
    // one (not a JSON object, or nested too deeply) is renamed to
    // source.json.broken-<stamp> and an empty object is returned (logged).
    // A file that cannot be read raises.
    nlohmann::ordered_json read_source(const char* who) const;
    std::string keep_aside() const;
    // The time stamp of `t`, or of the first later second not yet in `obj`.
    static std::string free_key(const nlohmann::ordered_json& obj, std::chrono::system_clock::time_point t);
    void write_source(const nlohmann::ordered_json& obj) const;

    std::filesystem::path folder_;
    Log_Viewer_Telegram telegram_;
    Wall_Clock now_;
    std::string source_json_name_;
    std::string html_name_;
};

}  // namespace run_report
