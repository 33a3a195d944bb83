#pragma once
// Variables: the one process-wide state object (my_var()). It holds the
// instance's file locations, the user settings `cfg`, the fixed tables and
// every flag that the threads hand each other.
//
// Threading: flags that cross threads are std::atomic; texts, lists, pairs
// and pictures that cross threads are SharedValue<T> (read and replaced
// whole); `cfg` is reached only through the cfg_* methods, which lock.
// Paths are kept relative to the working folder, as stored; file operations
// resolve them against the object's working folder.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core/mat.hpp>

#include "common/identity.h"
#include "common/logging.h"
#include "game_variables/failure_reason.h"
#include "game_variables/install_settings.h"
#include "game_variables/loading_close_flag.h"
#include "game_variables/shared_value.h"
#include "game_variables/static_tables.h"

using ImagePtr = std::shared_ptr<const cv::Mat>;
using WindowHandle = std::int64_t;

// Where a settings load meets its file. init_cfg gives the settings file
// itself; a caller that checks the load alone (the fuzz harness) gives a
// stand-in held in memory. The load decides when to read, keep aside and
// write; these only do it.
struct SettingsFileSide {
    // The file's bytes; std::nullopt when it cannot be read.
    std::function<std::optional<std::string>()> read;
    // Replaces the file with `bytes`.
    std::function<void(const std::string& bytes)> write;
    // Moves the file aside and returns the name it is kept under; "" when
    // there is no file to keep.
    std::function<std::string()> keep_aside;
};

class Variables {
public:
    // Sets up the state for `work_dir` (which must hold the folder "data"):
    // loads or creates data/cfg.json, creates data/debug_img and
    // data/log_viewer, loads the 81 calibration tables and the installation
    // settings. Throws on any failure.
    Variables(std::filesystem::path work_dir, const identity::Tamsell& ids);
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

    // ---- fixed at construction
    dmlog::Logger& logger;              // "Variables"
    std::mutex cfg_lock;                // held only while the settings file is read or written
    const std::filesystem::path work_dir;

    // ---- file locations (relative to the working folder)
    std::string CFG_JSON_FILE;
    std::string STATIC_CFG_JSON_FILE;
    std::string STATIC_CFG_ORB_JSON_FILE;
    std::string RECENT_ACCOUNT_FILE;
    std::string DEBUG_IMG_DIR;
    std::string LOG_VIEWER_DIR;
    std::string LOG_VIEWER_SOURCE_JSON_FILE;
    std::string LOG_VIEWER_HTML_FILE;
    // Absolute form of a path field.
    std::filesystem::path abs_path(const std::string& rel) const { return work_dir / rel; }

    // ---- settings (guarded; see cfg_* below)
    nlohmann::ordered_json now_default_cfg;        // set by post_load_cfg
    std::vector<std::string> item_combobox_list;   // set by post_load_cfg
    std::string reset_cfg_data_msg;                // kept-aside, replaced-key-name and migration notices, or empty

    // ---- fixed tables
    std::vector<std::pair<std::string, int>> VK_CODES;   // insertion-ordered
    std::map<std::string, CalibrationTable> map_calibration_dict;
    std::vector<std::string> valid_hotkey_list;
    std::optional<int> vk_code(const std::string& key_name) const;

    // ---- instance (set once by the start-up)
    int now_window_num = 0;
    std::string app_log_name = "app_log_1.log";
    std::string APP_TITLE_WINDOW_NUM;

    // ---- flags and values shared between threads
    std::atomic<bool> load_ai_done{false};
    std::atomic<bool> is_exception{false};
    FailureReason failure_reason;
    // A worker failed for good: keeps the reason, then raises is_exception.
    void raise_failure(const std::string& why) {
        failure_reason.keep(why);
        is_exception = true;
    }
    std::atomic<bool> on_closing_flag{false};
    std::atomic<bool> start_flag{false};
    std::atomic<bool> init_start_run_model{false};
    std::atomic<bool> do_stop_task_run_model{true};
    SharedValue<std::vector<WindowHandle>> window_hwnd_list;
    std::atomic<bool> light_func_start_flag{false};
    std::atomic<bool> start_flag_dm_init_done{false};
    std::atomic<bool> dm_init{false};
    std::atomic<bool> dm_debug_start_flag{false};
    // True from the moment the background-mode test worker takes up a check
    // until it has closed it (the panel's Stop waits for the worker's answer
    // only while this is set).
    std::atomic<bool> dm_debug_check_open{false};
    std::atomic<bool> dm_bind_start_flag{false};
    SharedValue<std::pair<std::string, WindowHandle>> dm_select_window{{std::string(), -1}};
    SharedValue<std::vector<WindowHandle>> dm_window_hwnd_list;
    std::atomic<bool> dm_check_bg_screen_flag{false};
    SharedValue<ImagePtr> dm_label_bg_setting_check_bg_screen_img_cv2;
    std::atomic<bool> trigger_stop_from_button{true};
    std::atomic<bool> NEED_TO_UPLOAD_ERROR_LOG{true};
    SharedValue<std::string> USER_NAME;
    std::atomic<std::int64_t> loading_cancel_thread_id{0};
    std::vector<cv::Mat> loading_frame_30;   // GUI thread only
    std::vector<cv::Mat> loading_frame_50;   // GUI thread only
    std::atomic<bool> loading_popup_forced_cancel{false};
    std::atomic<bool> loading_success_flag{false};
    std::atomic<bool> loading_error_flag{false};
    Loading_Close_Flag loading_close_flag;
    std::atomic<bool> loading_popup_done{false};
    // Answer of the read-from-file question (1 yes, 0 no); -1 until answered.
    std::atomic<int> read_from_file{-1};
    // How the last information box was closed: "Ok" or "GG" ("" while waiting).
    SharedValue<std::string> wait_trigger_QMessageBox;
    SharedValue<ImagePtr> img_cv2;
    SharedValue<ImagePtr> img_cv2_HP;
    std::optional<WindowHandle> game_win_hwnd;   // game-loop thread only
    std::string duskmere_notify_bot_API_TOKEN;   // from the installation settings; never log it
    std::atomic<int> telegram_test_remaining_time{60};
    std::atomic<bool> ai_speed_test_start{false};
    SharedValue<std::string> ai_speed_test_label_str{std::string("AI SPEED TEST: 0 / 10")};

    // ---- built at each run start (game-loop thread)
    nlohmann::ordered_json static_cfg;                          // key -> number
    std::map<std::string, std::string> item_dict_mapping_hotkey;

    // ---- installation settings (never logged)
    InstallSettings install_settings;

    // ---- settings access (thread-safe)
    // A value of another kind throws setting_error naming the file and key.
    template <class T>
    T cfg_get(const std::string& key) const {
        std::lock_guard<std::mutex> lk(cfg_mu_);
        const nlohmann::ordered_json& v = cfg_at(key);
        try {
            return v.template get<T>();
        } catch (const nlohmann::json::exception& e) {
            throw setting_error(key, e.what());
        }
    }
    // The error of a settings entry that cannot be used: its text names the
    // settings file and the key, so a failure that reaches the user says
    // where to look.
    std::runtime_error setting_error(const std::string& key, const std::string& why) const;
    nlohmann::ordered_json cfg_value(const std::string& key) const;
    void cfg_set(const std::string& key, nlohmann::ordered_json value);
    bool cfg_contains(const std::string& key) const;
    nlohmann::ordered_json cfg_snapshot() const;
    void cfg_replace(nlohmann::ordered_json whole);
    // Runs `fn` on cfg under the guard (for changes of several entries).
    void cfg_update(const std::function<void(nlohmann::ordered_json&)>& fn);

    // ---- settings file and instance folders
    void init_cfg(const std::string& cfg_file);
    void load_cfg();  // load_cfg(file) on the file CFG_JSON_FILE
    void save_cfg();
    void init_DEBUG_IMG_DIR(const std::string& dir_name);
    void init_LOG_VIEWER(const std::string& dir_name);
    // Switches files and folders to instance N (N != 1): data/cfg_N.json,
    // data/debug_img_N, data/log_viewer_N.
    void switch_to_instance(int n);

    // ---- defaults, merge and migrations
    void post_load_cfg();  // post_load_cfg(file) on the file CFG_JSON_FILE

    // The settings load on any file side: load_cfg puts the stored settings
    // (or, for an unusable file, kept aside, the first-start settings) into
    // cfg; post_load_cfg merges them with the defaults, repairs them and runs
    // the migrations, writing through `file` when it resets entries or
    // migrates.
    void load_cfg(const SettingsFileSide& file);
    void post_load_cfg(const SettingsFileSide& file);

    // ---- static tables
    void load_static_cfg();
    void load_static_cfg_orb();
    void create_item_dict_map_hotkey();
    void load_map_calibration(const std::string& map_name);

    const std::string& version() const { return version_; }

private:
    const nlohmann::ordered_json& cfg_at(const std::string& key) const;
    void write_bootstrap();
    std::string keep_aside(const std::filesystem::path& file);
    SettingsFileSide cfg_file_side();
    void run_migrations(const std::string& stored_version, const nlohmann::ordered_json& delete_dict,
                        const SettingsFileSide& file);

    std::string kept_aside_notice_;  // set by load_cfg when an unusable file was kept aside
    std::string repair_notice_;      // set by post_load_cfg when a stored key name was replaced
    mutable std::mutex cfg_mu_;
    nlohmann::ordered_json cfg_ = nlohmann::ordered_json::object();
    std::string version_;
    std::string bootstrap_text_;  // the first-start settings file: only the version
};

// The process-wide object, created on first use for the current working
// folder with the loaded tamsell constants (identity::load_tamsell()).
Variables& my_var();

// Version text "a.b.c" -> (a, b, c); std::nullopt unless it is exactly three
// dot-separated whole decimal numbers.
std::optional<std::array<long long, 3>> parse_version(const std::string& text);
