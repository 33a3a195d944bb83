// The main window's first construction step and its application-level
// slots: exception watch, busy pop-up, update client, wheel redirection.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QIntValidator>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <thread>

#include "sub_widget/animations.h"
#include "sub_widget/loading_popup.h"
#include "sub_widget/version_log.h"
#include "event_hook.h"
#include "game_ctrl/main_app_view.h"
#include "game_variables/variables.h"
#include "app_settings/app_settings.h"
#include "ui_functions/custom_grips.h"
#include "ui_functions/message_service.h"
#include "ui_functions/tool_tips.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"

QMessageBox::StandardButton QtMessageService::information(QWidget* parent, const QString& title,
                                                          const QString& text) {
    return QMessageBox::information(parent, title, text);
}

QMessageBox::StandardButton QtMessageService::question(QWidget* parent, const QString& title, const QString& text,
                                                       QMessageBox::StandardButton default_button) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, default_button);
}

UIFunctions::UIFunctions(UIFunctionsDeps deps)
    : QMainWindow(nullptr), ui(std::make_unique<Ui_MainWindow>()), logger(dmlog::get_logger("Main_UI")) {
    vars_ = deps.vars ? deps.vars : &my_var();
    messages_ = deps.messages ? deps.messages : std::make_shared<QtMessageService>();
    main_app_ = deps.main_app ? deps.main_app : std::make_shared<MainAppView>();
    sleep_ = deps.sleep;
    windows_ = deps.windows;
    open_url_ = deps.open_url;
    version_manifest_url_ = deps.version_manifest_url;
    version_request_timeout_s_ = deps.version_request_timeout_s;
    run_feedback_dialog_ = deps.run_feedback_dialog;
    run_send_app_log_dialog_ = deps.run_send_app_log_dialog;

    // The window's own font family and size for every widget that names
    // none, before the widgets are made.
    ui_main::use_window_font();
    ui->setupUi(this);
    GLOBAL_STATE = false;
    setWindowOpacity(0.0);  // invisible until the opening fade
    Settings::ENABLE_CUSTOM_TITLE_BAR = true;
    setWindowTitle(QString::fromStdString(vars().APP_TITLE_WINDOW_NUM));
    uiDefinitions();
    tool_tips::show_in_theme(this);

    ui->toggleButton->setCheckable(true);
    connect(ui->toggleButton, &QPushButton::clicked, this, [this] { run_guarded([this] { toggleMenu(true); }); });
    const std::array<std::pair<QPushButton*, std::unique_ptr<My_Animation>*>, 7> menu{{
        {ui->btn_home, &btn_home_anim},
        {ui->btn_guide, &btn_widgets_anim},
        {ui->btn_about, &btn_about_anim},
        {ui->btn_afk_point_setting, &btn_afk_point_setting_anim},
        {ui->btn_hotkey_setting, &btn_hotkey_setting_anim},
        {ui->btn_bg_setting, &btn_bg_setting_anim},
        {ui->btn_setting, &btn_setting_anim},
    }};
    for (const auto& [btn, anim] : menu) {
        btn->installEventFilter(this);
        *anim = std::make_unique<My_Animation>(btn);
        QPushButton* b = btn;
        connect(b, &QPushButton::clicked, this, [this, b] { run_guarded([this, b] { buttonClick(b, b->objectName()); }); });
    }
    ui->stackedWidget->setCurrentWidget(ui->home);
    ui->btn_home->setStyleSheet(selectMenu(ui->btn_home->styleSheet()));

    open_close_anim = std::make_unique<Opne_Close_Animation>(this, [this] { open_anim_finish(); });
    detect_exception_timer = new QTimer();
    connect(detect_exception_timer, &QTimer::timeout, this, [this] { detect_exception(); });
}

UIFunctions::~UIFunctions() { delete detect_exception_timer; }

void UIFunctions::show_with_fade_in() {
    open_inside_screen();
    // The fade starts once the window's first picture has been painted and
    // sent: on a busy machine that first paint can outlast the whole fade,
    // and a fade timed from show() would then reach the server as its first
    // and last value only. The window stays transparent until then.
    show();
    QWindow* win = windowHandle();
    auto* fade = new QTimer(this);  // also the fallback: no expose reported within 2 s
    fade->setSingleShot(true);
    connect(fade, &QTimer::timeout, this, [this, fade] {
        fade->deleteLater();
        open_close_anim->open_anim();
    });
    if (win) {
        auto* exposed = new EventHook(fade, [win, fade](QObject*, QEvent* e) {
            // Queued: the paint of this expose runs first.
            if (e->type() == QEvent::Expose && win->isExposed() && fade->interval() != 0) fade->start(0);
            return false;
        });
        win->installEventFilter(exposed);
    }
    fade->start(2000);
}

void UIFunctions::set_Updater_class(std::shared_ptr<updater::Updater> client) {
    std::lock_guard<std::mutex> lk(updater_mu_);
    Updater = std::move(client);
}

std::shared_ptr<updater::Updater> UIFunctions::updater_client() const {
    std::lock_guard<std::mutex> lk(updater_mu_);
    return Updater;
}

void UIFunctions::run_guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        logger.exception("main window handler FAILED");
    }
}

void UIFunctions::pause(double seconds) const {
    if (sleep_) {
        sleep_(seconds);
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

QString UIFunctions::data_path(const QString& rel) const {
    return QString::fromStdString(vars().abs_path(rel.toStdString()).string());
}

// ------------------------------------------------------ exception watch

std::string UIFunctions::worker_failure_text(const std::string& reason, const std::string& log_name) {
    // A library's error can run to pages; the box keeps its head, the log all.
    constexpr std::size_t kMaxReason = 1500;
    std::string shown = reason;
    if (shown.size() > kMaxReason) {
        std::size_t cut = kMaxReason;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        shown = shown.substr(0, cut) + " ...";
    }
    std::string text = "程式發生錯誤, 即將關閉 (An error stopped the program, it will close now)";
    text += shown.empty() ? std::string(".") : ":\n" + shown;
    return text + "\n\n詳細記錄 (details): " + log_name;
}

void UIFunctions::detect_exception() {
    auto release_timer = [this] {
        if (!detect_exception_timer) return;
        detect_exception_timer->stop();
        detect_exception_timer->deleteLater();  // after this delivery has returned
        detect_exception_timer = nullptr;
    };
    try {
        if (vars().on_closing_flag.load()) {
            release_timer();
            return;
        }
        if (vars().is_exception.load()) {
            logger.info("in detect_thread_alived, some thread died");
            pause(0.5);
            logger.info("in detect_thread_alived, going to kill Main_app");
            release_timer();
            // The user learns why before the window goes; the close then
            // saves the settings as always.
            try {
                const std::string text = worker_failure_text(vars().failure_reason.get(), vars().app_log_name);
                logger.error("worker failure box: " + text);
                messages().information(this, QStringLiteral("Exception"), QString::fromStdString(text));
            } catch (...) {
                logger.exception("worker failure box FAILED");
            }
            on_closing();
        }
    } catch (...) {
        logger.exception("detect_exception FAILED");
    }
}

// ------------------------------------------------------------ busy pop-up

void UIFunctions::mark_busy_popup_request(Variables& v) {
    v.loading_popup_forced_cancel = false;
    v.loading_error_flag = false;
    v.loading_success_flag = false;
}

void UIFunctions::activate_loading_win() {
    try {
        Variables& v = vars();
        // The engine may report its outcome before this pop-up exists; the
        // pop-up's construction clears the flags, so such an outcome is
        // raised again (a close that early is kept by the pop-up itself).
        const bool early_error = v.loading_error_flag.load();
        const bool early_success = v.loading_success_flag.load();
        auto* popup = new Loading_Popup(this, false);
        if (early_error) v.loading_error_flag = true;
        if (early_success) v.loading_success_flag = true;
        popup->exec();  // deletes itself when closed
        if (v.loading_popup_forced_cancel.load()) {
            logger.info("user cancel Loading_Popup window");
        } else if (v.loading_error_flag.load()) {
            logger.info("Error");
        } else {
            logger.info("Success");
        }
    } catch (...) {
        logger.exception("activate_loading_win FAILED");
    }
}

// ------------------------------------------------------------ wheel

void UIFunctions::send_wheelevent_to_parent(QWheelEvent* event) {
    QApplication::sendEvent(ui->scrollAreaWidget_setting, event);
}

void UIFunctions::route_wheel(QWidget* w) {
    if (!wheel_router_) {
        wheel_router_ = new EventHook(this, [this](QObject*, QEvent* e) {
            if (e->type() != QEvent::Wheel) return false;
            run_guarded([&] { send_wheelevent_to_parent(static_cast<QWheelEvent*>(e)); });
            return true;  // the widget's own wheel handling never runs
        });
    }
    w->installEventFilter(wheel_router_);
}

void UIFunctions::route_mouse(QWidget* w, std::function<void(QMouseEvent*)> press,
                              std::function<void(QMouseEvent*)> release, std::function<void(QMouseEvent*)> move) {
    auto* hook = new EventHook(w, [this, press, release, move](QObject*, QEvent* e) {
        const std::function<void(QMouseEvent*)>* fn = nullptr;
        if (e->type() == QEvent::MouseButtonPress) fn = &press;
        if (e->type() == QEvent::MouseButtonRelease) fn = &release;
        if (e->type() == QEvent::MouseMove) fn = &move;
        if (!fn || !*fn) return false;
        run_guarded([&] { (*fn)(static_cast<QMouseEvent*>(e)); });
        return true;
    });
    w->installEventFilter(hook);
}

void UIFunctions::setup_selector(QComboBox* box) {
    box->setFont(change_font("label_txt"));
    box->setStyleSheet(small_combobox_style);
    route_wheel(box);
}

// ------------------------------------------------------ the engine's view

void UIFunctions::publish_main_app_view() {
    MainAppSnapshot s;
    s.select_window_index = ui->comboBox_select_window->currentIndex();
    s.select_window_title = ui->comboBox_select_window->currentText().toStdString();
    s.bf_farm_text = ui->comboBox_bf_farm->currentText().toStdString();
    s.EPIC_area_text = ui->comboBox_EPIC_area->currentText().toStdString();
    s.ai_infer_speed_index = ui->comboBox_ai_infer_speed->currentIndex();
    s.ai_infer_speed_text = ui->comboBox_ai_infer_speed->currentText().toStdString();
    s.zuve_area_in_out_index = ui->comboBox_zuve_area_in_out->currentIndex();
    s.is_bg_mode_checked = ui->checkBox_is_bg_mode->isChecked();
    main_app_->publish(s);
}

void UIFunctions::connect_engine_view() {
    auto publish = [this] { run_guarded([this] { publish_main_app_view(); }); };
    for (QComboBox* box : {ui->comboBox_select_window, ui->comboBox_bf_farm, ui->comboBox_EPIC_area,
                           ui->comboBox_ai_infer_speed, ui->comboBox_zuve_area_in_out}) {
        connect(box, &QComboBox::currentIndexChanged, this, publish);
        connect(box, &QComboBox::currentTextChanged, this, publish);
    }
    connect(ui->checkBox_is_bg_mode, &QCheckBox::toggled, this, publish);
    publish();
}
