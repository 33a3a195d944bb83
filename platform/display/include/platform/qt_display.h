#pragma once
#include <functional>

class QColor;
class QObject;
class QWidget;

namespace platform {

// Sends the requests Qt holds in its display connection's output buffer to
// the display server now. Qt's X11 connection sends buffered requests when
// X events come in, not after each change: a window change made from a
// timer while no event arrives (each step of a window fade) stays in the
// buffer, is overwritten by the next one, and the server sees only the first
// and the last value. Nothing happens on other Qt platforms (offscreen) or
// without a Qt application. GUI thread only. Lives in dm_platform_qt.
void flush_display_requests();

// Whether a compositing manager runs on Qt's X display: someone owns the
// selection _NET_WM_CM_S<screen>. Only then do the see-through pixels of a
// window (a shadow, round corners) show what lies behind it; without one
// the X server shows them black. True on other Qt platforms (offscreen,
// Wayland) and without a Qt application, where nothing needs to change.
// GUI thread only.
bool compositing_manager_running();

// Follows compositing_manager_running() while `owner` lives: looks every
// `interval_ms` (one round trip to the server) and calls `changed` on the
// GUI thread when a compositing manager has started or stopped. Returns
// whether one runs now. GUI thread only.
bool watch_compositing(QObject* owner, std::function<void(bool running)> changed, int interval_ms = 2000);

// For a frameless window with see-through parts (round corners, a clear
// background): wherever no compositing manager runs, paints `color` behind
// the window's content, so those parts show in that colour (square corners)
// instead of black; where one runs, the window keeps its look. Follows a
// compositing manager that starts or stops. Call once, before the window is
// shown. GUI thread only.
void backdrop_without_compositor(QWidget* window, const QColor& color);

}  // namespace platform
