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
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/logging.h"
#include "game_ctrl/data_dict.h"
#include "game_ctrl/map_navigation.h"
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
namespace run_report {
class Log_Viewer;
class Telegram_Notifier;
}  // namespace run_report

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
    // The plugin server's program file; empty: data/<server> in the working folder.
    std::string dm_server_program;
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
    // The plugin server's program file (see GameCtrlDeps).
    std::string dm_server_program_;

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
    // True when the plugin server and the four plugin files are present
    // (the files in the data folder); otherwise shows the matching message box, false.
    bool start_dm_debug_task();
    // Starts a fresh plugin server for this instance and hands the process to
    // `dm` (it replaces the previous one). Throws std::system_error when the
    // program cannot be started.
    void start_dm_server();
    // Absolute path of the plugin folder (data/DM under the working folder).
    std::string dm_plugin_dir() const;
    // The plugin server's program file: the one given at construction, else
    // data/<server> under the working folder.
    std::string dm_server_program() const;

    // ====================================================================
    // Map navigation (map_nav_glue.cpp)
    // ====================================================================
    // The boss point table, the boss-walk fields (now_zuve_id, zuve_id_begin,
    // zuve_id_end, zuve_id_range_list, now_zuve_area, bf_farm_area ...) and
    // the marker routines live in `map_nav`, the one source of truth; its
    // services forward to this controller (message boxes, drags, clicks, Esc,
    // the interruptible wait, the clock, the frames). The pure geometry is
    // the free functions of namespace map_navigation.
    cv::Mat img_map;  // map picture kept by the boss search (map_nav draws/copies into it)
    map_navigation::MapNavigator map_nav{make_map_nav_context()};
    // Loads the boss point table chosen by the boss in/out selector (see
    // MapNavigator::read_pickle_file); false after its message box.
    bool read_pickle_file();
    // The services above, bound to this controller.
    map_navigation::MapNavContext make_map_nav_context();

    // ====================================================================
    // Frame capture and detection
    // ====================================================================
    // Models: every method here and every routine uses the controller's
    // fields `detector` and `digit_reader`; no method takes a model argument.
    // Tests put a scripted detector into `detector` before calling.
    cv::Mat img;       // frame of the last detection (empty: none yet)
    cv::Mat img_copy;  // clean copy of `img`, taken before anything is drawn

    // One picture of the game window's client area: BGR, 8-bit, the run's
    // client size (a BMP grab of another size is scaled to it). Foreground:
    // a screenshot of the run-start rectangle; background: the plugin grab
    // of setting `bg_grab_mode`. Every inconsistency, a lost plugin link and
    // a raw grab of the wrong length stop the run with a reason (stop signal,
    // log-viewer entry) and throw BreakLoopException. Never returns empty.
    // `reuse`: a picture whose buffer nobody else holds, written in place
    // when it has the size (foreground grab); empty for a new one.
    cv::Mat capture_game_window(cv::Mat reuse = cv::Mat());

    // Raw prediction of one frame: class ids and corners in pixels of the
    // resize_size x resize_size detection input.
    struct RawDetections {
        std::vector<int> cls_list;
        std::vector<std::array<double, 4>> key_xy_list;
    };
    // Captures into `img` / `img_copy`, resizes and runs `detector`.
    RawDetections model_infer();
    // Scales the boxes by w_ratio / h_ratio (fractions dropped) and names
    // them; every class of `cls_map_list` is a key of the index map.
    // Throws std::out_of_range for a class id outside `cls_map_list`.
    DataDict model_infer_post_process(const std::vector<int>& cls_list,
                                      const std::vector<std::array<double, 4>>& key_xy_list) const;
    // A copy of `img` with one outline per detection (colour by class).
    cv::Mat cv2_draw(int obj_num, const std::vector<std::string>& cls_str_list,
                     const std::vector<int>& obj_x1_list, const std::vector<int>& obj_y1_list,
                     const std::vector<int>& obj_x2_list, const std::vector<int>& obj_y2_list) const;
    // cv2_draw's outlines, drawn into `out` (a picture of img's size).
    void draw_boxes(cv::Mat& out, int obj_num, const std::vector<std::string>& cls_str_list,
                    const std::vector<int>& obj_x1_list, const std::vector<int>& obj_y1_list,
                    const std::vector<int>& obj_x2_list, const std::vector<int>& obj_y2_list) const;
    // Whether `m` owns its buffer alone (so it may be written over).
    static bool sole_owner(const cv::Mat& m);
    cv::Mat resized_frame;                             // detection input, reused per pass
    std::array<std::shared_ptr<cv::Mat>, 2> preview_slots;  // preview buffers, reused once released
    // Outline colour (B, G, R) of a class in the preview.
    static cv::Scalar preview_color(const std::string& cls);
    // The perception step: capture, detect, record, publish the annotated
    // copy in vars.img_cv2 and emit set_label_img_show. Routines call this
    // whenever they need a fresh look at the screen.
    DataDict model_infer_to_data_dict();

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

    // ---- Game loop (run_loop.cpp) -------------------------------------
    // Body of the game-loop thread: loads the models (unless `detector` and
    // `digit_reader` are already set), then serves start, stop and one pass
    // per frame until the program closes or a thread fails.
    void run_model();
    // Loads the detection and digit models from the data folder into
    // `detector` / `digit_reader` (each only when unset), sets device_str,
    // cls_map_list and vars.load_ai_done. ModelError passes through.
    // The note for a build made for CUDA that found no CUDA device and runs
    // the detection model on the CPU; nothing otherwise.
    static std::optional<std::string> model_device_note(bool cpu_only, const std::string& device);
    void load_models();
    // One running pass (the body of run_model's running branch).
    void run_pass();
    // A start that ends before its run began (refused after binding, or
    // stopped during or right after the countdown) closes the plugin link it
    // bound, since no stop step will.
    void release_unstarted_link();
    // The global fixes of a pass; ContinueLoopException ends the pass.
    void apply_global_fixes(const DataDict& data_dict);
    // Dispatch of a pass on `state` to the routines of the other groups.
    void dispatch_routines(DataDict& data_dict);
    // Periodic debug frame of battlefield farming (every > 60 s, 120 kept).
    void write_debug_frame();

    // Test seam of the dispatch and the loop's start step.
    // A hook of the same name replaces the routine (tests script them):
    // `data_dict` is the pass's record (null for start_game_task,
    // init_check_now_location, ai_speed_test, group_monster_func and
    // from_base_to_somewhere); the result is used by start_game_task only.
    using RoutineHook = std::function<bool(DataDict* data_dict)>;
    std::map<std::string, RoutineHook> routine_hooks;

    // ---- Run end and state change (run_end.cpp) -------------------------
    // The stop step: lets go of the plugin link, stops the scroll-pressing
    // threads, writes the stop entry. Returns true.
    bool end_game_task();
    // Switches `state`; entering "go_base" with is_return_to_afk off ends
    // the run (stop signal, entry with Telegram copy, BreakLoopException).
    void change_state(const std::string& new_state);

    // ---- Log viewer and Telegram (run_report_glue.cpp) ------------------
    // One log-viewer entry of this instance (vars.LOG_VIEWER_DIR); with
    // `telegram_notify` a Telegram copy goes first (photo when `img` is set)
    // to `telegram_id` with the installation's token. Never throws for file
    // or request failures.
    void save_to_log_viewer(std::optional<cv::Mat> img, const std::string& my_str,
                            bool telegram_notify = false);
    // Telegram senders (token never logged); off switch `is_telegram_id`.
    void send_msg_to_telegram(const std::string& token, const nlohmann::json& chat_id,
                              const std::string& my_str);
    void send_photo_by_cv2(const std::string& token, const nlohmann::json& chat_id, const cv::Mat& img,
                           const std::optional<std::string>& caption = std::nullopt);
    // Checks the `telegram_msg_name` setting; on success it becomes
    // `telegram_msg_name`. A refusal shows its message box, false.
    bool check_valid_telegram_name();
    // Telegram test worker thread body (returns when the program closes).
    void light_func_thread();
    // CPU-usage reporter thread body (label while a run is requested).
    void cpu_detect();
    // The log-viewer folder object (run start prunes it) and the notifier.
    run_report::Log_Viewer& log_viewer();
    run_report::Telegram_Notifier& telegram_notifier();
    // Made on first use (any thread), kept for the program's life.
    std::mutex report_mutex;
    std::shared_ptr<run_report::Telegram_Notifier> telegram_notifier_obj;
    std::shared_ptr<run_report::Log_Viewer> log_viewer_obj;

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
    // Presses of the combat toggle that no later frame has shown on yet, and
    // the time of the first of them.
    int auto_on_off_unconfirmed_presses = 0;
    double auto_on_off_first_press_time = 0.0;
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

    // --------------------------------------------------------------------
    // Run start (run_start.cpp, run_start_env.cpp), location check
    // (location_check.cpp), model speed test (speed_test.cpp)
    // --------------------------------------------------------------------
    // The start step: checks the settings and the game window, sets the run
    // fields, prunes the log viewer, reloads the screen tables and links the
    // plugin server. False: refused (a message box said why, or the start was
    // withdrawn); true: the run may begin and the busy pop-up is released.
    bool start_game_task();
    // Its last stage (after the checks and the run fields): log viewer,
    // screen tables, plugin server link, busy pop-up, start delay.
    bool start_game_task_environment();
    // Where the run begins: clears the power-saving screen, an open map and a
    // dialog, then sends a dungeon run (or a battlefield run off the chosen
    // battlefield) to base (state go_base). Its waits may throw BreakLoopException.
    void init_check_now_location();
    // Times `detector` on data/ai_speed_test_images/00..10.jpg and leaves the
    // result and a latency recommendation in ai_speed_test_label_str. Throws
    // when no image could be timed (or the model fails).
    void ai_speed_test();
    // Longest waits of the start step on the plugin server (engine-clock
    // seconds): the pipe connection and the keep-alive thread's ready mark.
    // Past them the start is refused with a message.
    // Size of the last BMP grab logged as scaled (a size is logged once).
    std::optional<std::pair<int, int>> bmp_grab_logged_size;
    double dm_connect_timeout = 30.0;
    double dm_init_timeout = 30.0;
    // Governing test of the plugin client's connection attempts: the start
    // request stands and the connect deadline of the start step (if one is
    // set) has not passed. Read by the game-loop thread itself between its
    // attempts, so the thread that connects also decides the outcome.
    bool dm_link_wanted() const;
    std::atomic<double> dm_connect_deadline{-1.0};
    // Where the location check gets a fresh detection record (unset:
    // model_infer_to_data_dict). Tests replace it.
    std::function<DataDict()> location_check_infer;
    // Duration clock of the speed test, in seconds (unset: a monotonic clock).
    std::function<double()> speed_test_timer;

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
    double walking_start_time = 0.0;
    // Game-view steps in a row that pressed the map key without a map pass
    // in between. Dungeon farming has no watchdog: past the limit a map that
    // never opens stops the run with a reason.
    int farm_map_open_num = 0;
    int farm_map_open_max = 15;
    double farm_map_open_run = -1.0;  // start_game_time of the run counted
    // Dungeon farming: since when every pass has met a contradictory (map and
    // game view) or unrecognised frame (-1: the last frame was recognised).
    // Past the limit the run stops with a reason.
    double farm_bad_frames_since = -1.0;
    double farm_bad_frames_run = -1.0;  // start_game_time of the run counted
    double farm_bad_frames_limit = 120.0;

    // Battlefield and dungeon farm state machine: one bounded step per pass.
    // Returns normally (the pass goes on), raises ContinueLoopException (the
    // screen changed) or BreakLoopException (the run must end).
    void bf_farm_2(const DataDict& data_dict);
    // Tower farming: the power-saving rule and the automatic-combat keeper.
    void quellspire_farm(const DataDict& data_dict);
    // Short walks forward / backward at the farming point, one per 60 s.
    void group_monster_func();
    // Clicks a map-picture point on the open world map, corrected by the map
    // markers of the given frame (battlefield: drags the map back first when
    // it sits more than 6 px off, then ContinueLoopException).
    void click_user_farming_point(const std::string& map_name, int point_x, int point_y,
                                  const std::vector<std::string>& cls_str_list,
                                  const std::vector<Point>& obj_center_list);
    // Clicks the move button the point click brought up; one map drag and a
    // second look when it is not in view; stops the run when still missing.
    void click_move_with_retry(int point_y);

    // Steps of the machine (farming_*.cpp; public so tests can drive one).
    // Scene case of a frame: 1 map and game view, 2 neither (dungeon: 3),
    // 3 world map, 4 game view.
    int farm_scene_case(const DataDict& data_dict) const;
    // Power-saving screen: false when it stays on (automatic combat confirmed
    // and power saving allowed; watchdog renewed), true when there is none;
    // otherwise leaves it and ends the pass.
    bool farm_power_saving_rule(const DataDict& data_dict);
    void farm_error_drag();
    // Map view of go_farming / walking: side panel and close buttons; ends
    // the pass when it clicked anything.
    void farm_panel_step(const DataDict& data_dict);
    void farm_init_map_step();
    void farm_init_game_view_step();
    void farm_go_to_post_game_view_step();
    void farm_go_to_post_map_step(const DataDict& data_dict);
    void farm_go_farming_game_view_step();
    void farm_go_farming_map_step(const DataDict& data_dict);
    void farm_walking_limit_test();
    void farm_walking_map_step(const DataDict& data_dict);
    void farm_walking_game_view_step();
    void farm_reached_point();
    void farm_arrival_map_step();
    // Automatic-combat vote of one frame; `show_label`: the farming label.
    void auto_on_off_keeper(const DataDict& data_dict, bool show_label);
    [[noreturn]] void auto_on_off_failed();

    // Helpers of the steps.
    bool farm_zh() const;                 // Chinese texts chosen
    // Clicks the side panel's collapse (first one, left of x 1000) and the
    // close buttons of `d`, close_target before close_left or the other way
    // round; true when it clicked anything.
    bool farm_close_panels(const DataDict& d, bool close_target_first);
    void farm_short_wait(double t);       // wait max(t - wait_time, 0)
    DataDict farm_fresh_frame();          // model_infer_to_data_dict + stop check
    // Start of a map drag away from every detection; the window centre
    // (logged) when there is no such point.
    Point farm_drag_start(const std::vector<Point>& obj_center_list);
    // Log-viewer entry: telegram_msg_name + the text of the language.
    void farm_log_entry(const cv::Mat& img, const std::string& zh, const std::string& en, bool telegram_notify);
    // Stop signal, log-viewer entry with Telegram copy, BreakLoopException.
    [[noreturn]] void farm_stop_run(const std::string& label_zh, const std::string& label_en,
                                    const std::string& entry_zh, const std::string& entry_en);
    [[noreturn]] void farm_stop_wrong_bf();
    // Clicks close_left / close_target of a frame when present (0.5 s after each).
    void farm_close_windows(const DataDict& data_dict, bool close_left_first);
    // Counts one more attempt to open the map (see farm_map_open_num).
    void farm_count_map_open();
    // True when the frame shows the game view or the world map by any of
    // their own marks (a loading screen or a fade shows none).
    static bool farm_frame_recognised(const DataDict& d);
    void farm_count_bad_frame(bool bad);
    void farm_click_bookmark_row(int row, bool has_time = false);

    // Data tables of the farming approach (farming_tables.cpp).
    struct FarmMapDrag {
        std::string direction;
        int delta_x = 0;  // unscaled lengths
        int delta_y = 0;
    };
    // Drag of a table row, lengths times drag_len_ratio cut toward zero.
    void farm_map_drag(const FarmMapDrag& drag, Point start);
    // Bookmark row teleporting to a farming point's map in battlefield
    // `bf_map`; none when no row serves the map, or when it is an entrance
    // row and the character came from base.
    static std::optional<int> bf_bookmark_row(const std::string& bf_map, const std::string& point_map,
                                              bool enter_bf_from_base);
    static bool is_bf_entrance_zone(const std::string& point_map);
    // Bookmark row of a sub-map of the one dungeon that teleports
    // (EPIC_HS_90); none for any other map.
    static std::optional<int> dungeon_bookmark_row(const std::string& point_map);
    // Map drag that brings a zone into view; none for maps not in the table.
    static std::optional<FarmMapDrag> bf_map_drag(const std::string& point_map);
    // Relay waypoint of a far point; none when the point needs none.
    static std::optional<Point> relay_waypoint(const std::string& point_map, int point_x);
    // Mean (bearing, length) from the frame's map markers to their positions
    // in the map's calibration table; none when no marker matched (or the
    // map has no table).
    std::optional<std::pair<double, double>> farm_marker_offset(const std::string& map_name,
                                                                const std::vector<std::string>& cls_str_list,
                                                                const std::vector<Point>& obj_center_list) const;
    // A map-picture point moved by the markers' mean displacement.
    Point farm_corrected_point(Point p, const std::optional<std::pair<double, double>>& offset) const;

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
    // Time of the latest alert-target escape (a teleport escape would
    // otherwise repeat every other frame while the target stays in view).
    double warning_escape_cd_time = 0.0;
    // Whether the latest HP reading found the bar (logs only the changes).
    bool HP_bar_readable = true;

    // Routines take the pass's detection record; the models are the
    // controller's `detector` / `digit_reader` fields. They return normally,
    // or end the pass (ContinueLoopException) or the run (BreakLoopException).

    // HP bar reading of one frame: the HP percentage 76..99. An unreadable
    // bar (none on screen, a box outside the frame or of zero width, an image
    // error) gives 99, so that it triggers no escape; the HP label and the
    // log then say that the bar could not be read. Missing box entries in
    // static_cfg throw std::out_of_range (a broken table, not a reading).
    int detect_HP_MP(const cv::Mat& frame);
    // The same reading and displays; nullopt when the bar is unreadable.
    std::optional<int> read_HP_percent(const cv::Mat& frame);

    // Death check with its two-call vote; resurrects, then stops the run or
    // continues through base.
    void detect_dead(const DataDict& data_dict);

    // Escapes by scroll: each starts its own pressing thread with its own
    // stop token and watches up to 15 fresh frames for the danger class
    // (`combat` / `under_attack`) to vanish. True when it vanished; false
    // after 15 checks (logged and shown on the log label). The thread is
    // told to stop before they return or throw.
    bool success_escape_to_base();
    bool success_tp();
    // Stops every scroll-pressing thread and waits for it to end. The run's
    // stop step (end_game_task) calls this; the destructor does the same
    // through `escape_threads`. Safe to call at any time, from one thread.
    void stop_escape_threads();
    // Number of pressing threads not yet joined (for tests and logs).
    std::size_t escape_threads_alive() const;

    // Low-HP (optionally: only while attacked) escape and alert-target escape.
    void low_HP_escape(const DataDict& data_dict);
    void detect_warning_escape(const DataDict& data_dict);

    // Hotkey rules: press a key on a low HP reading or at a fixed interval.
    void HP_low_click_num_func(const DataDict& data_dict);
    void HP_low_click_num_func_2(const DataDict& data_dict);
    void fixed_interval_click_num_func(const DataDict& data_dict);
    void fixed_interval_click_num_func_2(const DataDict& data_dict);
    // Seconds of an interval slider value: 0 or 1 -> 1, 2..60 -> seconds,
    // 61 and up -> (raw - 59) minutes. Used by the start step.
    static int fixed_interval_seconds(int raw);
    // Screen gates of the survival routines: a close button in the top-left
    // corner (a panel covers the view), and the plain game view (gaming_tag
    // without a confirm / cancel dialog).
    static bool panel_covers_view(const DataDict& data_dict);
    static bool plain_game_view(const DataDict& data_dict);

    struct EscapeThreadSet;  // survival_escape.cpp
    static std::shared_ptr<EscapeThreadSet> make_escape_thread_set();
    // Pressing threads of the escapes. Declared after every seam they use,
    // so it is destroyed (threads stopped and joined) before those.
    std::shared_ptr<EscapeThreadSet> escape_threads = make_escape_thread_set();

    // ====================================================================
    // Consumables and supply trips
    // ====================================================================
    double dismantle_time = 0.0;
    double dismantle_timeout = 3600.0;
    int HP_min = 20, Blue_min = 5, White_min = 5, TP_min = 5, Base_min = 5;
    std::vector<int> HP_num_list, Blue_num_list, White_num_list, TP_num_list, Base_num_list;
    int water_success_num = 2;
    std::map<std::string, int> now_water_num;  // counts of the last reading

    // Shelter restock: the wait for the shop ends the run after this long
    // (every farming mode); passes further apart than the gap start a new wait.
    double shelter_wait_start = 0.0;
    double shelter_wait_last = 0.0;
    double shelter_wait_limit = 600.0;
    double shelter_wait_gap = 60.0;
    // Battlefield queue: how long "confirm" dialogs may keep coming after the
    // first one before the run stops (the game would otherwise hold the trip
    // for ever; a slow server can take minutes to let the character in).
    double bf_queue_confirm_limit = 300.0;

    // Quick-slot counts (supplies_counts.cpp): item kind -> count, -1 when the
    // text read is not a number; the kinds of item_dict on slots 1..8 in its
    // order, then "HP". A count area partly outside the frame is clipped to
    // it; one wholly outside reads the empty text.
    using WaterCounts = std::vector<std::pair<std::string, int>>;
    // Text read by `digit_reader` from a BGR crop already at the model's size.
    std::string digit_detect(const cv::Mat& img_cv2);
    // Reads the counts from `img` and shows each text in its slot label.
    WaterCounts detect_water_num();
    // Count of a text read: a non-empty run of at most 9 significant digits
    // (leading zeros allowed), else -1.
    static int parse_water_count(const std::string& text);
    // Restock trigger: two low readings in a row of one item use the return
    // scroll and switch to "go_base"; two trips within 300 s end the run.
    void auto_buy_water(const DataDict& data_dict);

    // Supply trips (supplies_trips.cpp, supplies_travel.cpp). Each runs
    // inside one pass; BreakLoopException ends the run (with a reason),
    // ContinueLoopException asks the next pass to retry.
    void in_base_buy_water(const DataDict& data_dict);
    void go_to_sundries_buy_water(const DataDict& data_dict, const std::string& place);
    void in_shelter_buy_water(const DataDict& data_dict);
    // "BF1".."BF5" or a dungeon level "EPIC_..."; anything else does nothing.
    void from_base_to_somewhere(const std::string& target_place);
    void travel_to_battlefield();
    void battlefield_queue(const DataDict& confirm_frame);
    void travel_to_dungeon(const std::string& target_place);
    // Loot dismantling at the farming point, once per dismantle_timeout.
    void auto_dismantle(const DataDict& data_dict);

    // Steps shared by the trips.
    bool supplies_zh() const;  // setting now_language is "zh-TW"
    // Optional interruptible wait, a fresh detection, a bare stop check.
    DataDict supplies_detect(double wait_before);
    void supplies_label(const std::string& text);
    cv::Mat supplies_capture_frame();  // a fresh frame of the game window
    // A log-viewer entry of the trips (save_to_log_viewer, observer first).
    void supplies_entry(std::optional<cv::Mat> img, const std::string& my_str, bool telegram_notify);
    // Test seams of the trips (unset: model_infer_to_data_dict,
    // capture_game_window; no observer).
    std::function<DataDict()> supplies_infer;
    std::function<cv::Mat()> supplies_capture;
    std::function<void(const std::optional<cv::Mat>& img, const std::string& my_str, bool telegram_notify)>
        supplies_entry_observer;
    // Stop signal (the text twice), log-viewer entry, BreakLoopException.
    [[noreturn]] void supplies_stop(const std::string& stop_text, std::optional<cv::Mat> entry_img,
                                    const std::string& entry_text, bool telegram_notify);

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
