#include "platform/qt_display.h"

#include <QColor>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace platform {

void flush_display_requests() {
#if QT_CONFIG(xcb)
    if (!qGuiApp) return;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* c = x11->connection()) xcb_flush(c);
    }
#endif
}

bool compositing_manager_running() {
#if QT_CONFIG(xcb)
    if (!qGuiApp) return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !x11->display()) return true;
    xcb_connection_t* c = x11->connection();
    // The screen the program's windows go to (DefaultScreen only reads the
    // display's own record).
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(x11->display()));
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    // An atom nobody has made yet: nobody can own it.
    const xcb_atom_t a = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(atom);
    if (a == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
#else
    return true;
#endif
}

bool watch_compositing(QObject* owner, std::function<void(bool running)> changed, int interval_ms) {
    const bool now = compositing_manager_running();
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer, [last = now, changed = std::move(changed)]() mutable {
        const bool running = compositing_manager_running();
        if (running == last) return;
        last = running;
        changed(running);
    });
    timer->start(interval_ms);
    return now;
}

namespace {

// Paints the window's backdrop first in each of its paint events, before the
// window and its children paint over it.
class Backdrop : public QObject {
public:
    Backdrop(QWidget* window, const QColor& color) : QObject(window), window_(window), color_(color) {
        on_ = !watch_compositing(this, [this](bool running) {
            on_ = !running;
            window_->update();
        });
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (on_ && watched == window_ && event->type() == QEvent::Paint) {
            QPainter p(window_);
            p.fillRect(static_cast<QPaintEvent*>(event)->rect(), color_);
        }
        return false;
    }

private:
    QWidget* window_;
    QColor color_;
    bool on_ = false;
};

}  // namespace

void backdrop_without_compositor(QWidget* window, const QColor& color) { new Backdrop(window, color); }

}  // namespace platform
