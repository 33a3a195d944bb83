#include "x11_window_system.h"

#include <X11/Xatom.h>

#include <chrono>
#include <thread>

namespace platform::x11 {

X11WindowSystem::X11WindowSystem(std::unique_ptr<Connection> conn) : conn_(std::move(conn)) {}

std::vector<WindowInfo> X11WindowSystem::list_top_level_windows() {
    Connection& c = *conn_;
    std::lock_guard lk(c.mu);
    ErrorTrap trap(c);
    std::vector<WindowInfo> out;
    for (::Window w : top_level_windows(c)) {
        trap.reset();
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(c.dpy, w, &attrs) || trap.failed()) continue;  // closed meanwhile
        if (attrs.c_class == InputOnly) continue;
        WindowInfo info;
        info.id = w;
        info.title = x11::window_title(c, w);
        info.class_name = window_class(c, w);
        info.visible = attrs.map_state == IsViewable || is_iconified(c, w);
        if (trap.failed()) continue;
        out.push_back(std::move(info));
    }
    return out;
}

Rect X11WindowSystem::client_rect(WindowId id) {
    if (id == kNoWindow) throw WindowError("no window given");
    std::lock_guard lk(conn_->mu);
    return x11::client_rect(*conn_, static_cast<::Window>(id));
}

Rect X11WindowSystem::client_size(WindowId id) {
    const Rect r = client_rect(id);
    if (r.iconified()) return Rect{};
    return Rect{0, 0, r.width(), r.height()};
}

WindowId X11WindowSystem::foreground_window() {
    Connection& c = *conn_;
    std::lock_guard lk(c.mu);
    ErrorTrap trap(c);
    const ::Window w = active_window(c);
    return trap.failed() ? kNoWindow : w;
}

bool X11WindowSystem::bring_to_front(WindowId id) {
    if (id == kNoWindow) return false;
    Connection& c = *conn_;
    const auto w = static_cast<::Window>(id);
    std::unique_lock lk(c.mu);
    {
        ErrorTrap trap(c);
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(c.dpy, w, &attrs) || trap.failed()) return false;
        const bool wm = wm_running(c);
        if (attrs.map_state == IsUnmapped || is_iconified(c, w)) {
            XMapWindow(c.dpy, w);
            if (!wm) {
                // Nobody else keeps WM_STATE without a window manager.
                const Atom wm_state = c.atom("WM_STATE");
                long state[2] = {NormalState, None};
                XChangeProperty(c.dpy, w, wm_state, wm_state, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(state), 2);
            }
        }
        if (wm) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = c.atom("_NET_ACTIVE_WINDOW");
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = 2;  // source: a pager-like tool acting for the user
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(c.dpy, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        }
        XRaiseWindow(c.dpy, w);
        if (trap.failed()) return false;
    }
    // Focus needs a viewable window; a window manager may take a moment to map it.
    for (int i = 0; i < 50; ++i) {
        {
            ErrorTrap trap(c);
            XWindowAttributes attrs{};
            if (!XGetWindowAttributes(c.dpy, w, &attrs) || trap.failed()) return false;
            if (attrs.map_state == IsViewable) {
                XSetInputFocus(c.dpy, w, RevertToParent, CurrentTime);
                return !trap.failed();
            }
        }
        lk.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lk.lock();
    }
    return false;
}

bool X11WindowSystem::is_window(WindowId id) {
    if (id == kNoWindow) return false;
    Connection& c = *conn_;
    std::lock_guard lk(c.mu);
    ErrorTrap trap(c);
    XWindowAttributes attrs{};
    const Status ok = XGetWindowAttributes(c.dpy, static_cast<::Window>(id), &attrs);
    return ok && !trap.failed();
}

WindowSystem::Owner X11WindowSystem::window_owner(WindowId id) {
    Owner out;
    if (id == kNoWindow) return out;
    Connection& c = *conn_;
    std::lock_guard lk(c.mu);
    ErrorTrap trap(c);
    // The client's own word (_NET_WM_PID); X11 has no owning thread.
    const auto pid = cardinal_property(c, static_cast<::Window>(id), c.atom("_NET_WM_PID"), XA_CARDINAL);
    if (pid && !trap.failed()) out.process_id = *pid;
    return out;
}

std::string X11WindowSystem::window_title(WindowId id) {
    if (id == kNoWindow) throw WindowError("no window given");
    Connection& c = *conn_;
    std::lock_guard lk(c.mu);
    ErrorTrap trap(c);
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(c.dpy, static_cast<::Window>(id), &attrs) || trap.failed())
        throw WindowError(describe(id) + " does not exist: " + trap.message());
    std::string title = x11::window_title(c, static_cast<::Window>(id));
    if (trap.failed()) throw WindowError(describe(id) + " title cannot be read: " + trap.message());
    return title;
}

}  // namespace platform::x11
