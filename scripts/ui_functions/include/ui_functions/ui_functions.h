#pragma once
// UIFunctions: the program's one main window. Its members come from four
// source groups, one per part of the window:
//   - the shell (construction, chrome, menu, closing, page set-ups):
//     shell_*.cpp, later_init*.cpp, custom_grips.cpp
//   - settings load/save and the language switch: settings_persistence*.cpp
//   - run control, status panels, background-mode panel: run_control*.cpp
//   - settings panel handlers and the farm-point map editor: settings_panels*.cpp
// Every member runs on the GUI thread, except set_Updater_class (called once
// by the start-up worker). The engine never reads a widget: the values it
// needs are published into MainAppView (main_app_view()) whenever the
// widgets that hold them change.
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/logging.h"
#include "sub_widget/upload_host.h"

class Ui_MainWindow;
class UIFunctions;
class My_Animation;
class Opne_Close_Animation;
class Version_Log;
class CustomGrip;
class Variables;
class MainAppView;
class MessageService;
namespace updater {
class Updater;
}
class QComboBox;
class QCloseEvent;
class QEvent;
class QFont;
class WindowShadow;
class QIntValidator;
class QMouseEvent;
class QPropertyAnimation;
class QPushButton;
class QResizeEvent;
class QSizeGrip;
class QTimer;
class QWheelEvent;
class QUrl;
namespace platform {
class WindowSystem;
}
namespace ui_panels {
struct PanelContext;
class RunPanels;
class LanguageButton;
}  // namespace ui_panels

// What the window is built with. Every field has a working default: the
// process-wide state object, the toolkit's message boxes, a fresh view for
// the engine and a real blocking pause.
struct UIFunctionsDeps {
    Variables* vars = nullptr;
    std::shared_ptr<MessageService> messages;
    std::shared_ptr<MainAppView> main_app;
    std::function<void(double seconds)> sleep;
    // The desktop's windows for the game-window selectors (default: the X11
    // desktop, opened at first use).
    std::shared_ptr<platform::WindowSystem> windows;
    // Opens a local file or an address with the desktop's handler (default:
    // the Qt desktop services).
    std::function<bool(const QUrl&)> open_url;
    // The version manifest's address (default: from the installation
    // settings' manifest address, APP_NAME and the update folder).
    std::function<std::string()> version_manifest_url;
    // Time-out of the version manifest request (connect, each read, all).
    double version_request_timeout_s = 10.0;
    // The feedback and error-report dialogs, run modally (default: none yet;
    // the press is logged).
    std::function<void(UIFunctions&)> run_feedback_dialog;
    std::function<void(UIFunctions&)> run_send_app_log_dialog;
};

// Also the upload dialogs' host: they reach the update client through it.
class UIFunctions : public QMainWindow, public Upload_Host {
public:
    // ================================================================ shell
    explicit UIFunctions(UIFunctionsDeps deps = {});
    ~UIFunctions() override;

    void later_init();
    // The shell's hand-over: shows the window (still transparent) and starts
    // its opening fade (open_anim of open_close_anim, 500 ms).
    void show_with_fade_in();
    // The update client; the start-up worker calls this once (any thread).
    void set_Updater_class(std::shared_ptr<updater::Updater> Updater);
    std::shared_ptr<updater::Updater> updater_client() const override;
    // The exception watch: after a worker failed, shows the reason in a box
    // (worker_failure_text) and closes the program.
    void detect_exception();
    static std::string worker_failure_text(const std::string& reason, const std::string& log_name);

    // ============================================ settings load/save, language
    void load_default_value_to_ui();
    void load_cfg_to_ui();
    void save_ui_to_cfg();

    // ==================================================== application slots
    // Replacement wheel handler of selectors and sliders: the event goes to
    // the settings page's scroll content, never to the widget itself.
    void send_wheelevent_to_parent(QWheelEvent* event);

    // ========================================================= run control
    void btn_open_log_viewer_clicked();
    void open_url(QMouseEvent* event);
    void open_version_log();
    void btn_feedback_clicked();
    void btn_send_app_log_clicked();

    // Information box: slot of trigger_QMessageBox_Signal and the window's own
    // notices. Records "Ok" or "GG" in wait_trigger_QMessageBox.
    void trigger_QMessageBox(const QString& title = QString::fromUtf8("提示"), const QString& my_str = QString());

    void set_label_img_show();
    void set_label_img_HP();
    void set_label_cpu_usage(const QString& my_str);
    void set_label_HP(const QString& my_str);
    void activate_loading_win();
    // Runs on the engine's thread just before it asks for a busy pop-up
    // (Main_UI_Signal::before_activate_loading_win): clears the outcome
    // flags, so that an outcome raised from here on belongs to the pop-up
    // being requested, also when it comes before the pop-up exists.
    static void mark_busy_popup_request(Variables& v);

    // ============================================ settings panels: quick slots
    void delete_item_dict_key(const QString& value);
    void clear_other_select(const QString& combobox_id, const QString& key);
    QString combobox_idx_to_item_name(int now_idx);

    // ============================================== run control: game window
    void _bring_selected_window_to_foreground(int now_idx, const std::vector<std::int64_t>& hwnd_list,
                                              QComboBox* comboBox_obj, const QString& err_msg_zh,
                                              const QString& err_msg_en);
    void comboBox_select_window_activated(int now_idx);
    void enum_all_visible_windows(std::int64_t hwnd, std::vector<std::string>& titles);
    void btn_reload_window_list_clicked();

    // ====================================================== settings panels
    void checkBox_auto_atk_enemy_clicked();
    void checkBox_detect_warning_escape_clicked();
    void comboBox_1_activated(int now_idx);
    void comboBox_2_activated(int now_idx);
    void comboBox_3_activated(int now_idx);
    void comboBox_4_activated(int now_idx);
    void comboBox_5_activated(int now_idx);
    void comboBox_6_activated(int now_idx);
    void comboBox_7_activated(int now_idx);
    void comboBox_8_activated(int now_idx);
    void comboBox_expanded_1_activated(int now_idx);
    void comboBox_expanded_2_activated(int now_idx);
    void comboBox_expanded_3_activated(int now_idx);
    void comboBox_expanded_4_activated(int now_idx);
    // The common body of the twelve quick-slot handlers.
    void quick_slot_changed(const QString& slot, int now_idx);
    void checkBox_delay_start_clicked();
    void lineEdit_delay_start_min_textChanged(const QString& my_str);
    void lineEdit_delay_start_sec_textChanged(const QString& my_str);

    // farm-point map editor
    void comboBox_bf_map_activated(const QString& now_str);
    void comboBox_bf_map_mode_activated(int now_idx);
    void comboBox_bf_map_level_activated(int now_idx);
    void update_bf_map_point(std::optional<QPoint> now_point = std::nullopt,
                             std::optional<QString> now_lv = std::nullopt, std::optional<int> now_idx = std::nullopt);
    void label_bf_map_img_mousePressEvent(QMouseEvent* event);
    void label_bf_map_img_mouseReleaseEvent(QMouseEvent* event);
    void label_bf_map_img_mouseMoveEvent(QMouseEvent* event);
    // A point is named by (level label, index in that level's list).
    std::optional<std::pair<QString, int>> bf_map_setting_find_nearest_point(const QPoint& pos,
                                                                             double threshold = 15.0);
    bool bf_map_setting_is_nearest_point(const QPoint& pos,
                                         const std::optional<std::pair<QString, int>>& now_drag_idx = std::nullopt,
                                         double threshold = 15.0);
    void bf_map_setting_delete_nearest_point(const QPoint& pos);
    // The chosen map as the current server type's points store it.
    std::string current_farm_map_name();
    // One move (or the drop) of the pending drag; false when the drag ended
    // on a refusal or because its point is gone.
    bool farm_point_drag_step(QMouseEvent* event, bool drop);

    // hotkey page
    void btn_hotkey_reset_clicked();
    void comboBox_hotkey_activated(QComboBox* comboBox_obj, const QString& cfg_key, const QString& now_str);

    // ============================================ run control: background mode
    void set_bg_setting_ui_to_disable();
    void set_bg_setting_ui_to_start();
    void btn_bg_setting_check_init_clicked();
    void append_text_to_textEdit_bg_setting(const QString& my_str);
    void set_comboBox_bg_setting_list_windows();
    void comboBox_bg_setting_list_windows_activated(int now_idx);
    void btn_bg_setting_bind_clicked();
    void set_btn_bg_setting_check_bg_screen_enabled();
    void btn_bg_setting_check_bg_screen_clicked();
    void set_label_bg_setting_check_bg_screen();

    // ======================================================= language switch
    void trans_to_zh_TW();
    void trans_to_en_US();
    void btn_translate_clicked();
    void translate_timer_timeout();

    // ====================================================== settings panels
    void slider_timeout_value_changed(int value);
    void checkBox_is_bg_mode_clicked();
    void checkBox_more_debug_info_clicked();
    void checkBox_extend_loading_time_clicked();
    void checkBox_telegram_id_clicked();
    void lineEdit_telegram_id_changed(const QString& my_str);
    void btn_telegram_test_clicked();
    void lineEdit_telegram_name_changed(const QString& my_str);
    void telegram_test_timer_timeout();
    void checkBox_search_zuve_clicked();
    void checkBox_detect_dead_clicked();
    void slider_resurrect_limit_valueChanged(int value);
    void comboBox_resurrect_click_num_activated(int now_idx);
    void checkBox_detect_HP_clicked();
    void comboBox_escape_method_activated(int now_idx);
    void slider_escape_HP_valueChanged(int value);
    void checkBox_return_to_afk_clicked();
    void checkBox_detect_atk_escape_clicked();
    void slider_escape_limit_valueChanged(int value);
    void slider_escape_return_delay_valueChanged(int value);
    void comboBox_cancel_fly_method_activated(int now_idx);
    void checkBox_auto_buy_water_clicked();
    void slider_HP_min_valueChanged(int value);
    void slider_blue_min_valueChanged(int value);
    void slider_white_min_valueChanged(int value);
    void slider_tp_min_valueChanged(int value);
    void slider_home_min_valueChanged(int value);
    void checkBox_group_monster_clicked();
    void checkBox_is_orb_clicked();
    void checkBox_HP_low_click_num_clicked();
    void comboBox_HP_low_click_num_activated(int now_idx);
    void slider_HP_low_click_num_valueChanged(int value);
    void checkBox_HP_low_click_num_2_clicked();
    void comboBox_HP_low_click_num_2_activated(int now_idx);
    void slider_HP_low_click_num_2_valueChanged(int value);
    void checkBox_fixed_interval_click_num_clicked();
    void comboBox_fixed_interval_click_num_activated(int now_idx);
    void slider_fixed_interval_click_num_valueChanged(int value);
    void checkBox_fixed_interval_click_num_2_clicked();
    void comboBox_fixed_interval_click_num_2_activated(int now_idx);
    void slider_fixed_interval_click_num_2_valueChanged(int value);

    // ============================================ run control: status panels
    void set_label_status(const QString& my_str);
    void set_label_log(const QString& my_str);
    void set_label_HP_detect(const QString& my_str);
    void set_label_1_detect(const QString& my_str);
    void set_label_2_detect(const QString& my_str);
    void set_label_3_detect(const QString& my_str);
    void set_label_4_detect(const QString& my_str);
    void set_label_5_detect(const QString& my_str);
    void set_label_6_detect(const QString& my_str);
    void set_label_7_detect(const QString& my_str);
    void set_label_8_detect(const QString& my_str);

    // ====================================================== settings panels
    void comboBox_ai_infer_speed_activated(int now_idx);
    void comboBox_server_type_activated(int now_idx);
    void btn_ai_speed_test_clicked();
    void comboBox_zuve_area_activated(int now_idx);
    void comboBox_zuve_area_in_out_activated(int now_idx);
    void comboBox_zuve_dist_activated(int now_idx);
    void checkBox_bf_farm_clicked();
    void comboBox_bf_farm_activated(int now_idx);
    void update_bf_farm_total_num_label();
    void checkBox_bf_farm_start_directly_clicked();
    void checkBox_quellspire_farm_clicked();
    void checkBox_EPIC_farm_clicked();
    // The common body of the three farm-mode switches (0 battlefield,
    // 1 tower, 2 dungeon).
    void farm_mode_clicked(int mode);
    // Runs the model speed-test window modally until it closes.
    void run_ai_speed_test_dialog();
    void comboBox_EPIC_area_activated(int now_idx);
    void checkBox_auto_dismantle_clicked();
    void comboBox_auto_dismantle_activated(int now_idx);
    void slider_dismantle_time_valueChanged(int value);

    // ====================================================== run control
    void update_widget_enable_to_start();
    void update_widget_enable_to_stop();
    void all_widget_enable();
    void all_widget_disable();
    void trigger_stop_game(const QString& my_str, const QString& notification_str = QString());
    void btn_start_clicked();
    void btn_stop_clicked();
    void btn_bg_return_base_clicked();
    void set_log_viewer_html();
    // The two engine signals beyond the table.
    void set_btn_stop_enabled();
    void set_bg_setting_bind_ui_to_enable();

    // ======================================================== shell: chrome
    static QFont change_font(const QString& name, bool is_bold = false);
    bool eventFilter(QObject* obj, QEvent* event) override;
    void buttonClick(QPushButton* btn, const QString& btnName);
    // The seven menu buttons with their hover animators, in menu order.
    std::array<std::pair<QPushButton*, My_Animation*>, 7> menu_animators() const;
    My_Animation* menu_animator(const QPushButton* btn) const;
    void maximize_restore();
    // Centres the window in the available area of its screen, shrunk to fit
    // there where needed (never below its minimum size); before it is shown.
    void open_inside_screen();
    bool returStatus() const { return GLOBAL_STATE; }
    void toggleMenu(bool enable);
    static QString selectMenu(const QString& getStyle);
    static QString deselectMenu(const QString& getStyle);
    void resetStyle(const QString& widget);
    void uiDefinitions();
    void resize_grips();
    void open_anim_finish();
    void on_closing();

protected:
    void closeEvent(QCloseEvent* a0) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

public:
    // ================================================================ data
    std::unique_ptr<Ui_MainWindow> ui;
    dmlog::Logger& logger;
    bool GLOBAL_STATE = false;
    QRect geometry_before_maximise;  // the normal place and size, kept by maximize_restore for the restore
    std::unique_ptr<My_Animation> btn_home_anim;
    std::unique_ptr<My_Animation> btn_widgets_anim;
    std::unique_ptr<My_Animation> btn_about_anim;
    std::unique_ptr<My_Animation> btn_afk_point_setting_anim;
    std::unique_ptr<My_Animation> btn_hotkey_setting_anim;
    std::unique_ptr<My_Animation> btn_bg_setting_anim;
    std::unique_ptr<My_Animation> btn_setting_anim;
    std::unique_ptr<Opne_Close_Animation> open_close_anim;
    QTimer* detect_exception_timer = nullptr;  // released (null) once closing has begun
    CustomGrip* left_grip = nullptr;
    CustomGrip* right_grip = nullptr;
    CustomGrip* top_grip = nullptr;
    CustomGrip* bottom_grip = nullptr;
    WindowShadow* shadow = nullptr;  // the drop shadow in the margin around bgApp
    QSizeGrip* sizegrip = nullptr;
    QPoint dragPos;
    QPoint drag_window_pos;  // where a title drag has put the window so far
    QPropertyAnimation* animation = nullptr;
    QString small_combobox_style;
    QImage temp_img;
    QPixmap about_label_img;
    std::unique_ptr<Version_Log> version_log_win;
    QStringList bf_level_list;
    QStringList epic_hs_level_list;
    QStringList epic_ts_level_list;
    std::optional<std::pair<QString, int>> dragging_point_index;
    QStringList item_combobox_list;
    QImage qimg;
    QPixmap bf_map_qpixmap;
    QTimer* translate_timer = nullptr;
    QTimer* telegram_test_timer = nullptr;

    // ===================================================== shell services
    Variables& vars() const { return *vars_; }
    MessageService& messages() const { return *messages_; }
    // What the engine reads of the window (selected game window, levels,
    // latency, boss ring, background-mode switch).
    std::shared_ptr<MainAppView> main_app_view() const { return main_app_; }
    // Copies the widget values the engine reads into main_app_view().
    void publish_main_app_view();
    // Absolute path of a file of the working folder ("data/images/HP_0.png").
    QString data_path(const QString& rel) const;
    // The page set-ups' common selector rule: font, pop-up style, wheel.
    void setup_selector(QComboBox* box);
    // Routes a widget's wheel events to send_wheelevent_to_parent.
    void route_wheel(QWidget* w);
    // Runs `fn` for mouse events of `w` in place of its own handling.
    void route_mouse(QWidget* w, std::function<void(QMouseEvent*)> press, std::function<void(QMouseEvent*)> release,
                     std::function<void(QMouseEvent*)> move);
    void pause(double seconds) const;
    // Runs `fn`; an exception it raises is logged and goes no further (every
    // slot and event handler of the window runs this way).
    void run_guarded(const std::function<void()>& fn);
    // A slot for `connect` that calls member `m` through run_guarded.
    template <class... A>
    auto guarded_slot(void (UIFunctions::*m)(A...)) {
        return [this, m](A... a) { run_guarded([&] { (this->*m)(a...); }); };
    }

private:
    // Page set-ups of later_init, in their order.
    void setup_home_page();
    void setup_guide_about_pages();
    void setup_farm_point_page();
    void setup_hotkey_page();
    void setup_bg_setting_page();
    void setup_general_options();
    void setup_feature_supply_groups();
    void setup_item_groups();
    void setup_macro_group();
    void load_busy_frames();
    void connect_engine_view();

    Variables* vars_ = nullptr;
    std::shared_ptr<MessageService> messages_;
    std::shared_ptr<MainAppView> main_app_;
    std::function<void(double)> sleep_;
    mutable std::mutex updater_mu_;
    std::shared_ptr<updater::Updater> Updater;
    std::unique_ptr<QIntValidator> delay_min_validator_;
    std::unique_ptr<QIntValidator> delay_sec_validator_;
    QObject* wheel_router_ = nullptr;

    // Settings persistence, language switch, run control and status panels
    // (built at first use, once the layout stands).
    ui_panels::PanelContext& panel_context();
    ui_panels::RunPanels& run_panels();
    ui_panels::LanguageButton& language_button();
    void call_settings_handler(const std::string& name, std::optional<int> value);
    std::shared_ptr<platform::WindowSystem> windows_;
    std::function<bool(const QUrl&)> open_url_;
    std::function<std::string()> version_manifest_url_;
    double version_request_timeout_s_ = 10.0;
    std::function<void(UIFunctions&)> run_feedback_dialog_;
    std::function<void(UIFunctions&)> run_send_app_log_dialog_;
    std::shared_ptr<ui_panels::PanelContext> panel_ctx_;
    std::shared_ptr<ui_panels::RunPanels> run_panels_;
    std::shared_ptr<ui_panels::LanguageButton> language_button_;
};
