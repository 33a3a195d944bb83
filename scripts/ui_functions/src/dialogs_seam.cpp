// Stand-ins of the dialogs module's animations, version-log window and busy
// pop-up, as far as the main window uses them.
#include "ui_functions/dialogs_seam.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "game_variables/variables.h"
#include "ui_functions/app_settings.h"
#include "ui_functions/menu_style.h"
#include "ui_functions/ui_functions.h"

My_Animation::My_Animation(QPushButton* b) : btn(b) {
    if (!btn->styleSheet().contains("background-color")) {
        btn->setStyleSheet(btn->styleSheet() + "background-color: " + Settings::BTN_BG_COLOR.name() + ";");
    }
}

QVariantAnimation* My_Animation::animate(const QColor& from, const QColor& to) {
    auto* a = new QVariantAnimation(btn);
    a->setStartValue(from);
    a->setEndValue(to);
    a->setDuration(Settings::HOVER_ANIMATION_TIME);
    a->setLoopCount(1);
    QPushButton* b = btn;
    QObject::connect(a, &QVariantAnimation::valueChanged, b, [b](const QVariant& v) {
        b->setStyleSheet(menu_style::rewrite_background_color(b->styleSheet(), v.value<QColor>()));
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
    return a;
}

void My_Animation::run_animation(QEvent* event) {
    if (event->type() == QEvent::Enter) {
        QColor from = Settings::BTN_BG_COLOR;
        if (leave_animation && leave_animation->state() == QAbstractAnimation::Running) {
            from = leave_animation->currentValue().value<QColor>();
            leave_animation->stop();
        }
        hover_animation = animate(from, Settings::BTN_HOVER_COLOR);
    } else if (event->type() == QEvent::Leave) {
        QColor from = Settings::BTN_HOVER_COLOR;
        if (hover_animation && hover_animation->state() == QAbstractAnimation::Running) {
            from = hover_animation->currentValue().value<QColor>();
            hover_animation->stop();
        }
        leave_animation = animate(from, Settings::BTN_BG_COLOR);
    }
}

namespace {
QVariantAnimation* fade(QWidget* target, double from, double to, int duration) {
    auto* a = new QVariantAnimation(target);
    a->setStartValue(from);
    a->setEndValue(to);
    a->setDuration(duration);
    QObject::connect(a, &QVariantAnimation::valueChanged, target,
                     [target](const QVariant& v) { target->setWindowOpacity(v.toDouble()); });
    return a;
}
}  // namespace

Opne_Close_Animation::Opne_Close_Animation(QWidget* target) : target_widget(target) {}

void Opne_Close_Animation::open_anim(int duration) {
    open_animation = fade(target_widget, 0.0, 1.0, duration);
    QWidget* t = target_widget;
    QObject::connect(open_animation, &QVariantAnimation::finished, t, [t] {
        if (auto* w = dynamic_cast<UIFunctions*>(t)) w->open_anim_finish();
    });
    open_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Opne_Close_Animation::close_anim(int duration) {
    close_animation = fade(target_widget, 1.0, 0.0, duration);
    QWidget* t = target_widget;
    QObject::connect(close_animation, &QVariantAnimation::finished, t, [t] { t->close(); });
    close_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

Version_Log::Version_Log() : QWidget(nullptr) {
    setWindowTitle("Version Log");
    setFixedSize(800, 600);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setStyleSheet("background-color: rgb(40, 40, 40);");
    auto* v = new QVBoxLayout(this);
    text_label = new QLabel("Now Version : ", this);
    text_label->setStyleSheet("color: rgb(200, 200, 200);");
    text_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    v->addWidget(text_label);
    text_edit = new QTextEdit(this);
    text_edit->setReadOnly(true);
    v->addWidget(text_edit);
}

void run_busy_popup(QWidget* parent, const std::function<void()>& after_construction) {
    auto* window = dynamic_cast<UIFunctions*>(parent);
    Variables& v = window ? window->vars() : my_var();
    QDialog popup(parent);
    popup.setWindowTitle("Upload");
    popup.setFixedSize(110, 130);
    popup.setModal(true);
    v.loading_popup_forced_cancel = false;
    v.loading_success_flag = false;
    v.loading_error_flag = false;
    v.loading_close_flag = false;
    v.loading_popup_done = false;
    if (after_construction) after_construction();
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, &popup, [&] {
        if (v.loading_close_flag.load() || v.loading_success_flag.load() || v.loading_error_flag.load()) popup.accept();
    });
    step.start(25);
    popup.exec();
    v.loading_popup_done = true;
}
