#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/input_device.h"
#include "platform/platform.h"
#include "platform/screen_grabber.h"
#include "platform/system_info.h"
#include "platform/window_system.h"

namespace platform {

// One recorded input action of the fake desktop.
struct InputEvent {
    enum class Kind { KeyDown, KeyUp, MoveTo, ButtonDown, ButtonUp, Click, Drag, Wheel, BringToFront };

    Kind kind = Kind::KeyDown;
    double time = 0.0;                      // the fake's clock when the action started
    WindowId window = kNoWindow;            // KeyDown/KeyUp target, BringToFront window
    int vk_code = 0;                        // KeyDown/KeyUp
    Point from;                             // Drag start
    Point to;                               // MoveTo/Click/Drag end point
    double duration = 0.0;                  // MoveTo/Drag
    MouseButton button = MouseButton::Left; // ButtonDown/ButtonUp/Click/Drag
    int amount = 0;                         // Wheel notches (positive up)
    bool to_window = false;                 // background input: `window` got it at client point `to`
};

const char* to_string(InputEvent::Kind kind);

// A scriptable virtual desktop: windows, focus, a frame source for grabs, a
// recorder of every input action, and settable system facts. Thread-safe.
class FakeDesktop final : public WindowSystem, public InputDevice, public ScreenGrabber, public SystemInfo {
public:
    using Clock = std::function<double()>;
    using Sleep = std::function<void(double seconds)>;
    using FrameSource = std::function<cv::Mat(const Rect& region)>;

    FakeDesktop();

    // --- scripting side -------------------------------------------------
    // Clock stamped on recorded events (default: always 0.0).
    void set_clock(Clock clock);
    // Called with the duration of timed moves/drags (> 0.1 s) and of
    // cpu_percent_over (default: returns at once).
    void set_sleep(Sleep sleep);

    WindowId add_window(const std::string& title, const std::string& class_name, Rect client,
                        bool visible = true);
    void remove_window(WindowId id);
    void set_title(WindowId id, const std::string& title);
    void set_client_rect(WindowId id, Rect client);
    void set_visible(WindowId id, bool visible);
    void set_iconified(WindowId id, bool iconified);
    void set_foreground(WindowId id);
    // bring_to_front answers false (and changes nothing) while refused.
    void set_refuse_bring_to_front(bool refuse);

    // Grabs take queued frames first, then ask the source. With neither, or when
    // the source gives an empty Mat, the grab fails.
    void set_frame_source(FrameSource source);
    void push_frame(const cv::Mat& frame);
    // The next `count` grabs fail with `reason` (before frames are consumed).
    void fail_next_grabs(int count, const std::string& reason);
    std::vector<Rect> grabbed_regions() const;

    std::vector<InputEvent> events() const;
    void clear_events();
    void set_cursor(Point p);

    void set_admin(bool admin);
    // Values answered by cpu_percent_over, in order; the last one repeats.
    void set_cpu_percents(std::vector<double> values);
    std::vector<double> cpu_sample_intervals() const;
    void set_shell_open_result(bool ok);
    std::vector<std::string> shell_opened() const;

    // --- WindowSystem ------------------------------------------------------
    std::vector<WindowInfo> list_top_level_windows() override;
    Rect client_rect(WindowId id) override;
    Rect client_size(WindowId id) override;
    WindowId foreground_window() override;
    bool bring_to_front(WindowId id) override;
    bool is_window(WindowId id) override;
    std::string window_title(WindowId id) override;

    // --- InputDevice -------------------------------------------------------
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

    // --- ScreenGrabber -----------------------------------------------------
    cv::Mat grab(const Rect& screen_region) override;
    cv::Mat grab_window_client(WindowId id) override;
    cv::Mat grab_window_contents(WindowId id, const Rect& client_region) override;
    std::string last_error() const override;

    // --- SystemInfo --------------------------------------------------------
    bool is_admin() override;
    double cpu_percent_over(double seconds) override;
    bool open_with_shell(const std::string& path_or_url) override;

private:
    struct Window {
        WindowId id;
        std::string title;
        std::string class_name;
        Rect client;
        bool visible;
        bool iconified;
    };

    const Window& find_locked(WindowId id) const;
    Window& find_locked(WindowId id);
    void record(InputEvent ev);
    void record_window_event(InputEvent ev);
    double now() const;
    void pause(double seconds) const;
    cv::Mat grab_locked(const Rect& region, std::unique_lock<std::mutex>& lock);
    std::optional<Rect> grabbable_client_locked(WindowId id);

    mutable std::mutex mu_;
    Clock clock_;
    Sleep sleep_;
    std::vector<Window> windows_;  // top-most first
    WindowId next_id_ = 0x1000;
    WindowId foreground_ = kNoWindow;
    bool refuse_front_ = false;
    FrameSource source_;
    std::deque<cv::Mat> frames_;
    int fail_count_ = 0;
    std::string fail_reason_;
    std::vector<Rect> grabbed_;
    std::string last_error_;
    std::vector<InputEvent> events_;
    Point cursor_;
    bool admin_ = true;
    std::vector<double> cpu_values_;
    std::size_t cpu_next_ = 0;
    std::vector<double> cpu_intervals_;
    bool shell_ok_ = true;
    std::vector<std::string> shell_opened_;
};

}  // namespace platform
