#pragma once
// Run control and status panels of the main window: Start and Stop with the
// three control states, the game-window selector, the status and picture
// displays, the background-mode panel, the log-viewer page and the about
// page's buttons. The main window's slots of the same names call these; the
// outside effects (desktop, boxes, dialogs, the manifest request) come in as
// seams so the panels are tested without a desktop.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QImage>
#include <QString>
#include <QUrl>

#include "platform/window_system.h"
#include "ui_run_panels/panel_context.h"
#include "ui_run_panels/version_fetch.h"
#include "ui_tables/run_controls.h"

class QLabel;
class QObject;
class QTextEdit;

namespace ui_panels {

class LogPageNews;

struct RunPanelsDeps {
    PanelContext ctx;
    std::shared_ptr<platform::WindowSystem> windows;
    std::string app_title;                                   // APP_TITLE
    std::string version;                                     // VERSION
    // The "提示" box of a stop with a reason (modal, parent the main window).
    std::function<void(const QString& text)> notify_box;
    // Opens a local file or address with the desktop's handler.
    std::function<bool(const QUrl&)> open_url;
    // Publishes the selector's index and text for the engine (after changes).
    std::function<void()> publish_main_app;
    // Version log: the window's label, text box and window; the manifest
    // fetch, which keeps the window's event loop running while it waits
    // (the program runs it under the busy pop-up).
    QWidget* version_window = nullptr;
    QLabel* version_label = nullptr;
    QTextEdit* version_text = nullptr;
    std::function<VersionDocument()> fetch_version;
    // The two upload dialogs (modal; return when closed).
    std::function<void()> run_feedback;
    std::function<void()> run_send_app_log;
    bool is_china = false;
    std::string product_page_url;
};

class RunPanels {
public:
    explicit RunPanels(RunPanelsDeps deps);
    ~RunPanels();  // waits for a log page still being built
    RunPanels(const RunPanels&) = delete;
    RunPanels& operator=(const RunPanels&) = delete;

    // ---- run control
    void btn_start_clicked();
    void btn_stop_clicked();
    void trigger_stop_game(const QString& my_str, const QString& notification_str);
    void update_widget_enable_to_start();
    void update_widget_enable_to_stop();
    void all_widget_enable();
    void all_widget_disable();
    void set_btn_stop_enabled();

    // ---- status and pictures
    void set_label_status(const QString& my_str);
    // The twelve plain text displays (label_log, label_cpu_usage, label_HP,
    // label_HP_detect, label_1_detect .. label_8_detect).
    void set_label_text(const char* label, const QString& my_str);
    void set_label_img_show();
    void set_label_img_HP();
    const QImage& qimg() const { return qimg_; }

    // ---- game-window selection
    void btn_reload_window_list_clicked();
    void comboBox_select_window_activated(int now_idx);

    // ---- background-mode panel
    void btn_bg_setting_check_init_clicked();
    void comboBox_bg_setting_list_windows_activated(int index);
    void btn_bg_setting_bind_clicked();
    void btn_bg_setting_check_bg_screen_clicked();
    void set_bg_setting_ui_to_disable();
    void set_bg_setting_ui_to_start();
    void append_text_to_textEdit_bg_setting(const QString& my_str);
    void set_comboBox_bg_setting_list_windows();
    void set_btn_bg_setting_check_bg_screen_enabled();
    void set_label_bg_setting_check_bg_screen();
    void set_bg_setting_bind_ui_to_enable();

    // ---- log viewer
    // Builds the page on a thread of its own (a large source takes seconds),
    // then, back on the GUI thread, says why a build failed and opens the
    // page when there is one. A press while a build runs is ignored.
    void btn_open_log_viewer_clicked();
    // Builds the page on the calling thread; a failure is shown in a box.
    bool set_log_viewer_html();
    bool log_page_building() const { return log_page_thread_.joinable(); }

    // ---- about page
    void open_version_log();
    void btn_feedback_clicked();
    void btn_send_app_log_clicked();
    void open_url();

private:
    void apply_bg_controls(ui_tables::BgPanelEvent event);
    QWidget* w(const char* name) const;
    void log_page_built();
    void report_log_page_failure(const std::string& error);
    void open_log_page();

    RunPanelsDeps d_;
    PanelContext& ctx_;
    QImage qimg_;
    std::thread log_page_thread_;
    // Written by the build's thread, read on the GUI thread once it is joined.
    bool log_page_ok_ = false;
    std::string log_page_error_;
    std::unique_ptr<LogPageNews> log_page_news_;  // the built page's news arrives through it
};

}  // namespace ui_panels
