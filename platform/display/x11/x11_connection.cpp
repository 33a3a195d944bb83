#include "x11_connection.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace platform::x11 {

namespace {

std::mutex g_registry_mu;
std::set<Display*> g_our_displays;
XErrorHandler g_previous_handler = nullptr;
thread_local ErrorTrap* t_trap = nullptr;
thread_local Display* t_trap_display = nullptr;

int handle_x_error(Display* dpy, XErrorEvent* ev) {
    if (ErrorTrap::record(dpy, *ev)) return 0;
    {
        std::lock_guard lk(g_registry_mu);
        // Errors of our own connections outside a trap are dropped: an input
        // request to a window that just closed must not end the program.
        if (g_our_displays.count(dpy)) return 0;
    }
    return g_previous_handler ? g_previous_handler(dpy, ev) : 0;
}

void install_handler(Display* dpy) {
    std::lock_guard lk(g_registry_mu);
    if (g_our_displays.empty()) {
        XErrorHandler prev = XSetErrorHandler(handle_x_error);
        if (prev != handle_x_error) g_previous_handler = prev;
    }
    g_our_displays.insert(dpy);
}

void remove_handler(Display* dpy) {
    std::lock_guard lk(g_registry_mu);
    g_our_displays.erase(dpy);
}

}  // namespace

Connection::Connection(const std::string& display) {
    const char* name = display.empty() ? nullptr : display.c_str();
    if (!name && !std::getenv("DISPLAY"))
        throw PlatformError("no X display: DISPLAY is not set and no display name was given");
    dpy = XOpenDisplay(name);
    if (!dpy) {
        std::string shown = name ? name : std::getenv("DISPLAY");
        throw PlatformError("cannot open X display \"" + shown + "\"");
    }
    root = DefaultRootWindow(dpy);
    install_handler(dpy);
}

Connection::~Connection() {
    if (dpy) {
        remove_handler(dpy);
        XCloseDisplay(dpy);
    }
}

Atom Connection::atom(const char* name) {
    for (const auto& [n, a] : atoms_)
        if (n == name) return a;
    Atom a = XInternAtom(dpy, name, False);
    atoms_.emplace_back(name, a);
    return a;
}

ErrorTrap::ErrorTrap(Connection& conn) : conn_(conn), prev_(t_trap) {
    XSync(conn_.dpy, False);  // earlier errors are not ours
    t_trap = this;
    t_trap_display = conn_.dpy;
}

ErrorTrap::ErrorTrap(Connection& conn, ForReply)
    : conn_(conn), prev_(t_trap), sync_(false), first_serial_(NextRequest(conn.dpy)) {
    t_trap = this;
    t_trap_display = conn_.dpy;
}

ErrorTrap::~ErrorTrap() {
    if (sync_) XSync(conn_.dpy, False);
    t_trap = prev_;
    t_trap_display = prev_ ? prev_->conn_.dpy : nullptr;
}

bool ErrorTrap::record(Display* dpy, const XErrorEvent& ev) {
    ErrorTrap* trap = t_trap;
    if (!trap || t_trap_display != dpy) return false;
    if (!trap->sync_ && ev.serial < trap->first_serial_) return false;  // an earlier request's
    if (trap->error_code_ == 0) {
        trap->error_code_ = ev.error_code;
        trap->request_code_ = ev.request_code;
        char buf[256] = {0};
        XGetErrorText(dpy, ev.error_code, buf, sizeof buf);
        trap->text_ = buf;
    }
    return true;
}

bool ErrorTrap::failed() {
    XSync(conn_.dpy, False);
    return error_code_ != 0;
}

std::string ErrorTrap::message() const {
    std::ostringstream s;
    s << "X error " << error_code_ << " (" << text_ << ") in request " << request_code_;
    return s.str();
}

void ErrorTrap::reset() {
    error_code_ = 0;
    request_code_ = 0;
    text_.clear();
}

std::string describe(WindowId id) {
    std::ostringstream s;
    s << "window 0x" << std::hex << id;
    return s.str();
}

std::optional<std::vector<::Window>> window_list_property(Connection& c, ::Window w, Atom prop) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.dpy, w, prop, 0, 1 << 16, False, XA_WINDOW, &type, &format, &n, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<std::vector<::Window>> out;
    if (type == XA_WINDOW && format == 32 && data) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        out.emplace(ids, ids + n);
    }
    if (data) XFree(data);
    return out;
}

std::optional<long> cardinal_property(Connection& c, ::Window w, Atom prop, Atom want_type) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.dpy, w, prop, 0, 1, False, want_type, &type, &format, &n, &after, &data) !=
        Success)
        return std::nullopt;
    std::optional<long> out;
    if (type == want_type && format == 32 && n >= 1 && data) out = reinterpret_cast<const long*>(data)[0];
    if (data) XFree(data);
    return out;
}

std::string window_title(Connection& c, ::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom utf8 = c.atom("UTF8_STRING");
    if (XGetWindowProperty(c.dpy, w, c.atom("_NET_WM_NAME"), 0, 1 << 16, False, utf8, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
        std::string title;
        if (type == utf8 && format == 8) title.assign(reinterpret_cast<const char*>(data), n);
        XFree(data);
        if (type == utf8 && format == 8) return title;
    }
    XTextProperty prop{};
    if (!XGetWMName(c.dpy, w, &prop) || !prop.value) return {};
    std::string title;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(c.dpy, &prop, &list, &count) >= Success && list && count > 0) {
        for (int i = 0; i < count; ++i) title += list[i];
        XFreeStringList(list);
    } else {
        title.assign(reinterpret_cast<const char*>(prop.value), prop.nitems);
    }
    XFree(prop.value);
    return title;
}

std::string window_class(Connection& c, ::Window w) {
    XClassHint hint{};
    if (!XGetClassHint(c.dpy, w, &hint)) return {};
    std::string out = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return out;
}

bool is_iconified(Connection& c, ::Window w) {
    const Atom wm_state = c.atom("WM_STATE");
    auto st = cardinal_property(c, w, wm_state, wm_state);
    if (st && *st == IconicState) return true;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool hidden = false;
    if (XGetWindowProperty(c.dpy, w, c.atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format, &n, &after,
                           &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const Atom want = c.atom("_NET_WM_STATE_HIDDEN");
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            hidden = std::find(atoms, atoms + n, want) != atoms + n;
        }
        XFree(data);
    }
    return hidden;
}

bool wm_running(Connection& c) {
    auto check = window_list_property(c, c.root, c.atom("_NET_SUPPORTING_WM_CHECK"));
    return check && !check->empty() && (*check)[0] != 0;
}

namespace {

bool has_wm_state(Connection& c, ::Window w) {
    const Atom wm_state = c.atom("WM_STATE");
    return cardinal_property(c, w, wm_state, wm_state).has_value();
}

std::vector<::Window> children_of(Connection& c, ::Window w) {
    ::Window root_ret = 0, parent = 0;
    ::Window* kids = nullptr;
    unsigned int n = 0;
    std::vector<::Window> out;
    if (XQueryTree(c.dpy, w, &root_ret, &parent, &kids, &n) && kids) {
        out.assign(kids, kids + n);
        XFree(kids);
    }
    return out;
}

// A window manager's frame holds the client window (the one with WM_STATE)
// a level or two down; without a window manager the child of the root is
// the client itself.
::Window client_of(Connection& c, ::Window top) {
    if (has_wm_state(c, top)) return top;
    std::vector<::Window> level = children_of(c, top);
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<::Window> next;
        for (auto it = level.rbegin(); it != level.rend(); ++it) {
            if (has_wm_state(c, *it)) return *it;
            auto kids = children_of(c, *it);
            next.insert(next.end(), kids.begin(), kids.end());
        }
        level = std::move(next);
    }
    return top;
}

}  // namespace

std::vector<::Window> top_level_windows(Connection& c) {
    if (auto stacking = window_list_property(c, c.root, c.atom("_NET_CLIENT_LIST_STACKING"));
        stacking && !stacking->empty()) {
        std::reverse(stacking->begin(), stacking->end());
        return *stacking;
    }
    if (auto clients = window_list_property(c, c.root, c.atom("_NET_CLIENT_LIST")); clients && !clients->empty())
        return *clients;
    std::vector<::Window> tops = children_of(c, c.root);  // bottom-most first
    std::vector<::Window> out;
    out.reserve(tops.size());
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) out.push_back(client_of(c, *it));
    return out;
}

::Window active_window(Connection& c) {
    if (wm_running(c)) {
        if (auto active = window_list_property(c, c.root, c.atom("_NET_ACTIVE_WINDOW")); active && !active->empty())
            return (*active)[0];
    }
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(c.dpy, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == c.root) return 0;
    // Climb to the child of the root; prefer the first window on the way that
    // a window manager would call the client.
    ::Window w = focus, client = 0;
    for (int guard = 0; guard < 64; ++guard) {
        if (!client && has_wm_state(c, w)) client = w;
        ::Window root_ret = 0, parent = 0;
        ::Window* kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(c.dpy, w, &root_ret, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        if (parent == c.root || parent == 0) return client ? client : w;
        w = parent;
    }
    return client;
}

Rect client_rect(Connection& c, ::Window w) {
    ErrorTrap trap(c);
    XWindowAttributes attrs{};
    const Status ok = XGetWindowAttributes(c.dpy, w, &attrs);
    if (!ok || trap.failed())
        throw WindowError(describe(w) + " cannot be measured: " + (trap.failed() ? trap.message() : "no attributes"));
    if (is_iconified(c, w)) return Rect::iconified_rect();
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(c.dpy, w, c.root, 0, 0, &x, &y, &child) || trap.failed())
        throw WindowError(describe(w) + " cannot be placed on the screen: " + trap.message());
    return Rect{x, y, x + attrs.width, y + attrs.height};
}

}  // namespace platform::x11
