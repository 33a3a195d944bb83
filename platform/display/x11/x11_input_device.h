#pragma once

#include <functional>
#include <memory>

#include "platform/input_device.h"
#include "x11_connection.h"

namespace platform::x11 {

// Keys: through XTest when the target window has the keyboard focus (or no
// target is given), else as KeyPress/KeyRelease events sent to the target
// window itself (XSendEvent; the event carries send_event, which some
// programs ignore). Pointer: XTest motion and buttons; wheel = buttons 4/5.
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

private:
    void key(WindowId target, int vk_code, bool press);
    void jump(Point p);
    void glide(Point from, Point to, double duration_s);
    void button(unsigned int number, bool press);
    void require_xtest() const;

    std::unique_ptr<Connection> conn_;
    Sleep sleep_;
    bool has_xtest_ = false;
};

}  // namespace platform::x11
