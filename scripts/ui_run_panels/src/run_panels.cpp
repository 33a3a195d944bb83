#include "ui_run_panels/run_panels.h"

#include <exception>
#include <filesystem>
#include <iostream>

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "game_variables/variables.h"
#include "ui_run_panels/picture.h"
#include "ui_run_panels/run_lock.h"
#include "ui_run_panels/window_select.h"
#include "ui_tables/log_viewer_page.h"
#include "ui_tables/version_log_doc.h"

namespace ui_panels {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// Tells the GUI thread that the log page's build has ended. The news is a
// signal without arguments, so the only thing that crosses threads inside
// Qt's queued event is Qt's own; the outcome is left in the panel's
// members and read after the build's thread is joined.
class LogPageNews : public QObject {
    Q_OBJECT
public:
    Q_SIGNAL void built();
};

RunPanels::RunPanels(RunPanelsDeps deps) : d_(std::move(deps)), ctx_(d_.ctx) {}

RunPanels::~RunPanels() {
    // The build signals its news through log_page_news_; joined first, deleted
    // after, so nothing reaches a panel that is gone.
    if (log_page_thread_.joinable()) log_page_thread_.join();
    log_page_news_.reset();
}

QWidget* RunPanels::w(const char* name) const { return widget<QWidget>(ctx_.root, name); }

// ---------------------------------------------------------------------------
// Run control
// ---------------------------------------------------------------------------

void RunPanels::btn_start_clicked() {
    ctx_.logger->info("start_game begin");
    ctx_.vars->start_flag = true;
    ctx_.vars->start_flag_dm_init_done = false;
    all_widget_disable();
    ctx_.logger->info("start_game finish");
}

void RunPanels::btn_stop_clicked() {
    ctx_.logger->info("stop_game begin");
    ctx_.vars->start_flag = false;
    all_widget_disable();
    ctx_.logger->info("stop_game finish");
}

void RunPanels::trigger_stop_game(const QString& my_str, const QString& notification_str) {
    try {
        // The stop step reads it after it sees start_flag cleared.
        ctx_.vars->trigger_stop_from_button = false;
        btn_stop_clicked();
        if (!my_str.isEmpty()) widget<QLabel>(ctx_.root, "label_log")->setText(my_str);
        if (!notification_str.isEmpty() && d_.notify_box) d_.notify_box(notification_str);
    } catch (const std::exception& e) {
        ctx_.logger->exception(e.what());
    }
}

void RunPanels::update_widget_enable_to_start() { set_run_locked(ctx_, ui_tables::ControlState::Running); }

void RunPanels::update_widget_enable_to_stop() {
    set_run_locked(ctx_, ui_tables::ControlState::Stopped);
    // The reading is taken only while a run is asked for: with none, the
    // label goes back to its idle text instead of holding a stale figure.
    try {
        widget<QLabel>(ctx_.root, "label_cpu_usage")->setText(QStringLiteral("CPU usage : -%"));
    } catch (const std::exception& e) {
        ctx_.logger->exception(e.what());
    }
}

void RunPanels::all_widget_enable() { set_all_run_locked(ctx_, true); }

void RunPanels::all_widget_disable() { set_all_run_locked(ctx_, false); }

void RunPanels::set_btn_stop_enabled() {
    try {
        w("btn_stop")->setEnabled(true);
    } catch (const std::exception& e) {
        ctx_.logger->exception(e.what());
    }
}

// ---------------------------------------------------------------------------
// Status and pictures
// ---------------------------------------------------------------------------

void RunPanels::set_label_status(const QString& my_str) {
    try {
        QLabel* label = widget<QLabel>(ctx_.root, "label_status");
        label->setText(my_str);
        if (const auto style = ui_tables::status_style_for(my_str.toStdString()))
            label->setStyleSheet(QString::fromStdString(*style));
    } catch (const std::exception& e) {
        ctx_.logger->exception(e.what());
    }
}

void RunPanels::set_label_text(const char* label, const QString& my_str) {
    widget<QLabel>(ctx_.root, label)->setText(my_str);
}

void RunPanels::set_label_img_show() {
    try {
        const ImagePtr picture = ctx_.vars->img_cv2.get();
        QImage img = show_picture(ctx_, widget<QLabel>(ctx_.root, "label_img_show"), picture, true);
        if (!img.isNull()) qimg_ = std::move(img);
    } catch (const std::exception& e) {
        ctx_.logger->exception(e.what());
    }
}

void RunPanels::set_label_img_HP() {
    try {
        const ImagePtr picture = ctx_.vars->img_cv2_HP.get();
        QImage img = show_picture(ctx_, widget<QLabel>(ctx_.root, "label_img_HP"), picture, false);
        if (!img.isNull()) qimg_ = std::move(img);
    } catch (const std::exception& e) {
        ctx_.logger->exception(e.what());
    }
}

// ---------------------------------------------------------------------------
// Game-window selection
// ---------------------------------------------------------------------------

void RunPanels::btn_reload_window_list_clicked() {
    auto* combo = widget<QComboBox>(ctx_.root, "comboBox_select_window");
    const ui_tables::WindowList list = list_game_windows(*d_.windows, d_.app_title);
    fill_window_selector(combo, ctx_.vars->window_hwnd_list, list);
    if (d_.publish_main_app) d_.publish_main_app();
    const bool zh = ctx_.zh();
    if (!list.found_any())
        ctx_.message_box(zh ? u8("錯誤") : u8("ERROR"),
                         zh ? u8("沒有找到任何遊戲視窗, 請確認遊戲已啟動且沒有縮小到工具列")
                            : u8("No game window found, please make sure the game is running and the window is not "
                                 "minimized to the taskbar"));
    else
        ctx_.message_box(zh ? u8("提示") : u8("INFO"), zh ? u8("視窗列表已重新整理") : u8("Window list reloaded"));
}

void RunPanels::comboBox_select_window_activated(int now_idx) {
    auto* combo = widget<QComboBox>(ctx_.root, "comboBox_select_window");
    bring_selected_window_to_foreground(ctx_, *d_.windows, now_idx, ctx_.vars->window_hwnd_list.get(), combo,
                                        u8("視窗不存在, 請重新整理視窗列表"),
                                        u8("Window does not exist, please reload the window list"));
    if (d_.publish_main_app) d_.publish_main_app();
}

// ---------------------------------------------------------------------------
// Background-mode panel
// ---------------------------------------------------------------------------

void RunPanels::apply_bg_controls(ui_tables::BgPanelEvent event) {
    const ui_tables::BgPanelControls c = ui_tables::bg_panel_controls(event);
    if (c.check_init) w("btn_bg_setting_check_init")->setEnabled(*c.check_init);
    if (c.window_list) w("comboBox_bg_setting_list_windows")->setEnabled(*c.window_list);
    if (c.bind) w("btn_bg_setting_bind")->setEnabled(*c.bind);
    if (c.check_screen) w("btn_bg_setting_check_bg_screen")->setEnabled(*c.check_screen);
}

void RunPanels::btn_bg_setting_check_init_clicked() {
    Variables& v = *ctx_.vars;
    if (!v.dm_debug_start_flag.load()) {
        // The check starts its own plugin server and link: never while a run
        // is requested, active or stopping, since it would take over the run's link.
        const bool run_busy = v.start_flag.load() || v.init_start_run_model.load() ||
                              v.start_flag_dm_init_done.load() || !w("btn_start")->isEnabled();
        if (run_busy) {
            const bool zh = ctx_.zh();
            ctx_.message_box(zh ? u8("錯誤") : u8("ERROR"),
                             zh ? u8("請先 停止掛機, 再檢查系統環境") : u8("Please stop running first"));
            return;
        }
        widget<QTextEdit>(ctx_.root, "textEdit_bg_setting")->clear();
        widget<QComboBox>(ctx_.root, "comboBox_bg_setting_list_windows")->clear();
        apply_bg_controls(ui_tables::BgPanelEvent::CheckStarted);
        v.dm_bind_start_flag = false;
        v.dm_select_window.set({std::string(), -1});
        v.dm_check_bg_screen_flag = false;
        widget<QPushButton>(ctx_.root, "btn_bg_setting_check_init")->setText("Stop");
        v.dm_debug_start_flag = true;
        return;
    }
    apply_bg_controls(ui_tables::BgPanelEvent::CheckStopped);
    v.dm_check_bg_screen_flag = false;
    v.dm_debug_start_flag = false;
    // The worker answers a stop only for a check it has taken up; a stop
    // before that gets no answer, so the panel returns to its start state itself.
    if (!v.dm_debug_check_open.load()) set_bg_setting_ui_to_start();
}

void RunPanels::comboBox_bg_setting_list_windows_activated(int index) {
    auto* combo = widget<QComboBox>(ctx_.root, "comboBox_bg_setting_list_windows");
    bring_selected_window_to_foreground(ctx_, *d_.windows, index, ctx_.vars->dm_window_hwnd_list.get(), combo,
                                        u8("視窗不存在, 請按下 Stop 重新檢查環境"),
                                        u8("Window does not exist, please press Stop to recheck the environment"));
}

void RunPanels::btn_bg_setting_bind_clicked() {
    Variables& v = *ctx_.vars;
    if (v.dm_bind_start_flag.load()) return;
    auto* combo = widget<QComboBox>(ctx_.root, "comboBox_bg_setting_list_windows");
    v.dm_select_window.set({combo->currentText().toStdString(), combo->currentIndex()});
    apply_bg_controls(ui_tables::BgPanelEvent::BindTaken);
    v.dm_bind_start_flag = true;
}

void RunPanels::btn_bg_setting_check_bg_screen_clicked() {
    Variables& v = *ctx_.vars;
    if (v.dm_check_bg_screen_flag.load()) return;
    apply_bg_controls(ui_tables::BgPanelEvent::ScreenTaken);
    v.dm_check_bg_screen_flag = true;
}

void RunPanels::set_bg_setting_ui_to_disable() { apply_bg_controls(ui_tables::BgPanelEvent::ToDisable); }

void RunPanels::set_bg_setting_ui_to_start() {
    widget<QPushButton>(ctx_.root, "btn_bg_setting_check_init")
        ->setText(QString::fromStdString(ui_tables::bg_check_start_text(ctx_.zh() ? "zh-TW" : "en-US")));
    apply_bg_controls(ui_tables::BgPanelEvent::ToStart);
}

void RunPanels::append_text_to_textEdit_bg_setting(const QString& my_str) {
    auto* box = widget<QTextEdit>(ctx_.root, "textEdit_bg_setting");
    QString text = box->toPlainText();
    text += my_str == QLatin1String("stop") ? my_str : my_str + QLatin1Char('\n');
    box->setPlainText(text);
    box->moveCursor(QTextCursor::End);
}

void RunPanels::set_comboBox_bg_setting_list_windows() {
    auto* combo = widget<QComboBox>(ctx_.root, "comboBox_bg_setting_list_windows");
    const ui_tables::WindowList list = list_game_windows(*d_.windows, d_.app_title);
    fill_window_selector(combo, ctx_.vars->dm_window_hwnd_list, list);
    const bool zh = ctx_.zh();
    if (!list.found_any()) {
        apply_bg_controls(ui_tables::BgPanelEvent::NoWindows);
        ctx_.message_box(zh ? u8("錯誤") : u8("ERROR"),
                         zh ? u8("沒有找到任何遊戲視窗, 請確認遊戲已啟動且沒有縮小到工具列, 按下 Stop 後, 再重新檢查系統環境")
                            : u8("No game window found, please make sure the game is running and not minimized to the "
                                 "taskbar. Press Stop and then recheck the system environment."));
        return;
    }
    apply_bg_controls(ui_tables::BgPanelEvent::WindowsListed);
    ctx_.message_box(u8("INFO"), zh ? u8("請從下拉選單中選擇一個遊戲視窗進行綁定, 然後點選 \"綁定\" 按鈕")
                                    : u8("Please select a game window from the dropdown menu to bind, and then click "
                                         "the \"Bind\" button"));
}

void RunPanels::set_btn_bg_setting_check_bg_screen_enabled() {
    apply_bg_controls(ui_tables::BgPanelEvent::ScreenEnabled);
}

void RunPanels::set_label_bg_setting_check_bg_screen() {
    try {
        const ImagePtr picture = ctx_.vars->dm_label_bg_setting_check_bg_screen_img_cv2.get();
        QImage img = show_picture(ctx_, widget<QLabel>(ctx_.root, "label_bg_setting_check_bg_screen"), picture, true);
        if (!img.isNull()) qimg_ = std::move(img);
    } catch (const std::exception& e) {
        ctx_.logger->exception(e.what());
    }
}

void RunPanels::set_bg_setting_bind_ui_to_enable() { apply_bg_controls(ui_tables::BgPanelEvent::BindRefused); }

// ---------------------------------------------------------------------------
// Log viewer
// ---------------------------------------------------------------------------

void RunPanels::report_log_page_failure(const std::string& error) {
    std::cout << "發生未知錯誤: " << error << std::endl;
    ctx_.logger->warning("log viewer: page not built: " + error);
    if (ctx_.zh())
        ctx_.message_box(u8("錯誤"), u8("無法建立詳細紀錄的網頁:\n") + QString::fromStdString(error));
    else
        ctx_.message_box(u8("ERROR"),
                         u8("The detailed log page could not be built:\n") + QString::fromStdString(error));
}

bool RunPanels::set_log_viewer_html() {
    const Variables& v = *ctx_.vars;
    std::string error;
    if (ui_tables::set_log_viewer_html(v.abs_path(v.LOG_VIEWER_SOURCE_JSON_FILE), v.abs_path(v.LOG_VIEWER_HTML_FILE),
                                       &error))
        return true;
    report_log_page_failure(error);
    return false;
}

void RunPanels::btn_open_log_viewer_clicked() {
    if (log_page_thread_.joinable()) {
        ctx_.logger->info("log viewer: the page is still being built");
        return;
    }
    const Variables& v = *ctx_.vars;
    const std::filesystem::path source = v.abs_path(v.LOG_VIEWER_SOURCE_JSON_FILE);
    const std::filesystem::path page = v.abs_path(v.LOG_VIEWER_HTML_FILE);
    if (!log_page_news_) {
        log_page_news_ = std::make_unique<LogPageNews>();
        QObject::connect(log_page_news_.get(), &LogPageNews::built, log_page_news_.get(),
                         [this] { log_page_built(); }, Qt::QueuedConnection);
    }
    LogPageNews* news = log_page_news_.get();
    log_page_thread_ = std::thread([this, news, source, page] {
        log_page_error_.clear();
        log_page_ok_ = ui_tables::set_log_viewer_html(source, page, &log_page_error_);
        Q_EMIT news->built();
    });
}

void RunPanels::log_page_built() {
    if (!log_page_thread_.joinable()) return;
    log_page_thread_.join();
    try {
        if (!log_page_ok_) {
            report_log_page_failure(log_page_error_);
            // An older page is still worth showing; without one there is nothing to open.
            const Variables& v = *ctx_.vars;
            std::error_code ec;
            if (!std::filesystem::is_regular_file(v.abs_path(v.LOG_VIEWER_HTML_FILE), ec)) return;
        }
        open_log_page();
    } catch (const std::exception& e) {
        ctx_.logger->exception(std::string("log viewer: ") + e.what());
    }
}

void RunPanels::open_log_page() {
    const Variables& v = *ctx_.vars;
    const QString path = QString::fromStdString(std::filesystem::absolute(v.abs_path(v.LOG_VIEWER_HTML_FILE)).string());
    if (d_.open_url && d_.open_url(QUrl::fromLocalFile(path))) return;
    // No program on this desktop opens web pages: say where the page is.
    ctx_.logger->warning("log viewer: no program opened " + path.toStdString());
    if (ctx_.zh())
        ctx_.message_box(u8("提示"), u8("找不到可以開啟網頁的程式, 詳細紀錄的網頁在:\n") + path);
    else
        ctx_.message_box(u8("INFO"), u8("No program to open web pages was found. The detailed log page is at:\n") + path);
}

// ---------------------------------------------------------------------------
// About page
// ---------------------------------------------------------------------------

void RunPanels::open_version_log() {
    if (!d_.version_window || !d_.version_label || !d_.version_text) return;
    if (d_.version_window->isVisible()) return;
    d_.version_label->setText(QString::fromStdString("Now Version : v" + d_.version));
    const VersionDocument doc =
        d_.fetch_version ? d_.fetch_version() : VersionDocument{false, {}, "no manifest source", true, false};
    if (doc.cancelled) {
        ctx_.logger->info("version log: request cancelled");
        return;
    }
    if (!doc.ok) {
        if (doc.no_address)
            ctx_.logger->info("version log: " + doc.error);
        else
            ctx_.logger->error("version log: " + doc.error);
        const std::string lang = ctx_.zh() ? "zh-TW" : "en-US";
        const ui_tables::UserMessage m = doc.no_address ? ui_tables::version_log_no_address_message(lang)
                                                        : ui_tables::version_log_failed_message(lang);
        ctx_.message_box(QString::fromStdString(m.title), QString::fromStdString(m.text));
        return;
    }
    // Manifest texts are shown as text: raw HTML in them is not interpreted.
    d_.version_text->document()->setMarkdown(QString::fromStdString(doc.markdown),
                                             QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    d_.version_window->show();
}

void RunPanels::btn_feedback_clicked() {
    if (d_.is_china) return;
    if (d_.run_feedback) d_.run_feedback();
}

void RunPanels::btn_send_app_log_clicked() {
    const bool zh = ctx_.zh();
    if (d_.is_china) {
        ctx_.message_box(zh ? u8("提示") : u8("INFO"), zh ? u8("中國地區用戶, 請透過微信反饋問題")
                                                         : u8("For users in mainland China, please provide feedback through WeChat"));
        return;
    }
    if (ctx_.vars->start_flag.load()) {
        ctx_.message_box(zh ? u8("錯誤") : u8("ERROR"), zh ? u8("請先 停止掛機, 再按此按鈕") : u8("Please stop running"));
        return;
    }
    if (d_.run_send_app_log) d_.run_send_app_log();
}

void RunPanels::open_url() {
    if (d_.product_page_url.empty()) {
        ctx_.logger->info("open_url: no product page address is installed");
        return;
    }
    if (d_.open_url) d_.open_url(QUrl(QString::fromStdString(d_.product_page_url)));
}

}  // namespace ui_panels

#include "run_panels.moc"
