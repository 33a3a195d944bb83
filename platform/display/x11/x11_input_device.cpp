#include "x11_input_device.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "vk_keysym.h"

namespace platform::x11 {

namespace {

unsigned int button_number(MouseButton b) {
    switch (b) {
        case MouseButton::Left: return Button1;
        case MouseButton::Middle: return Button2;
        case MouseButton::Right: return Button3;
    }
    return Button1;
}

// Steps per second of a timed move.
constexpr double kMoveRate = 100.0;

unsigned int button_mask(unsigned int number) {
    switch (number) {
        case Button1: return Button1Mask;
        case Button2: return Button2Mask;
        case Button3: return Button3Mask;
        case 4: return Button4Mask;
        case 5: return Button5Mask;
        default: return 0;
    }
}

// How long a synthetic button event may wait in the server's queue before
// the next pointer event is sent anyway (see wait_until_handled).
constexpr auto kButtonHandledWithin = std::chrono::seconds(5);

}  // namespace

X11InputDevice::X11InputDevice(std::unique_ptr<Connection> conn, Sleep sleep)
    : conn_(std::move(conn)), sleep_(std::move(sleep)) {
    if (!sleep_) {
        sleep_ = [](double s) {
            if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
        };
    }
    int ev = 0, err = 0, major = 0, minor = 0;
    std::lock_guard lk(conn_->mu);
    has_xtest_ = XTestQueryExtension(conn_->dpy, &ev, &err, &major, &minor) == True;
}

void X11InputDevice::require_xtest() const {
    if (!has_xtest_) throw PlatformError("the X display has no XTest extension: synthetic input is not possible");
}

KeyCode X11InputDevice::keycode_for(int vk_code) {
    const KeySym sym = vk_to_keysym(vk_code);
    if (sym == 0) throw std::invalid_argument("no key for virtual-key code " + std::to_string(vk_code));
    const KeyCode code = XKeysymToKeycode(conn_->dpy, sym);
    if (code == 0)
        throw PlatformError("the keyboard map has no key for virtual-key code " + std::to_string(vk_code));
    return code;
}

// Hold conn.mu and an ErrorTrap.
void X11InputDevice::send_key_event(::Window target, KeyCode code, bool press) {
    Connection& c = *conn_;
    XEvent ev{};
    ev.xkey.type = press ? KeyPress : KeyRelease;
    ev.xkey.display = c.dpy;
    ev.xkey.window = target;
    ev.xkey.root = c.root;
    ev.xkey.subwindow = None;
    ev.xkey.time = CurrentTime;
    ev.xkey.x = ev.xkey.y = 1;
    ev.xkey.x_root = ev.xkey.y_root = 1;
    ev.xkey.state = 0;
    ev.xkey.keycode = code;
    ev.xkey.same_screen = True;
    XSendEvent(c.dpy, target, True, press ? KeyPressMask : KeyReleaseMask, &ev);
}

void X11InputDevice::key(WindowId target, int vk_code, bool press) {
    // A key "for the focused window" could land in any program the user has
    // in front: a key always names its window.
    if (target == kNoWindow) throw WindowError("a key needs a target window: none was given");
    if (vk_to_keysym(vk_code) == 0) throw std::invalid_argument("no key for virtual-key code " + std::to_string(vk_code));
    Connection& c = *conn_;
    std::lock_guard lk(c.mu);
    const KeyCode code = keycode_for(vk_code);
    ErrorTrap trap(c);
    const bool focused = active_window(c) == static_cast<::Window>(target);
    // A key pressed through XTest is released through XTest, even when its
    // window lost the focus or closed meanwhile: else it would stay down
    // (and repeat) for the whole display.
    const auto held = std::find(xtest_held_.begin(), xtest_held_.end(), code);
    if (focused || (!press && held != xtest_held_.end())) {
        require_xtest();
        XTestFakeKeyEvent(c.dpy, code, press ? True : False, CurrentTime);
        if (press && held == xtest_held_.end()) xtest_held_.push_back(code);
        if (!press && held != xtest_held_.end()) xtest_held_.erase(held);
    } else {
        send_key_event(static_cast<::Window>(target), code, press);
    }
    // A target that closed meanwhile is not an error, as with a message to a
    // window that no longer exists: the trap swallows it.
    XSync(c.dpy, False);
}

void X11InputDevice::key_down(WindowId target, int vk_code) { key(target, vk_code, true); }
void X11InputDevice::key_up(WindowId target, int vk_code) { key(target, vk_code, false); }

void X11InputDevice::jump(Point p) {
    require_xtest();
    Connection& c = *conn_;
    std::lock_guard lk(c.mu);
    XTestFakeMotionEvent(c.dpy, DefaultScreen(c.dpy), p.x, p.y, CurrentTime);
    XSync(c.dpy, False);
}

void X11InputDevice::glide(Point from, Point to, double duration_s) {
    if (duration_s <= 0.1) {
        jump(to);
        return;
    }
    const int steps = std::max(1, static_cast<int>(std::lround(duration_s * kMoveRate)));
    const double pause = duration_s / steps;
    for (int i = 1; i <= steps; ++i) {
        sleep_(pause);
        const double t = static_cast<double>(i) / steps;
        Point p{from.x + static_cast<int>((to.x - from.x) * t), from.y + static_cast<int>((to.y - from.y) * t)};
        if (i == steps) p = to;
        jump(p);
    }
}

void X11InputDevice::move_to(Point screen, double duration_s) { glide(cursor_pos(), screen, duration_s); }

void X11InputDevice::button(unsigned int number, bool press) {
    require_xtest();
    {
        Connection& c = *conn_;
        std::lock_guard lk(c.mu);
        XTestFakeButtonEvent(c.dpy, number, press ? True : False, CurrentTime);
        XSync(c.dpy, False);
    }
    wait_until_handled(number, press);
}

// A window manager that takes clicks with a synchronous grab (to focus and
// raise the window clicked on) freezes the pointer until it lets the click
// through. Button events sent meanwhile wait in the server's queue, but a
// motion still moves the pointer at once, and the queued events are then
// reported where the pointer went: a release sent just before the move to
// the next target arrives outside what was pressed, so the press is no
// click. The pointer's button state changes only once the server has handled
// the event; nothing more is sent before that. Bounded, so that a button the
// user holds down stops nothing.
void X11InputDevice::wait_until_handled(unsigned int number, bool press) {
    const unsigned int mask = button_mask(number);
    if (mask == 0) return;
    const auto deadline = std::chrono::steady_clock::now() + kButtonHandledWithin;
    for (;;) {
        const std::optional<PointerState> now = pointer_state();
        if (!now || ((now->buttons & mask) != 0) == press) return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void X11InputDevice::button_down(MouseButton b) { button(button_number(b), true); }
void X11InputDevice::button_up(MouseButton b) { button(button_number(b), false); }

void X11InputDevice::click(Point screen, MouseButton b) {
    jump(screen);
    button(button_number(b), true);
    button(button_number(b), false);
}

void X11InputDevice::drag(Point from, Point to, double duration_s, MouseButton b) {
    jump(from);
    button(button_number(b), true);
    try {
        glide(from, to, duration_s);
    } catch (...) {
        button(button_number(b), false);
        throw;
    }
    button(button_number(b), false);
}

void X11InputDevice::wheel(int clicks) {
    const unsigned int number = clicks > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(clicks); ++i) {
        button(number, true);
        button(number, false);
    }
}

std::optional<X11InputDevice::PointerState> X11InputDevice::pointer_state() {
    Connection& c = *conn_;
    std::lock_guard lk(c.mu);
    ::Window root_ret = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(c.dpy, c.root, &root_ret, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    return PointerState{Point{rx, ry}, mask};
}

Point X11InputDevice::cursor_pos() {
    const std::optional<PointerState> s = pointer_state();
    return s ? s->at : Point{};
}

}  // namespace platform::x11

namespace platform::x11 {

namespace {

// Throws WindowError unless `w` is an existing window. Hold conn.mu and a trap.
XWindowAttributes checked_attributes(Connection& c, ErrorTrap& trap, WindowId target) {
    if (target == kNoWindow) throw WindowError("background input needs a target window: none was given");
    XWindowAttributes a{};
    if (!XGetWindowAttributes(c.dpy, static_cast<::Window>(target), &a) || trap.failed())
        throw WindowError(describe(target) + " does not exist");
    return a;
}

}  // namespace

void X11InputDevice::window_key(WindowId target, int vk_code, bool press) {
    if (vk_to_keysym(vk_code) == 0) throw std::invalid_argument("no key for virtual-key code " + std::to_string(vk_code));
    Connection& c = *conn_;
    std::lock_guard lk(c.mu);
    const KeyCode code = keycode_for(vk_code);
    ErrorTrap trap(c);
    checked_attributes(c, trap, target);
    send_key_event(static_cast<::Window>(target), code, press);
    XSync(c.dpy, False);
}

void X11InputDevice::send_pointer(WindowId target, Point client, PointerKind kind, unsigned int number) {
    Connection& c = *conn_;
    std::lock_guard lk(c.mu);
    ErrorTrap trap(c);
    checked_attributes(c, trap, target);
    // The deepest mapped child of the target under the point, looked up in
    // the target's own tree: what covers the target on screen plays no part.
    ::Window w = static_cast<::Window>(target);
    int x = client.x, y = client.y;
    for (int depth = 0; depth < 32; ++depth) {
        ::Window child = None;
        int cx = 0, cy = 0;
        if (!XTranslateCoordinates(c.dpy, w, w, x, y, &cx, &cy, &child) || child == None) break;
        int nx = 0, ny = 0;
        ::Window ignored = None;
        if (!XTranslateCoordinates(c.dpy, w, child, x, y, &nx, &ny, &ignored)) break;
        w = child;
        x = nx;
        y = ny;
    }
    int rx = 0, ry = 0;
    ::Window ignored = None;
    XTranslateCoordinates(c.dpy, w, c.root, x, y, &rx, &ry, &ignored);
    if (trap.failed()) throw WindowError(describe(target) + " does not exist");

    XEvent ev{};
    long mask = 0;
    if (kind == PointerKind::Motion) {
        ev.xmotion.type = MotionNotify;
        ev.xmotion.display = c.dpy;
        ev.xmotion.window = w;
        ev.xmotion.root = c.root;
        ev.xmotion.time = CurrentTime;
        ev.xmotion.x = x;
        ev.xmotion.y = y;
        ev.xmotion.x_root = rx;
        ev.xmotion.y_root = ry;
        ev.xmotion.state = held_buttons_;
        ev.xmotion.is_hint = NotifyNormal;
        ev.xmotion.same_screen = True;
        mask = PointerMotionMask | (held_buttons_ ? ButtonMotionMask : 0);
    } else {
        const bool press = kind == PointerKind::Press;
        ev.xbutton.type = press ? ButtonPress : ButtonRelease;
        ev.xbutton.display = c.dpy;
        ev.xbutton.window = w;
        ev.xbutton.root = c.root;
        ev.xbutton.time = CurrentTime;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.x_root = rx;
        ev.xbutton.y_root = ry;
        ev.xbutton.state = held_buttons_;  // the state before this event, as the server reports it
        ev.xbutton.button = number;
        ev.xbutton.same_screen = True;
        mask = press ? ButtonPressMask : ButtonReleaseMask;
        if (press)
            held_buttons_ |= button_mask(number);
        else
            held_buttons_ &= ~button_mask(number);
    }
    XSendEvent(c.dpy, w, True, mask, &ev);
    XSync(c.dpy, False);
}

void X11InputDevice::window_move(WindowId target, Point client) { send_pointer(target, client, PointerKind::Motion, 0); }

void X11InputDevice::window_button(WindowId target, Point client, MouseButton b, bool press) {
    send_pointer(target, client, press ? PointerKind::Press : PointerKind::Release, button_number(b));
}

void X11InputDevice::window_wheel(WindowId target, Point client, int clicks) {
    const unsigned int number = clicks > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(clicks); ++i) {
        send_pointer(target, client, PointerKind::Press, number);
        send_pointer(target, client, PointerKind::Release, number);
    }
}

}  // namespace platform::x11
