#pragma once
// The bot controller: one per running copy. It keeps every run's state as
// plain fields and offers every bot operation as a method. Every outside
// effect (time, chance, windows, input, the plugin server, the models, the
// main window) goes through the seams handed over at construction.
//
// The header is organised in one section per subsystem; each source group
// adds its fields and methods to its own section.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/logging.h"
#include "game_ctrl/data_dict.h"
#include "game_ctrl/main_app_view.h"
#include "game_ctrl/seams.h"
#include "platform/platform.h"
#include "template_class/loop_exceptions.h"

class Variables;
class Main_UI_Signal;
namespace dm_plugin {
class DM_Client;
}
using DM_Client = dm_plugin::DM_Client;
class Detector;
class DigitReader;

// What the controller is built from. `vars` and `platform.windows` /
// `platform.input` are required; the rest has working defaults:
//  - clock: SystemClock, random: SystemRandom;
//  - main_app: an empty view (the main window publishes into it later);
//  - dm: a plugin client for instance `vars.now_window_num`.
struct GameCtrlDeps {
    // Out of line, so users need not see the plugin client's definition.
    GameCtrlDeps();
    ~GameCtrlDeps();
    GameCtrlDeps(GameCtrlDeps&&) noexcept;
    GameCtrlDeps& operator=(GameCtrlDeps&&) noexcept;

    Variables* vars = nullptr;
    std::shared_ptr<engine::Clock> clock;
    std::shared_ptr<engine::Random> random;
    platform::Platform platform;
    Main_UI_Signal* main_ui_signal = nullptr;
    std::shared_ptr<MainAppView> main_app;
    std::unique_ptr<DM_Client> dm;
};

// A farming point: [map name, x, y] in pixels of the 1280 x 720 map picture.
struct FarmPoint {
    std::string map_name;
    int x = 0;
    int y = 0;
    friend bool operator==(const FarmPoint&, const FarmPoint&) = default;
};

// Duplicate-copy check of the start-up: true when a visible top-level window
// is titled exactly `app_title_window_num` (letter case ignored). Any failure
// while listing windows counts as no duplicate. Logs to "check_dup".
bool check_duplicated_app_opened(platform::WindowSystem& windows, const std::string& app_title_window_num);

class Game_Ctrl {
public:
    explicit Game_Ctrl(GameCtrlDeps deps);
    ~Game_Ctrl();
    Game_Ctrl(const Game_Ctrl&) = delete;
    Game_Ctrl& operator=(const Game_Ctrl&) = delete;

    using WindowId = platform::WindowId;
    using Point = std::pair<int, int>;

    // ====================================================================
    // Seams (fixed at construction)
    // ====================================================================
    Variables& vars;
    std::shared_ptr<engine::Clock> clock;
    std::shared_ptr<engine::Random> random;
    platform::Platform platform;

    // ====================================================================
    // Run lifecycle: fields fixed at construction (game_ctrl.cpp)
    // ====================================================================
    dmlog::Logger& logger;
    std::shared_ptr<MainAppView> main_app;
    Main_UI_Signal* main_ui_signal;
    const int VALID_W = 1280;
    const int VALID_H = 720;
    std::string duskmere_notify_bot_API_TOKEN;
    const int resize_size = 640;
    const int line_width = 2;
    std::vector<std::string> valid_char_list;
    std::vector<std::string> digit_char_list;
    const double min_check_breakloop_time = 0.4;
    std::unique_ptr<DM_Client> dm;

    // The models, loaded by the game loop and shared with the routines.
    std::shared_ptr<Detector> detector;
    std::shared_ptr<DigitReader> digit_reader;

    // ====================================================================
    // Game window and input actions (input_actions.cpp)
    // ====================================================================
    // Client rectangle of the window (default: the run's game window) in
    // screen pixels; nullopt when it cannot be measured (logged). A minimised
    // window reads -32000 on every edge.
    std::optional<platform::Rect> get_rect(std::optional<WindowId> hwnd = std::nullopt);
    // True exactly when the client area is w x h. Window errors pass through.
    bool check_resolution(int w = 1280, int h = 720, std::optional<WindowId> hwnd = std::nullopt);
    // First visible window whose class is "UnrealWindow" and whose title
    // contains `title` and "(1)" (window_num 0) or "(2)" (1); 0 when none.
    WindowId Find_hwnd(const std::string& title, int window_num);
    WindowId Find_exact_hwnd(const std::string& title);

    void press_hotkey(const std::string& hotkey_str, std::optional<WindowId> hwnd = std::nullopt);
    void press_esc(std::optional<WindowId> hwnd = std::nullopt);
    void press_equal(std::optional<WindowId> hwnd = std::nullopt);
    void key_down_move_forward(std::optional<WindowId> hwnd = std::nullopt);
    void key_up_move_forward(std::optional<WindowId> hwnd = std::nullopt);
    void key_down_move_backward(std::optional<WindowId> hwnd = std::nullopt);
    void key_up_move_backward(std::optional<WindowId> hwnd = std::nullopt);
    void mouse_click_left(Point xy, double duration = 0.1, bool monitor_xy = true);
    void drag_from_A_to_B(Point start_xy, Point end_xy, double duration = 0.5, bool monitor_xy = true);
    // `position`: up, down, left, right, right_up, right_down, left_up,
    // left_down; anything else throws std::invalid_argument before sending.
    void mouse_drag(const std::string& position, std::optional<int> start_x = std::nullopt,
                    std::optional<int> start_y = std::nullopt, double delta_x = 100, double delta_y = 100,
                    bool monitor_xy = true);
    void mouse_scroll(const std::string& direction, int clicks = 1);

    // Named game keys (key bindings of the settings, quick-slot items).
    void press_map(std::optional<WindowId> hwnd = std::nullopt);
    void press_sleep_mode(std::optional<WindowId> hwnd = std::nullopt);
    void press_attack(std::optional<WindowId> hwnd = std::nullopt);
    void press_designate_attacker(std::optional<WindowId> hwnd = std::nullopt);
    void press_auto_combat(std::optional<WindowId> hwnd = std::nullopt);
    void press_move_forward(std::optional<WindowId> hwnd = std::nullopt);
    void press_move_backward(std::optional<WindowId> hwnd = std::nullopt);
    void press_change_target(std::optional<WindowId> hwnd = std::nullopt);
    void press_jump(std::optional<WindowId> hwnd = std::nullopt);
    void press_radar(std::optional<WindowId> hwnd = std::nullopt);
    void press_bag(std::optional<WindowId> hwnd = std::nullopt);
    void press_return_base();
    void press_tp();

    // Fixed interface points of the static point table.
    void click_bf_map_collapse();
    void click_menu();
    void click_bookmark(bool has_time = false);
    void click_bookmark_0(bool has_time = false);
    void click_bookmark_1(bool has_time = false);
    void click_bookmark_2(bool has_time = false);
    void click_bookmark_3(bool has_time = false);
    void click_bookmark_4(bool has_time = false);
    void click_bookmark_5(bool has_time = false);
    void click_bookmark_6(bool has_time = false);
    void click_bookmark_7(bool has_time = false);
    void click_tp_bookmark_confirm();
    void click_dismantle_common();
    void click_dismantle_uncommon();
    void click_dismantle_collect();
    void click_dismantle_OK();
    void click_dismantle_Cancel();
    void click_plus_10();
    void click_plus_100();
    void click_purchase_all();
    void click_purchase();
    void click_purchse_cancel();

    // Centre of the first detection of a class. Throws std::invalid_argument
    // (click_item: class not in the list) or std::out_of_range (click_first_item:
    // unknown class or no detection); nothing is clicked then.
    void click_item(const std::string& obj_cls, const std::vector<std::string>& cls_str_list,
                    const std::vector<Point>& obj_center_list);
    void click_first_item(const std::string& obj_cls_name,
                          const nlohmann::ordered_map<std::string, std::vector<int>>& obj_name_obj_index_dict,
                          const std::vector<Point>& obj_center_list);

    // ====================================================================
    // Automation plugin client threads (dm_thread, dm_debug_thread)
    // ====================================================================
    // Keep-alive thread body: raises vars.dm_init 1 s after a bound
    // background-mode run appears, pings the server about every 2 s while the
    // run lasts and lowers dm_init when it ends. Returns when the program
    // closes or another thread has failed.
    void dm_thread();
    // Background-mode panel worker: runs one environment check whenever the
    // panel raises dm_debug_start_flag (server start, bind, screenshot test
    // that stores bg_grab_mode). Returns like dm_thread.
    void dm_debug_thread();
    // True when the plugin server and the four plugin files are present in
    // the data folder; otherwise shows the matching message box, false.
    bool start_dm_debug_task();
    // Starts a fresh plugin server for this instance and hands the process to
    // `dm` (it replaces the previous one). Throws std::system_error when the
    // program cannot be started.
    void start_dm_server();
    // Absolute path of the plugin folder (data/DM under the working folder).
    std::string dm_plugin_dir() const;

    // ====================================================================
    // Map navigation
    // ====================================================================
    std::string zuve_id_pickle_file_name;
    std::map<int, std::array<int, 2>> zuve_area_to_id_range;
    std::vector<int> now_zuve_area;
    int now_zuve_id = -1;
    int zuve_id_begin = -1;
    int zuve_id_end = -1;
    std::vector<int> zuve_id_range_list;
    int search_zuve_direction = 0;
    bool check_purple_zuve_already = false;
    int now_nearest_blue_wind_for_all_zuve_area = -1;
    cv::Mat img_map;
    int bf_farm_area = 0;

    // ====================================================================
    // Frame capture and detection
    // ====================================================================
    cv::Mat img;       // frame of the last detection (empty: none yet)
    cv::Mat img_copy;  // clean copy of `img`, taken before anything is drawn

    // ====================================================================
    // Run lifecycle and main loop
    // ====================================================================
    // Interruptible wait: sleeps `wait_sec` through the clock in steps of at
    // most `min_check_breakloop_time` (one sleep below 0.5 s), checks after
    // every step and throws BreakLoopException as soon as the run must end.
    void check_breakloop(double wait_sec = 0.0);
    // True when the run must end. In foreground mode, with another window in
    // front, it grants a 5 s grace and then brings the game window back.
    bool check_conditions_to_stop_running();

    // Set when the models are loaded.
    std::string device_str;
    std::vector<std::string> cls_map_list;
    double debug_img_time = 0.0;

    // Run fields set by the start step (validation).
    double start_game_time = 0.0;
    std::string telegram_id = "0";
    std::string telegram_msg_name;
    bool power_saving_mode = false;

    // Client geometry.
    int x1 = 0, y1 = 0, w = 0, h = 0, x2 = 0, y2 = 0;
    double w_ratio = 0.0, h_ratio = 0.0;

    // Votes and per-pass pause.
    std::vector<int> auto_on_off_list;
    std::vector<int> detect_warning_escape_list;
    int auto_on_off_success_num = 3;
    int detect_warning_escape_success_num = 2;
    bool is_auto_on_off_success = false;
    double wait_time = 0.0;

    // Limits and their time windows.
    int dead_success_cou = 0;
    int dead_num = 0;
    int dead_num_max = 5;
    std::string resurrect_click_hotkey = " ";
    double escape_calculate_num_max_time = 3600.0;
    std::vector<double> escape_num_list;
    int escape_num_max = 5;
    double auto_buy_water_calculate_num_max_time = 300.0;
    std::vector<double> auto_buy_water_num_list;
    int auto_buy_water_num_max = 2;
    int sundries_failed_num = 0;
    int sundries_failed_num_max = 2;
    int reach_bf_pilot_num = 0;
    int reach_bf_pilot_num_max = 2;

    // Escape cool-down and travel marks.
    double escape_cd = 15.0;
    double escape_cd_time = 0.0;
    bool enter_bf_from_base = false;
    int bf_farm_random = 0;

    // Farming location.
    std::string bf_farm_location_str;
    std::string EPIC_farm_location_str;
    std::string BF_MAP;
    std::string BF_OBJECT_NAME;
    std::string ENTER_TO_BF_NAME;
    std::string EPIC_MAP;
    std::vector<FarmPoint> bf_map_points;

    // Run state.
    std::string state = "normal";
    double bf_farm_search_zuve_timeout = 0.0;

    // ====================================================================
    // Farming routines
    // ====================================================================
    std::optional<FarmPoint> user_choose_farming_point;
    std::string bf_farm_state = "init";
    int success_arrival_num = 0;
    int arrival_failed_num = 0;
    bool has_arrived_waypoint = false;
    bool check_HP_already = false;
    double group_monster_time = 0.0;
    std::string group_monster_state = "W";
    double drag_len_ratio = 1.0;

    // ====================================================================
    // Survival and hotkey timers
    // ====================================================================
    // Read and written by the scroll-pressing threads as well.
    std::atomic<bool> success_escape_flag{true};
    std::string HP_low_click_hotkey = " ";
    int HP_low_click_num_percent = 80;
    std::string HP_low_click_hotkey_2 = " ";
    int HP_low_click_num_percent_2 = 80;
    std::string fixed_interval_click_hotkey = " ";
    std::string fixed_interval_click_hotkey_2 = " ";
    int fixed_interval_click_num_time = 10;
    double fixed_interval_click_num_time_now = 0.0;
    int fixed_interval_click_num_2_time = 10;
    double fixed_interval_click_num_2_time_now = 0.0;

    // ====================================================================
    // Consumables and supply trips
    // ====================================================================
    double dismantle_time = 0.0;
    double dismantle_timeout = 3600.0;
    int HP_min = 20, Blue_min = 5, White_min = 5, TP_min = 5, Base_min = 5;
    std::vector<int> HP_num_list, Blue_num_list, White_num_list, TP_num_list, Base_num_list;
    int water_success_num = 2;
    std::map<std::string, int> now_water_num;

    // ====================================================================
    // Access to the shared state object (game_ctrl.cpp). Every source
    // group reads the settings and flags through these.
    // ====================================================================
    bool start_flag() const;
    bool is_exception() const;
    bool on_closing_flag() const;
    bool is_bg_mode() const;                         // setting read at every call
    WindowId game_win_hwnd() const;                  // the run's game window
    std::string cfg_key_name(const std::string& key) const;  // a key-binding setting
    int vk_code(const std::string& key_name) const;  // throws std::out_of_range when unknown
    int static_cfg_int(const std::string& key) const;  // throws std::out_of_range when missing
    std::string item_hotkey(const std::string& kind) const;  // throws std::out_of_range when missing

private:
    WindowId target_window(std::optional<WindowId> hwnd) const;
    // The pointer facility's own settle pause after each pointer operation.
    void pointer_settle();
    void press_code(int vk_code, WindowId hwnd);
    void click_static_point(const std::string& name, bool has_time = false, bool bookmark = false);
};
