#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/input_device.h"
#include "x11_connection.h"

namespace platform::x11 {

// Foreground keys: through XTest when the target window has the keyboard
// focus, else as KeyPress/KeyRelease events sent to the target window itself
// (XSendEvent; the event carries send_event, which some programs ignore); a
// key for no window is refused. Pointer: XTest motion and buttons; wheel =
// buttons 4/5.
// Background input (window_*): events built here and sent with XSendEvent to
// the target (pointer events to its deepest child under the point, found in
// the target's own window tree, so a covering window never gets them); the
// real pointer, the focus and the stacking order are left alone.
class X11InputDevice final : public InputDevice {
public:
    using Sleep = std::function<void(double seconds)>;

    // Without the XTest extension every call but cursor_pos and keys sent to an
    // unfocused window throws PlatformError.
    explicit X11InputDevice(std::unique_ptr<Connection> conn, Sleep sleep = {});

    void key_down(WindowId target, int vk_code) override;
    void key_up(WindowId target, int vk_code) override;
    void move_to(Point screen, double duration_s) override;
    void button_down(MouseButton button) override;
    void button_up(MouseButton button) override;
    void click(Point screen, MouseButton button) override;
    void drag(Point from, Point to, double duration_s, MouseButton button) override;
    void wheel(int clicks) override;
    Point cursor_pos() override;
    void window_key(WindowId target, int vk_code, bool press) override;
    void window_move(WindowId target, Point client) override;
    void window_button(WindowId target, Point client, MouseButton button, bool press) override;
    void window_wheel(WindowId target, Point client, int clicks) override;

private:
    enum class PointerKind { Motion, Press, Release };
    void send_pointer(WindowId target, Point client, PointerKind kind, unsigned int number);
    void send_key_event(::Window target, KeyCode code, bool press);
    KeyCode keycode_for(int vk_code);
    void key(WindowId target, int vk_code, bool press);
    void jump(Point p);
    void glide(Point from, Point to, double duration_s);
    void button(unsigned int number, bool press);
    void wait_until_handled(unsigned int number, bool press);
    // Where the pointer is and which buttons the server holds down.
    struct PointerState {
        Point at;
        unsigned int buttons = 0;
    };
    std::optional<PointerState> pointer_state();
    void require_xtest() const;

    std::unique_ptr<Connection> conn_;
    Sleep sleep_;
    bool has_xtest_ = false;
    unsigned int held_buttons_ = 0;  // button masks held down by background input
    std::vector<KeyCode> xtest_held_;  // keys pressed through XTest and not yet released
};

}  // namespace platform::x11
