#pragma once
// Plays a busy pop-up fast while an opener runs it modally: every
// millisecond it ends a running fade and runs the tick of the pop-up's
// active timer, so an exchange takes only as long as its worker.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "sub_widget/loading_popup.h"

namespace subw_test {

class Popup_Driver {
public:
    // `on_tick` sees each live pop-up before its tick (to cancel, close...).
    explicit Popup_Driver(std::function<void(Loading_Popup*)> on_tick = {}) : on_tick_(std::move(on_tick)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
        timer_.start(1);
    }
    int popups_seen() const { return seen_; }

private:
    void step() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* p = qobject_cast<Loading_Popup*>(w);
            if (!p || !p->isVisible()) continue;
            if (p != last_) {
                last_ = p;
                ++seen_;
            }
            QPointer<Loading_Popup> guard(p);
            if (on_tick_) on_tick_(p);
            if (!guard || !p->isVisible()) return;
            Opne_Close_Animation& a = *p->loading_win_open_close_anim;
            if (a.open_animation && a.open_animation->state() == QAbstractAnimation::Running)
                a.open_animation->setCurrentTime(a.open_animation->duration());
            else if (a.close_animation && a.close_animation->state() == QAbstractAnimation::Running)
                a.close_animation->setCurrentTime(a.close_animation->duration());
            else if (p->loading_success_timer->isActive())
                p->loading_success();
            else if (p->loading_error_timer->isActive())
                p->loading_error();
            else if (p->loop_anim_timer->isActive())
                p->loop_anim();
            return;
        }
    }
    std::function<void(Loading_Popup*)> on_tick_;
    QTimer timer_;
    QPointer<Loading_Popup> last_;
    int seen_ = 0;
};

}  // namespace subw_test
