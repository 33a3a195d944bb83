#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// A top-level window of the desktop. 0 is "no window".
using WindowId = std::uint64_t;
inline constexpr WindowId kNoWindow = 0;

// Every edge of an iconified window's client rectangle reads this value.
inline constexpr int kIconifiedCoord = -32000;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Screen rectangle: right and bottom lie one pixel past the last column / row.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool iconified() const {
        return left == kIconifiedCoord && top == kIconifiedCoord && right == kIconifiedCoord &&
               bottom == kIconifiedCoord;
    }
    static Rect iconified_rect() {
        return Rect{kIconifiedCoord, kIconifiedCoord, kIconifiedCoord, kIconifiedCoord};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct WindowInfo {
    WindowId id = kNoWindow;
    std::string title;       // UTF-8
    std::string class_name;  // X11: the class part of WM_CLASS
    bool visible = false;    // mapped, or iconified (an iconified window still counts as visible)
};

enum class MouseButton { Left, Right, Middle };

// A window operation failed: the window vanished, the display refused the request...
class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform cannot be used at all (no display, missing extension).
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform
