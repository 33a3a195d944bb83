// Run control, status panels, game-window selection, the background-mode
// panel, the log viewer and the about page: thin slots over RunPanels
// (dm_ui_run_panels).
#include <QDesktopServices>
#include <QLabel>
#include <QTextEdit>
#include <QUrl>

#include "common/identity.h"
#include "game_variables/variables.h"
#include "net/http_client.h"
#include "platform/platform.h"
#include "sub_widget/feedback.h"
#include "sub_widget/send_app_log.h"
#include "sub_widget/version_log.h"
#include "sub_widget/watched_work.h"
#include "ui_functions/message_service.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"
#include "ui_run_panels/run_panels.h"
#include "ui_run_panels/window_select.h"
#include "ui_tables/version_log_doc.h"
#include "updater/updater.h"

namespace {

const identity::Tamsell* loaded_identity() {
    try {
        return &identity::tamsell();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The desktop's windows, opened at the first call (a window built without a
// display works until a selector needs the desktop).
class DesktopWindows final : public platform::WindowSystem {
public:
    std::vector<platform::WindowInfo> list_top_level_windows() override { return real().list_top_level_windows(); }
    platform::Rect client_rect(platform::WindowId id) override { return real().client_rect(id); }
    platform::Rect client_size(platform::WindowId id) override { return real().client_size(id); }
    platform::WindowId foreground_window() override { return real().foreground_window(); }
    bool bring_to_front(platform::WindowId id) override { return real().bring_to_front(id); }
    bool is_window(platform::WindowId id) override { return real().is_window(id); }
    std::string window_title(platform::WindowId id) override { return real().window_title(id); }

private:
    platform::WindowSystem& real() {
        std::lock_guard<std::mutex> lk(m_);
        if (!real_) real_ = platform::make_x11_platform().windows;
        return *real_;
    }
    std::mutex m_;
    std::shared_ptr<platform::WindowSystem> real_;
};

// Runs a slot body; an error is logged and goes no further than the slot.
template <class F>
void guarded(dmlog::Logger& logger, const char* slot, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        logger.exception(std::string(slot) + ": " + e.what());
    } catch (...) {
        logger.exception(std::string(slot) + ": unknown error");
    }
}

std::string app_title() {
    const identity::Tamsell* id = loaded_identity();
    return id ? id->APP_TITLE : std::string("Duskmere AUTO - Tarnvellisk");
}

}  // namespace

ui_panels::RunPanels& UIFunctions::run_panels() {
    if (run_panels_) return *run_panels_;
    const identity::Tamsell* id = loaded_identity();
    ui_panels::RunPanelsDeps d;
    d.ctx = panel_context();
    if (!windows_) windows_ = std::make_shared<DesktopWindows>();
    d.windows = windows_;
    d.app_title = app_title();
    d.version = vars().version();
    d.notify_box = [this](const QString& text) { messages().information(this, QString::fromUtf8("提示"), text); };
    d.open_url = open_url_ ? open_url_ : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    d.publish_main_app = [this] { publish_main_app_view(); };
    if (version_log_win) {
        d.version_window = version_log_win.get();
        d.version_label = version_log_win->text_label;
        d.version_text = version_log_win->text_edit;
    }
    const bool cpu_only = identity::build_switch(&identity::Tamsell::CPU_ONLY, true);
    std::function<std::string()> url = version_manifest_url_;
    if (!url) {
        const std::string app_name = id ? id->APP_NAME : std::string("Duskmere");
        url = [this, app_name] {
            // The update client's address fields; before it is handed over,
            // the installation's manifest address. Empty: none is installed.
            if (const auto u = updater_client()) {
                if (u->root_url.empty()) return std::string();
                return ui_tables::version_manifest_url(u->root_url, app_name, u->version_ctrl_dir_name,
                                                       u->version_json_name);
            }
            std::string root = vars().install_settings.manifest_base_url;
            while (!root.empty() && root.back() == '/') root.pop_back();
            if (root.empty()) return std::string();
            return ui_tables::version_manifest_url(root, app_name, "version_ctrl", "version.json");
        };
    }
    d.fetch_version = [this, url, cpu_only, timeout = version_request_timeout_s_] {
        const std::string address = url();
        if (address.empty()) return ui_panels::VersionDocument{false, {}, "no update address is installed", true, false};
        // Fetched as the uploads are: on a worker under the busy pop-up,
        // whose cancel ends the request, while this window keeps answering.
        ui_panels::VersionDocument doc;
        const sub_widget::Outcome outcome =
            sub_widget::run_request_under_popup(this, logger, "Version_Log_Worker", [&doc, &address, cpu_only, timeout] {
                const dmnet::Http_Client http;
                doc = ui_panels::fetch_version_document(http, address, cpu_only, timeout);
                return doc.ok;
            });
        if (outcome == sub_widget::Outcome::Cancelled) doc.cancelled = true;
        return doc;
    };
    // The dialogs delete themselves when closed.
    d.run_feedback = [this] {
        if (run_feedback_dialog_)
            run_feedback_dialog_(*this);
        else
            (new Feedback(this))->exec();
    };
    d.run_send_app_log = [this] {
        if (run_send_app_log_dialog_)
            run_send_app_log_dialog_(*this);
        else
            (new Send_App_Log(this))->exec();
    };
    d.is_china = identity::build_switch(&identity::Tamsell::IS_CHINA, false);
    d.product_page_url = vars().install_settings.product_page_url;
    run_panels_ = std::make_shared<ui_panels::RunPanels>(std::move(d));
    return *run_panels_;
}

// ---- run control
void UIFunctions::btn_start_clicked() {
    guarded(logger, "btn_start_clicked", [&] { run_panels().btn_start_clicked(); });
}
void UIFunctions::btn_stop_clicked() {
    guarded(logger, "btn_stop_clicked", [&] { run_panels().btn_stop_clicked(); });
}
void UIFunctions::trigger_stop_game(const QString& my_str, const QString& notification_str) {
    guarded(logger, "trigger_stop_game", [&] { run_panels().trigger_stop_game(my_str, notification_str); });
}
void UIFunctions::update_widget_enable_to_start() {
    guarded(logger, "update_widget_enable_to_start", [&] { run_panels().update_widget_enable_to_start(); });
}
void UIFunctions::update_widget_enable_to_stop() {
    guarded(logger, "update_widget_enable_to_stop", [&] { run_panels().update_widget_enable_to_stop(); });
}
void UIFunctions::all_widget_enable() {
    guarded(logger, "all_widget_enable", [&] { run_panels().all_widget_enable(); });
}
void UIFunctions::all_widget_disable() {
    guarded(logger, "all_widget_disable", [&] { run_panels().all_widget_disable(); });
}
void UIFunctions::btn_bg_return_base_clicked() {}
void UIFunctions::set_btn_stop_enabled() {
    guarded(logger, "set_btn_stop_enabled", [&] { run_panels().set_btn_stop_enabled(); });
}

// ---- status and pictures
void UIFunctions::set_label_status(const QString& my_str) {
    guarded(logger, "set_label_status", [&] { run_panels().set_label_status(my_str); });
}
void UIFunctions::set_label_log(const QString& my_str) {
    guarded(logger, "set_label_log", [&] { run_panels().set_label_text("label_log", my_str); });
}
void UIFunctions::set_label_cpu_usage(const QString& my_str) {
    guarded(logger, "set_label_cpu_usage", [&] { run_panels().set_label_text("label_cpu_usage", my_str); });
}
void UIFunctions::set_label_HP(const QString& my_str) {
    guarded(logger, "set_label_HP", [&] { run_panels().set_label_text("label_HP", my_str); });
}
void UIFunctions::set_label_HP_detect(const QString& my_str) {
    guarded(logger, "set_label_HP_detect", [&] { run_panels().set_label_text("label_HP_detect", my_str); });
}
void UIFunctions::set_label_1_detect(const QString& my_str) {
    guarded(logger, "set_label_1_detect", [&] { run_panels().set_label_text("label_1_detect", my_str); });
}
void UIFunctions::set_label_2_detect(const QString& my_str) {
    guarded(logger, "set_label_2_detect", [&] { run_panels().set_label_text("label_2_detect", my_str); });
}
void UIFunctions::set_label_3_detect(const QString& my_str) {
    guarded(logger, "set_label_3_detect", [&] { run_panels().set_label_text("label_3_detect", my_str); });
}
void UIFunctions::set_label_4_detect(const QString& my_str) {
    guarded(logger, "set_label_4_detect", [&] { run_panels().set_label_text("label_4_detect", my_str); });
}
void UIFunctions::set_label_5_detect(const QString& my_str) {
    guarded(logger, "set_label_5_detect", [&] { run_panels().set_label_text("label_5_detect", my_str); });
}
void UIFunctions::set_label_6_detect(const QString& my_str) {
    guarded(logger, "set_label_6_detect", [&] { run_panels().set_label_text("label_6_detect", my_str); });
}
void UIFunctions::set_label_7_detect(const QString& my_str) {
    guarded(logger, "set_label_7_detect", [&] { run_panels().set_label_text("label_7_detect", my_str); });
}
void UIFunctions::set_label_8_detect(const QString& my_str) {
    guarded(logger, "set_label_8_detect", [&] { run_panels().set_label_text("label_8_detect", my_str); });
}
void UIFunctions::set_label_img_show() {
    guarded(logger, "set_label_img_show", [&] {
        run_panels().set_label_img_show();
        qimg = run_panels().qimg();
    });
}
void UIFunctions::set_label_img_HP() {
    guarded(logger, "set_label_img_HP", [&] {
        run_panels().set_label_img_HP();
        qimg = run_panels().qimg();
    });
}

// ---- game-window selection
void UIFunctions::_bring_selected_window_to_foreground(int now_idx, const std::vector<std::int64_t>& hwnd_list,
                                                       QComboBox* comboBox_obj, const QString& err_msg_zh,
                                                       const QString& err_msg_en) {
    guarded(logger, "_bring_selected_window_to_foreground", [&] {
        run_panels();
        ui_panels::bring_selected_window_to_foreground(panel_context(), *windows_, now_idx, hwnd_list, comboBox_obj,
                                                       err_msg_zh, err_msg_en);
    });
}
void UIFunctions::comboBox_select_window_activated(int now_idx) {
    guarded(logger, "comboBox_select_window_activated",
            [&] { run_panels().comboBox_select_window_activated(now_idx); });
}
void UIFunctions::enum_all_visible_windows(std::int64_t hwnd, std::vector<std::string>& titles) {
    // The per-window test on one window of the desktop (the selectors list
    // through list_game_windows, which applies the same test to every window).
    guarded(logger, "enum_all_visible_windows", [&] {
        run_panels();
        const auto id = static_cast<platform::WindowId>(hwnd);
        if (!windows_->is_window(id)) return;
        for (const platform::WindowInfo& w : windows_->list_top_level_windows())
            if (w.id == id && ui_tables::is_listed_game_window(w.visible, w.title, app_title()))
                titles.push_back(w.title);
    });
}
void UIFunctions::btn_reload_window_list_clicked() {
    guarded(logger, "btn_reload_window_list_clicked", [&] { run_panels().btn_reload_window_list_clicked(); });
}

// ---- background-mode panel
void UIFunctions::set_bg_setting_ui_to_disable() {
    guarded(logger, "set_bg_setting_ui_to_disable", [&] { run_panels().set_bg_setting_ui_to_disable(); });
}
void UIFunctions::set_bg_setting_ui_to_start() {
    guarded(logger, "set_bg_setting_ui_to_start", [&] { run_panels().set_bg_setting_ui_to_start(); });
}
void UIFunctions::btn_bg_setting_check_init_clicked() {
    guarded(logger, "btn_bg_setting_check_init_clicked", [&] { run_panels().btn_bg_setting_check_init_clicked(); });
}
void UIFunctions::append_text_to_textEdit_bg_setting(const QString& my_str) {
    guarded(logger, "append_text_to_textEdit_bg_setting",
            [&] { run_panels().append_text_to_textEdit_bg_setting(my_str); });
}
void UIFunctions::set_comboBox_bg_setting_list_windows() {
    guarded(logger, "set_comboBox_bg_setting_list_windows",
            [&] { run_panels().set_comboBox_bg_setting_list_windows(); });
}
void UIFunctions::comboBox_bg_setting_list_windows_activated(int now_idx) {
    guarded(logger, "comboBox_bg_setting_list_windows_activated",
            [&] { run_panels().comboBox_bg_setting_list_windows_activated(now_idx); });
}
void UIFunctions::btn_bg_setting_bind_clicked() {
    guarded(logger, "btn_bg_setting_bind_clicked", [&] { run_panels().btn_bg_setting_bind_clicked(); });
}
void UIFunctions::set_btn_bg_setting_check_bg_screen_enabled() {
    guarded(logger, "set_btn_bg_setting_check_bg_screen_enabled",
            [&] { run_panels().set_btn_bg_setting_check_bg_screen_enabled(); });
}
void UIFunctions::btn_bg_setting_check_bg_screen_clicked() {
    guarded(logger, "btn_bg_setting_check_bg_screen_clicked",
            [&] { run_panels().btn_bg_setting_check_bg_screen_clicked(); });
}
void UIFunctions::set_label_bg_setting_check_bg_screen() {
    guarded(logger, "set_label_bg_setting_check_bg_screen", [&] {
        run_panels().set_label_bg_setting_check_bg_screen();
        qimg = run_panels().qimg();
    });
}
void UIFunctions::set_bg_setting_bind_ui_to_enable() {
    guarded(logger, "set_bg_setting_bind_ui_to_enable", [&] { run_panels().set_bg_setting_bind_ui_to_enable(); });
}

// ---- log viewer and about page
void UIFunctions::btn_open_log_viewer_clicked() {
    guarded(logger, "btn_open_log_viewer_clicked", [&] { run_panels().btn_open_log_viewer_clicked(); });
}
void UIFunctions::set_log_viewer_html() {
    guarded(logger, "set_log_viewer_html", [&] { run_panels().set_log_viewer_html(); });
}
void UIFunctions::open_url(QMouseEvent*) {
    guarded(logger, "open_url", [&] { run_panels().open_url(); });
}
void UIFunctions::open_version_log() {
    guarded(logger, "open_version_log", [&] { run_panels().open_version_log(); });
}
void UIFunctions::btn_feedback_clicked() {
    guarded(logger, "btn_feedback_clicked", [&] { run_panels().btn_feedback_clicked(); });
}
void UIFunctions::btn_send_app_log_clicked() {
    guarded(logger, "btn_send_app_log_clicked", [&] { run_panels().btn_send_app_log_clicked(); });
}
