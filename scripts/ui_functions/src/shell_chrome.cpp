// The main window's chrome: named fonts, frameless title bar and window
// states, left menu and page navigation, resize handling, closing and the
// information boxes.
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QTimer>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "sub_widget/animations.h"
#include "common/regular_file_qt.h"
#include "sub_widget/loading_popup.h"
#include "sub_widget/screen_fit.h"
#include "sub_widget/version_log.h"
#include "event_hook.h"
#include "game_variables/variables.h"
#include "app_settings/app_settings.h"
#include "ui_functions/custom_grips.h"
#include "ui_functions/message_service.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"
#include "ui_functions/window_shadow.h"
#include "platform/qt_display.h"

// ---------------------------------------------------------------- fonts

QFont UIFunctions::change_font(const QString& name, bool is_bold) {
    struct Style {
        const char* name;
        const char* family;
        int points;
        double spacing;  // factor of the point size; 0: none set
    };
    static const std::array<Style, 8> kStyles{{
        {"Title_ch", "GenYoGothic TW R", 14, 0.3},
        {"menu_btn", "Helvetica", 10, 0.2},
        {"normal_btn", "Comic Mono", 15, 0.0},
        {"normal_btn_ch", "GenYoGothic TW R", 14, 0.0},
        {"label_log", "GenYoGothic TW R", 13, 0.2},
        {"version_log", "GenYoGothic TW R", 12, 0.2},
        {"version_log_title", "GenYoGothic TW R", 14, 0.2},
        {"label_txt", "GenYoGothic TW R", 10, 0.2},
    }};
    for (const Style& s : kStyles) {
        if (name != QLatin1String(s.name)) continue;
        QFont font(QString::fromUtf8(s.family));
        if (s.spacing > 0) font.setLetterSpacing(QFont::AbsoluteSpacing, s.spacing * s.points);
        font.setPointSize(s.points);
        if (is_bold) font.setBold(true);
        return font;
    }
    throw std::invalid_argument("change_font: no font style named '" + name.toStdString() + "'");
}

// ------------------------------------------------- title bar and window states

void UIFunctions::uiDefinitions() {
    // The title label: a double click maximises or restores 250 ms later, a
    // drag with the left button moves the window. Presses pass on to the
    // window, which records where a drag starts.
    auto* title_hook = new EventHook(this, [this](QObject*, QEvent* e) {
        if (e->type() == QEvent::MouseButtonDblClick) {
            QTimer::singleShot(250, this, guarded_slot(&UIFunctions::maximize_restore));
            return true;
        }
        if (Settings::ENABLE_CUSTOM_TITLE_BAR && e->type() == QEvent::MouseMove) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (returStatus()) {
                run_guarded([this] { maximize_restore(); });
                drag_window_pos = pos();
            }
            if (m->buttons() == Qt::LeftButton) {
                // The window follows the pointer from where the drag put it
                // last, not from pos(): the window manager's reports of the
                // earlier steps arrive late and would pull pos() back.
                const QPoint global = m->globalPosition().toPoint();
                drag_window_pos += global - dragPos;
                move(drag_window_pos);
                dragPos = global;
                m->accept();
            }
            return true;
        }
        return false;
    });
    ui->titleRightInfo->installEventFilter(title_hook);

    if (Settings::ENABLE_CUSTOM_TITLE_BAR) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        left_grip = new CustomGrip(this, Qt::LeftEdge, true);
        right_grip = new CustomGrip(this, Qt::RightEdge, true);
        top_grip = new CustomGrip(this, Qt::TopEdge, true);
        bottom_grip = new CustomGrip(this, Qt::BottomEdge, true);
    } else {
        ui->appMargins->setContentsMargins(0, 0, 0, 0);
        ui->minimizeAppBtn->hide();
        ui->maximizeRestoreAppBtn->hide();
        ui->closeAppBtn->hide();
        ui->frame_size_grip->hide();
    }

    // The drop shadow in the margin around bgApp: blur radius 17, no
    // offset, black at alpha 150. Painted from a cached picture rather than
    // by a graphics effect on bgApp, which would re-render the whole window
    // for every repaint inside it.
    shadow = new WindowShadow(ui->bgApp, 17, QColor(0, 0, 0, 150));
    // No compositing manager: a flat margin rather than a black frame. One
    // may start or stop while the program runs.
    shadow->set_flat(!platform::watch_compositing(this, [this](bool running) {
        if (shadow) shadow->set_flat(!running);
    }));

    sizegrip = new QSizeGrip(ui->frame_size_grip);
    sizegrip->setStyleSheet("width: 30px; height: 30px; margin 0px; padding: 0px;");

    connect(ui->minimizeAppBtn, &QPushButton::clicked, this, [this] { showMinimized(); });
    connect(ui->maximizeRestoreAppBtn, &QPushButton::clicked, this, guarded_slot(&UIFunctions::maximize_restore));
    connect(ui->closeAppBtn, &QPushButton::clicked, this, guarded_slot(&UIFunctions::on_closing));
}

void UIFunctions::maximize_restore() {
    const std::array<CustomGrip*, 4> grips{left_grip, right_grip, top_grip, bottom_grip};
    if (!GLOBAL_STATE) {
        geometry_before_maximise = geometry();
        showMaximized();
        GLOBAL_STATE = true;
        ui->appMargins->setContentsMargins(0, 0, 0, 0);
        ui->maximizeRestoreAppBtn->setToolTip("Restore");
        ui->maximizeRestoreAppBtn->setIcon(regular_file::icon(data_path("data/icons/window_restore.png")));
        ui->frame_size_grip->hide();
        for (CustomGrip* g : grips)
            if (g) g->hide();
        if (shadow) shadow->hide();  // no margin to fall into
    } else {
        GLOBAL_STATE = false;
        showNormal();
        // Under a window manager the restore arrives later: the geometry read
        // here would still be the maximised one, and a resize alone would
        // send the window to the maximised corner. Go back to the place and
        // size the window had before it was maximised (grown by a pixel),
        // inside the screen's available area.
        const QRect normal = geometry_before_maximise.isValid() ? geometry_before_maximise : geometry();
        const QRect grown(normal.topLeft(), normal.size() + QSize(1, 1));
        const QRect area = sub_widget::available_area_at(geometry().center());
        setGeometry(sub_widget::fit_into(grown, area, minimumSize()));
        ui->appMargins->setContentsMargins(10, 10, 10, 10);
        ui->maximizeRestoreAppBtn->setToolTip("Maximize");
        ui->maximizeRestoreAppBtn->setIcon(regular_file::icon(data_path("data/icons/window_maximize.png")));
        ui->frame_size_grip->show();
        for (CustomGrip* g : grips)
            if (g) g->show();
        if (shadow) shadow->show();
    }
}

void UIFunctions::open_inside_screen() {
    const QRect area = sub_widget::available_area_at(geometry().center());
    if (area.isEmpty()) return;
    QRect want(QPoint(), size());
    want.moveCenter(area.center());
    setGeometry(sub_widget::fit_into(want, area, minimumSize()));
}

void UIFunctions::mousePressEvent(QMouseEvent* event) {
    dragPos = event->globalPosition().toPoint();
    drag_window_pos = pos();
}

// ------------------------------------------------------ left menu and pages

namespace {

struct MenuRow {
    const char* button;
    const char* page;
    bool refused_while_running;
};
constexpr std::array<MenuRow, 7> kMenu{{
    {"btn_home", "home", false},
    {"btn_guide", "guide", false},
    {"btn_about", "about", false},
    {"btn_afk_point_setting", "afk_point_setting", true},
    {"btn_hotkey_setting", "hotkey_setting", true},
    {"btn_bg_setting", "bg_setting", true},
    {"btn_setting", "setting", true},
}};

}  // namespace

QString UIFunctions::selectMenu(const QString& getStyle) {
    return rewrite_background_color(getStyle, Settings::BTN_PRESSED_COLOR);
}

QString UIFunctions::deselectMenu(const QString& getStyle) {
    return rewrite_background_color(getStyle, Settings::BTN_BG_COLOR);
}

void UIFunctions::resetStyle(const QString& widget) {
    for (QWidget* box : {static_cast<QWidget*>(ui->bottomMenu), static_cast<QWidget*>(ui->topMenu)}) {
        for (QPushButton* w : box->findChildren<QPushButton*>()) {
            if (w->objectName() != widget) w->setStyleSheet(deselectMenu(w->styleSheet()));
        }
    }
}

void UIFunctions::buttonClick(QPushButton* btn, const QString& btnName) {
    const MenuRow* row = nullptr;
    for (const MenuRow& r : kMenu)
        if (btnName == QLatin1String(r.button)) row = &r;
    if (!row) return;
    if (row->refused_while_running && !ui->btn_start->isEnabled()) {
        const bool zh = vars().cfg_value("now_language") == "zh-TW";
        messages().information(this, zh ? QString::fromUtf8("錯誤") : QStringLiteral("ERROR"),
                               zh ? QString::fromUtf8("請先 停止掛機, 再進入設定")
                                  : QStringLiteral("Please stop running first"));
        return;
    }
    // A hover fade still running would paint the hover colour over the
    // pressed colour set below, and the selected button starts no new fade
    // to mend it.
    if (My_Animation* anim = menu_animator(btn)) anim->stop();
    QWidget* page = ui->stackedWidget->findChild<QWidget*>(QLatin1String(row->page));
    if (page && ui->stackedWidget->currentWidget()->objectName() != QLatin1String(row->page)) {
        ui->stackedWidget->setCurrentWidget(page);
    }
    resetStyle(btnName);
    btn->setStyleSheet(selectMenu(btn->styleSheet()));
}

std::array<std::pair<QPushButton*, My_Animation*>, 7> UIFunctions::menu_animators() const {
    return {{
        {ui->btn_home, btn_home_anim.get()},
        {ui->btn_guide, btn_widgets_anim.get()},
        {ui->btn_about, btn_about_anim.get()},
        {ui->btn_afk_point_setting, btn_afk_point_setting_anim.get()},
        {ui->btn_hotkey_setting, btn_hotkey_setting_anim.get()},
        {ui->btn_bg_setting, btn_bg_setting_anim.get()},
        {ui->btn_setting, btn_setting_anim.get()},
    }};
}

My_Animation* UIFunctions::menu_animator(const QPushButton* btn) const {
    for (const auto& [b, anim] : menu_animators())
        if (b == btn) return anim;
    return nullptr;
}

bool UIFunctions::eventFilter(QObject* obj, QEvent* event) {
    const auto anims = menu_animators();
    for (size_t i = 0; i < anims.size(); ++i) {
        if (obj != anims[i].first || !anims[i].second) continue;
        if (ui->stackedWidget->currentWidget()->objectName() != QLatin1String(kMenu[i].page)) {
            run_guarded([&] { anims[i].second->run_animation(event); });
        }
        break;
    }
    return QMainWindow::eventFilter(obj, event);
}

void UIFunctions::toggleMenu(bool enable) {
    if (!enable) return;
    const int width = ui->leftMenuBg->width();
    const int widthExtended = ui->toggleButton->isChecked() ? Settings::MENU_WIDTH : 60;
    if (animation) {
        animation->stop();
        delete animation;
    }
    animation = new QPropertyAnimation(ui->leftMenuBg, "minimumWidth", this);
    animation->setDuration(Settings::TIME_ANIMATION);
    animation->setStartValue(width);
    animation->setEndValue(widthExtended);
    animation->setEasingCurve(QEasingCurve::InOutQuart);
    animation->start();
}

// ------------------------------------------------------------- resizing

void UIFunctions::resize_grips() {
    if (!Settings::ENABLE_CUSTOM_TITLE_BAR || !left_grip) return;
    const int W = width();
    const int H = height();
    left_grip->setGeometry(0, 10, 10, H);
    right_grip->setGeometry(W - 10, 10, 10, H);
    top_grip->setGeometry(0, 0, W, 10);
    bottom_grip->setGeometry(0, H - 10, W, 10);
}

void UIFunctions::resizeEvent(QResizeEvent*) {
    if (!ui) return;
    run_guarded([this] {
        resize_grips();
        const int W = width();
        for (QWidget* g : {static_cast<QWidget*>(ui->group_mode), static_cast<QWidget*>(ui->group_feature),
                           static_cast<QWidget*>(ui->group_auto_buy_suplies),
                           static_cast<QWidget*>(ui->group_hotkey_setting),
                           static_cast<QWidget*>(ui->group_expanded_hotkey_setting),
                           static_cast<QWidget*>(ui->group_macro)}) {
            // Never narrower than the group's grid needs: a narrow window
            // scrolls the page sideways instead of laying controls over
            // each other.
            g->setGeometry(g->x(), g->y(), std::max(W - 160, g->minimumSizeHint().width()), g->height());
        }
    });
}

// ------------------------------------------------ closing and message boxes

void UIFunctions::open_anim_finish() {
    if (!vars().reset_cfg_data_msg.empty()) {
        trigger_QMessageBox("Warning", QString::fromStdString(vars().reset_cfg_data_msg));
    }
}

void UIFunctions::on_closing() {
    if (vars().on_closing_flag.load()) return;
    vars().on_closing_flag = true;
    logger.info("press close 準備關閉app");
    vars().start_flag = false;
    open_close_anim->close_anim();
}

void UIFunctions::closeEvent(QCloseEvent* a0) {
    // Every step runs whatever an earlier one did: a step that fails is
    // logged and the close still completes (flags, pop-up, window).
    auto step = [this](const char* what, const std::function<void()>& fn) {
        try {
            fn();
        } catch (...) {
            logger.exception(std::string("closeEvent: ") + what + " FAILED");
        }
    };
    if (!vars().on_closing_flag.load()) vars().on_closing_flag = true;
    logger.info("trigger closeEvent 準備關閉app");
    vars().start_flag = false;
    step("pause", [this] { pause(0.5); });
    step("close version log", [this] {
        if (version_log_win && version_log_win->isVisible()) version_log_win->close();
    });
    step("save settings", [this] {
        try {
            save_ui_to_cfg();
        } catch (const std::exception& e) {
            // The settings of this session are lost unless the user learns of
            // it: say why and where before the window goes.
            logger.exception(std::string("closeEvent: save settings FAILED: ") + e.what());
            const std::string file = vars().abs_path(vars().CFG_JSON_FILE).string();
            trigger_QMessageBox("Warning",
                                QString::fromStdString("設定無法儲存至 " + file + " (The settings could not be saved to " +
                                                       file + ")\n" + e.what()));
        }
    });
    vars().loading_close_flag = true;
    QMainWindow::closeEvent(a0);
}

void UIFunctions::trigger_QMessageBox(const QString& title, const QString& my_str) {
    QMessageBox::StandardButton result = QMessageBox::NoButton;
    try {
        result = messages().information(this, title, my_str);
    } catch (...) {
        logger.exception("trigger_QMessageBox FAILED");
    }
    vars().wait_trigger_QMessageBox.set(result == QMessageBox::Ok ? "Ok" : "GG");
}
