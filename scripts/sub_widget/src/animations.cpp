// Window fades and hover colour fades.
#include "sub_widget/animations.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMetaObject>
#include <QPushButton>

#include "app_settings/app_settings.h"
#include "platform/qt_display.h"


QString rewrite_background_color(const QString& sheet, const QColor& color) {
    static const QString key = QStringLiteral("background-color");
    const qsizetype pos = sheet.lastIndexOf(key);
    const QString rest = pos >= 0 ? sheet.mid(pos + key.size()) : sheet;
    const qsizetype semi = rest.indexOf(QLatin1Char(';'));
    const QString old_decl = key + (semi >= 0 ? rest.left(semi) : rest) + QLatin1Char(';');
    return QString(sheet).replace(old_decl, key + QStringLiteral(": ") + color.name() + QLatin1Char(';'));
}

namespace {

// A linear one-shot animation, child of `w`, feeding each value to `apply`.
QVariantAnimation* make_anim(QWidget* w, const QVariant& start, const QVariant& end, int duration,
                             std::function<void(const QVariant&)> apply) {
    auto* anim = new QVariantAnimation(w);
    anim->setDuration(duration);
    anim->setStartValue(start);
    anim->setEndValue(end);
    anim->setLoopCount(1);
    QObject::connect(anim, &QVariantAnimation::valueChanged, w, std::move(apply));
    return anim;
}

QVariantAnimation* start_colour_fade(QWidget* w, const QColor& start, const QColor& end, int duration) {
    QVariantAnimation* anim = make_anim(w, start, end, duration, [w](const QVariant& v) {
        w->setStyleSheet(rewrite_background_color(w->styleSheet(), v.value<QColor>()));
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return anim;
}

// Enter: from the colour of a live leave fade (stopped) or the resting
// colour, to the hover colour. Leave: the mirror image.
void run_hover(QEvent* event, QWidget* w, QPointer<QVariantAnimation>& hover, QPointer<QVariantAnimation>& leave) {
    if (!event) return;
    const bool enter = event->type() == QEvent::Enter;
    if (!enter && event->type() != QEvent::Leave) return;
    QPointer<QVariantAnimation>& opposite = enter ? leave : hover;
    QColor now_color = enter ? Settings::BTN_BG_COLOR : Settings::BTN_HOVER_COLOR;
    if (opposite) {
        now_color = opposite->currentValue().value<QColor>();
        opposite->stop();
    }
    const QColor end = enter ? Settings::BTN_HOVER_COLOR : Settings::BTN_BG_COLOR;
    QVariantAnimation* anim = start_colour_fade(w, now_color, end, Settings::HOVER_ANIMATION_TIME);
    (enter ? hover : leave) = anim;
}

}  // namespace

// ---------------------------------------------------------------- window fade

Opne_Close_Animation::Opne_Close_Animation(QWidget* target, std::function<void()> open_anim_finish)
    : target_widget(target), open_finish_(std::move(open_anim_finish)) {}

void Opne_Close_Animation::helper_function(QWidget* my_widget, double trans) {
    my_widget->setWindowOpacity(trans);
    // Each step goes to the display server at once: left in the connection's
    // buffer, the steps of a fade are overwritten by later ones and the
    // window jumps from almost transparent to opaque.
    platform::flush_display_requests();
}

QVariantAnimation* Opne_Close_Animation::apply_color_animation(QWidget* my_widget, const QVariant& start,
                                                               const QVariant& end, int duration) {
    return make_anim(my_widget, start, end, duration,
                     [my_widget](const QVariant& v) { helper_function(my_widget, v.toDouble()); });
}

void Opne_Close_Animation::helper_function_graphic(QWidget* my_widget, double trans) {
    if (auto* op = qobject_cast<QGraphicsOpacityEffect*>(my_widget->graphicsEffect())) op->setOpacity(trans);
}

QVariantAnimation* Opne_Close_Animation::apply_color_animation_graphic(QWidget* my_widget, const QVariant& start,
                                                                       const QVariant& end, int duration) {
    return make_anim(my_widget, start, end, duration,
                     [my_widget](const QVariant& v) { helper_function_graphic(my_widget, v.toDouble()); });
}

void Opne_Close_Animation::start_open(QVariantAnimation* anim) {
    open_animation = anim;
    // The callback is copied into the connection: the animator may go
    // before the animation (both belong to the window).
    std::function<void()> finish = open_finish_;
    QWidget* target = target_widget;
    QObject::connect(anim, &QAbstractAnimation::finished, target, [finish, target] {
        if (finish)
            finish();
        else
            QMetaObject::invokeMethod(target, "open_anim_finish", Qt::DirectConnection);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void Opne_Close_Animation::start_close(QVariantAnimation* anim) {
    close_animation = anim;
    QWidget* target = target_widget;
    QObject::connect(anim, &QAbstractAnimation::finished, target, [target] { target->close(); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void Opne_Close_Animation::open_anim(int dur) { start_open(apply_color_animation(target_widget, 0.0, 1.0, dur)); }

void Opne_Close_Animation::close_anim(int dur) { start_close(apply_color_animation(target_widget, 1.0, 0.0, dur)); }

void Opne_Close_Animation::open_anim_graphic(int dur) {
    start_open(apply_color_animation_graphic(target_widget, 0.0, 1.0, dur));
}

void Opne_Close_Animation::close_anim_graphic(int dur) {
    start_close(apply_color_animation_graphic(target_widget, 1.0, 0.0, dur));
}

// ---------------------------------------------------------------- hover fades

void Hover_Colour_Fade::helper_function(QWidget* my_widget, const QColor& color) {
    my_widget->setStyleSheet(rewrite_background_color(my_widget->styleSheet(), color));
}

QVariantAnimation* Hover_Colour_Fade::apply_color_animation(QWidget* my_widget, const QColor& start_color,
                                                            const QColor& end_color, int duration) {
    return start_colour_fade(my_widget, start_color, end_color, duration);
}

void Hover_Colour_Fade::run_animation(QEvent* event) { run_hover(event, widget_, hover_animation, leave_animation); }

void Hover_Colour_Fade::stop() {
    for (QVariantAnimation* anim : {hover_animation.data(), leave_animation.data()})
        if (anim) anim->stop();  // deletes itself
}

My_Animation::My_Animation(QPushButton* b) : Hover_Colour_Fade(b), btn(b) {
    const QString sheet = btn->styleSheet();
    if (!sheet.contains(QStringLiteral("background-color")))
        btn->setStyleSheet(sheet + QStringLiteral("background-color: ") + Settings::BTN_BG_COLOR.name() +
                           QLatin1Char(';'));
}

About_Animation::About_Animation(QWidget* l) : Hover_Colour_Fade(l), label(l) {}
