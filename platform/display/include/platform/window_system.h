#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

// The desktop's top-level windows. Thread-safe: calls may come from several threads.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Every top-level window, hidden ones included, top-most first where the
    // stacking order is known (otherwise in the desktop's enumeration order).
    virtual std::vector<WindowInfo> list_top_level_windows() = 0;

    // Client area in screen coordinates; all four edges kIconifiedCoord while
    // the window is iconified. Throws WindowError when the window does not
    // exist (any more) or cannot be measured; the message names the cause.
    virtual Rect client_rect(WindowId id) = 0;

    // Client area size as {0, 0, width, height}; {0, 0, 0, 0} while iconified.
    // Throws WindowError like client_rect.
    virtual Rect client_size(WindowId id) = 0;

    // The window that has the keyboard focus (the active window); kNoWindow if none.
    virtual WindowId foreground_window() = 0;

    // Raise, activate and focus the window; false when the desktop refused.
    virtual bool bring_to_front(WindowId id) = 0;

    // True while the id names an existing window. Never throws.
    virtual bool is_window(WindowId id) = 0;

    // The window's title (UTF-8). Throws WindowError when the window does not exist.
    virtual std::string window_title(WindowId id) = 0;

    // The thread and process that own the window; 0 where the desktop does
    // not tell (X11 names no thread). Never throws.
    struct Owner {
        std::int64_t thread_id = 0;
        std::int64_t process_id = 0;
    };
    virtual Owner window_owner(WindowId /*id*/) { return {}; }
};

}  // namespace platform
