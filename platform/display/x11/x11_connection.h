#pragma once

// Internal to the X11 backend: the only place besides the x11 sources that
// sees Xlib. Nothing under include/ may include this header.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::x11 {

// One display connection. Every Xlib call on it is made with `mu` held.
class Connection {
public:
    // display: name or "" for $DISPLAY. Throws PlatformError when it cannot be opened.
    explicit Connection(const std::string& display);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* dpy = nullptr;
    ::Window root = 0;
    std::mutex mu;

    Atom atom(const char* name);  // interned once, cached

private:
    std::vector<std::pair<std::string, Atom>> atoms_;
};

// Catches the X errors raised on `conn` by the calling thread while it lives
// (instead of Xlib's default handler, which ends the process). Hold conn.mu.
class ErrorTrap {
public:
    explicit ErrorTrap(Connection& conn);
    // For one request that waits for its reply (XShmGetImage, XGetImage...):
    // no round trips of its own. Errors of earlier requests are left to the
    // process-wide handler; by the time the reply is in, the server has
    // answered every request sent before it, so reply_failed() needs no sync.
    struct ForReply {};
    ErrorTrap(Connection& conn, ForReply);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Flushes the request queue and reports whether an error came back.
    bool failed();
    // Whether an error came back, without flushing (ForReply traps, after the reply).
    bool reply_failed() const { return error_code_ != 0; }
    std::string message() const;  // "BadWindow (invalid Window parameter) in request 3"
    void reset();

    // Used by the process-wide handler.
    static bool record(Display* dpy, const XErrorEvent& ev);

private:
    Connection& conn_;
    ErrorTrap* prev_;
    bool sync_ = true;
    unsigned long first_serial_ = 0;
    int error_code_ = 0;
    int request_code_ = 0;
    std::string text_;
};

// --- window helpers; all expect conn.mu held and an ErrorTrap alive ----------

std::optional<std::vector<::Window>> window_list_property(Connection& c, ::Window w, Atom prop);
std::optional<long> cardinal_property(Connection& c, ::Window w, Atom prop, Atom type);
std::string window_title(Connection& c, ::Window w);
std::string window_class(Connection& c, ::Window w);
bool is_iconified(Connection& c, ::Window w);
bool wm_running(Connection& c);
// Top-level client windows, top-most first where the stacking order is known.
std::vector<::Window> top_level_windows(Connection& c);
// The top-level client window that holds the keyboard focus, 0 if none.
::Window active_window(Connection& c);
// Client area in root coordinates, iconified rect for iconified windows.
// Throws WindowError when the window does not exist.
Rect client_rect(Connection& c, ::Window w);

std::string describe(WindowId id);

}  // namespace platform::x11
