#pragma once

#include "platform/types.h"

namespace platform {

// Synthetic keyboard and pointer input. Thread-safe.
//
// Keys use Windows virtual-key codes (65 'A', 112 F1, 27 Esc, 187 '=', ...);
// an unknown code throws std::invalid_argument before anything is sent.
// Pointer coordinates are screen pixels. None of these calls adds a pause of
// its own beyond the time a timed move takes: callers pace their actions.
class InputDevice {
public:
    virtual ~InputDevice() = default;

    // Key press / release for `target`, the way a user's key stroke arrives
    // (foreground input). `target` must name a window: kNoWindow is refused
    // with WindowError rather than sent to whatever has the focus.
    virtual void key_down(WindowId target, int vk_code) = 0;
    virtual void key_up(WindowId target, int vk_code) = 0;

    // Pointer to `screen`; a duration of 0.1 s or less is a jump, a longer one
    // moves along the straight line at an even pace and ends exactly on the point.
    virtual void move_to(Point screen, double duration_s) = 0;

    virtual void button_down(MouseButton button) = 0;
    virtual void button_up(MouseButton button) = 0;

    // Jump to `screen`, then press and release `button` there.
    virtual void click(Point screen, MouseButton button) = 0;

    // Jump to `from`, press `button`, move to `to` over `duration_s` (as move_to),
    // release `button` at `to`.
    virtual void drag(Point from, Point to, double duration_s, MouseButton button) = 0;

    // Vertical wheel notches at the pointer: positive turns up (away from the
    // user), negative down; 0 sends nothing.
    virtual void wheel(int clicks) = 0;

    virtual Point cursor_pos() = 0;

    // --- Background input ---------------------------------------------------
    // Events delivered to `target` itself, at points of its client area: the
    // user's pointer does not move, the keyboard focus and the stacking order
    // do not change, and a window covering `target` receives nothing.
    // kNoWindow or a closed window throws WindowError.
    virtual void window_key(WindowId target, int vk_code, bool press) = 0;
    virtual void window_move(WindowId target, Point client) = 0;
    virtual void window_button(WindowId target, Point client, MouseButton button, bool press) = 0;
    // Wheel notches at `client` (positive up); 0 sends nothing.
    virtual void window_wheel(WindowId target, Point client, int clicks) = 0;
};

}  // namespace platform
