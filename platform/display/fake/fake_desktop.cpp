#include "platform/fake_desktop.h"

#include <algorithm>
#include <optional>
#include <sstream>

namespace platform {

namespace {
std::string hex_id(WindowId id) {
    std::ostringstream s;
    s << "0x" << std::hex << id;
    return s.str();
}
}  // namespace

const char* to_string(InputEvent::Kind kind) {
    switch (kind) {
        case InputEvent::Kind::KeyDown: return "KeyDown";
        case InputEvent::Kind::KeyUp: return "KeyUp";
        case InputEvent::Kind::MoveTo: return "MoveTo";
        case InputEvent::Kind::ButtonDown: return "ButtonDown";
        case InputEvent::Kind::ButtonUp: return "ButtonUp";
        case InputEvent::Kind::Click: return "Click";
        case InputEvent::Kind::Drag: return "Drag";
        case InputEvent::Kind::Wheel: return "Wheel";
        case InputEvent::Kind::BringToFront: return "BringToFront";
    }
    return "?";
}

FakeDesktop::FakeDesktop() = default;

void FakeDesktop::set_clock(Clock clock) {
    std::lock_guard lk(mu_);
    clock_ = std::move(clock);
}

void FakeDesktop::set_sleep(Sleep sleep) {
    std::lock_guard lk(mu_);
    sleep_ = std::move(sleep);
}

double FakeDesktop::now() const { return clock_ ? clock_() : 0.0; }

void FakeDesktop::pause(double seconds) const {
    if (sleep_ && seconds > 0) sleep_(seconds);
}

const FakeDesktop::Window& FakeDesktop::find_locked(WindowId id) const {
    for (const auto& w : windows_)
        if (w.id == id) return w;
    throw WindowError("invalid window handle " + hex_id(id));
}

FakeDesktop::Window& FakeDesktop::find_locked(WindowId id) {
    return const_cast<Window&>(static_cast<const FakeDesktop*>(this)->find_locked(id));
}

WindowId FakeDesktop::add_window(const std::string& title, const std::string& class_name, Rect client,
                                 bool visible) {
    std::lock_guard lk(mu_);
    const WindowId id = next_id_++;
    windows_.insert(windows_.begin(), Window{id, title, class_name, client, visible, false});
    return id;
}

void FakeDesktop::remove_window(WindowId id) {
    std::lock_guard lk(mu_);
    std::erase_if(windows_, [id](const Window& w) { return w.id == id; });
    if (foreground_ == id) foreground_ = kNoWindow;
}

void FakeDesktop::set_title(WindowId id, const std::string& title) {
    std::lock_guard lk(mu_);
    find_locked(id).title = title;
}

void FakeDesktop::set_client_rect(WindowId id, Rect client) {
    std::lock_guard lk(mu_);
    find_locked(id).client = client;
}

void FakeDesktop::set_visible(WindowId id, bool visible) {
    std::lock_guard lk(mu_);
    find_locked(id).visible = visible;
}

void FakeDesktop::set_iconified(WindowId id, bool iconified) {
    std::lock_guard lk(mu_);
    find_locked(id).iconified = iconified;
}

void FakeDesktop::set_foreground(WindowId id) {
    std::lock_guard lk(mu_);
    if (id != kNoWindow) (void)find_locked(id);
    foreground_ = id;
}

void FakeDesktop::set_refuse_bring_to_front(bool refuse) {
    std::lock_guard lk(mu_);
    refuse_front_ = refuse;
}

void FakeDesktop::set_frame_source(FrameSource source) {
    std::lock_guard lk(mu_);
    source_ = std::move(source);
}

void FakeDesktop::push_frame(const cv::Mat& frame) {
    std::lock_guard lk(mu_);
    frames_.push_back(frame.clone());
}

void FakeDesktop::fail_next_grabs(int count, const std::string& reason) {
    std::lock_guard lk(mu_);
    fail_count_ = count;
    fail_reason_ = reason;
}

std::vector<Rect> FakeDesktop::grabbed_regions() const {
    std::lock_guard lk(mu_);
    return grabbed_;
}

std::vector<InputEvent> FakeDesktop::events() const {
    std::lock_guard lk(mu_);
    return events_;
}

void FakeDesktop::clear_events() {
    std::lock_guard lk(mu_);
    events_.clear();
}

void FakeDesktop::set_cursor(Point p) {
    std::lock_guard lk(mu_);
    cursor_ = p;
}

void FakeDesktop::set_admin(bool admin) {
    std::lock_guard lk(mu_);
    admin_ = admin;
}

void FakeDesktop::set_cpu_percents(std::vector<double> values) {
    std::lock_guard lk(mu_);
    cpu_values_ = std::move(values);
    cpu_next_ = 0;
}

std::vector<double> FakeDesktop::cpu_sample_intervals() const {
    std::lock_guard lk(mu_);
    return cpu_intervals_;
}

void FakeDesktop::set_shell_open_result(bool ok) {
    std::lock_guard lk(mu_);
    shell_ok_ = ok;
}

std::vector<std::string> FakeDesktop::shell_opened() const {
    std::lock_guard lk(mu_);
    return shell_opened_;
}

// --- WindowSystem ----------------------------------------------------------

std::vector<WindowInfo> FakeDesktop::list_top_level_windows() {
    std::lock_guard lk(mu_);
    std::vector<WindowInfo> out;
    out.reserve(windows_.size());
    for (const auto& w : windows_) out.push_back(WindowInfo{w.id, w.title, w.class_name, w.visible});
    return out;
}

Rect FakeDesktop::client_rect(WindowId id) {
    std::lock_guard lk(mu_);
    const Window& w = find_locked(id);
    return w.iconified ? Rect::iconified_rect() : w.client;
}

Rect FakeDesktop::client_size(WindowId id) {
    std::lock_guard lk(mu_);
    const Window& w = find_locked(id);
    if (w.iconified) return Rect{};
    return Rect{0, 0, w.client.width(), w.client.height()};
}

WindowId FakeDesktop::foreground_window() {
    std::lock_guard lk(mu_);
    return foreground_;
}

bool FakeDesktop::bring_to_front(WindowId id) {
    std::lock_guard lk(mu_);
    InputEvent ev;
    ev.kind = InputEvent::Kind::BringToFront;
    ev.time = now();
    ev.window = id;
    events_.push_back(ev);
    auto it = std::find_if(windows_.begin(), windows_.end(), [id](const Window& w) { return w.id == id; });
    if (refuse_front_ || it == windows_.end()) return false;
    Window w = *it;
    w.iconified = false;
    windows_.erase(it);
    windows_.insert(windows_.begin(), w);
    foreground_ = id;
    return true;
}

bool FakeDesktop::is_window(WindowId id) {
    std::lock_guard lk(mu_);
    return std::any_of(windows_.begin(), windows_.end(), [id](const Window& w) { return w.id == id; });
}

std::string FakeDesktop::window_title(WindowId id) {
    std::lock_guard lk(mu_);
    return find_locked(id).title;
}

// --- InputDevice -----------------------------------------------------------

void FakeDesktop::record(InputEvent ev) {
    ev.time = now();
    events_.push_back(ev);
}

void FakeDesktop::key_down(WindowId target, int vk_code) {
    if (target == kNoWindow) throw WindowError("key for no window: refused");
    std::lock_guard lk(mu_);
    InputEvent ev;
    ev.kind = InputEvent::Kind::KeyDown;
    ev.window = target;
    ev.vk_code = vk_code;
    record(ev);
}

void FakeDesktop::key_up(WindowId target, int vk_code) {
    if (target == kNoWindow) throw WindowError("key for no window: refused");
    std::lock_guard lk(mu_);
    InputEvent ev;
    ev.kind = InputEvent::Kind::KeyUp;
    ev.window = target;
    ev.vk_code = vk_code;
    record(ev);
}

void FakeDesktop::move_to(Point screen, double duration_s) {
    std::unique_lock lk(mu_);
    InputEvent ev;
    ev.kind = InputEvent::Kind::MoveTo;
    ev.from = cursor_;
    ev.to = screen;
    ev.duration = duration_s;
    record(ev);
    // A timed move takes its time; the pointer arrives at the end.
    if (duration_s > 0.1) {
        Sleep s = sleep_;
        lk.unlock();
        if (s) s(duration_s);
        lk.lock();
    }
    cursor_ = screen;
}

void FakeDesktop::button_down(MouseButton button) {
    std::lock_guard lk(mu_);
    InputEvent ev;
    ev.kind = InputEvent::Kind::ButtonDown;
    ev.to = cursor_;
    ev.button = button;
    record(ev);
}

void FakeDesktop::button_up(MouseButton button) {
    std::lock_guard lk(mu_);
    InputEvent ev;
    ev.kind = InputEvent::Kind::ButtonUp;
    ev.to = cursor_;
    ev.button = button;
    record(ev);
}

void FakeDesktop::click(Point screen, MouseButton button) {
    std::lock_guard lk(mu_);
    InputEvent ev;
    ev.kind = InputEvent::Kind::Click;
    ev.from = cursor_;
    ev.to = screen;
    ev.button = button;
    record(ev);
    cursor_ = screen;
}

void FakeDesktop::drag(Point from, Point to, double duration_s, MouseButton button) {
    std::unique_lock lk(mu_);
    InputEvent ev;
    ev.kind = InputEvent::Kind::Drag;
    ev.from = from;
    ev.to = to;
    ev.duration = duration_s;
    ev.button = button;
    record(ev);
    cursor_ = from;
    if (duration_s > 0.1) {
        Sleep s = sleep_;
        lk.unlock();
        if (s) s(duration_s);
        lk.lock();
    }
    cursor_ = to;
}

void FakeDesktop::wheel(int clicks) {
    std::lock_guard lk(mu_);
    if (clicks == 0) return;
    InputEvent ev;
    ev.kind = InputEvent::Kind::Wheel;
    ev.to = cursor_;
    ev.amount = clicks;
    record(ev);
}

Point FakeDesktop::cursor_pos() {
    std::lock_guard lk(mu_);
    return cursor_;
}

void FakeDesktop::record_window_event(InputEvent ev) {
    std::lock_guard lk(mu_);
    if (ev.window == kNoWindow) throw WindowError("background input for no window");
    find_locked(ev.window);  // throws for a closed window
    ev.to_window = true;
    record(ev);
}

void FakeDesktop::window_key(WindowId target, int vk_code, bool press) {
    InputEvent ev;
    ev.kind = press ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
    ev.window = target;
    ev.vk_code = vk_code;
    record_window_event(ev);
}

void FakeDesktop::window_move(WindowId target, Point client) {
    InputEvent ev;
    ev.kind = InputEvent::Kind::MoveTo;
    ev.window = target;
    ev.to = client;
    record_window_event(ev);
}

void FakeDesktop::window_button(WindowId target, Point client, MouseButton button, bool press) {
    InputEvent ev;
    ev.kind = press ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
    ev.window = target;
    ev.to = client;
    ev.button = button;
    record_window_event(ev);
}

void FakeDesktop::window_wheel(WindowId target, Point client, int clicks) {
    if (clicks == 0) return;
    InputEvent ev;
    ev.kind = InputEvent::Kind::Wheel;
    ev.window = target;
    ev.to = client;
    ev.amount = clicks;
    record_window_event(ev);
}

// --- ScreenGrabber ---------------------------------------------------------

cv::Mat FakeDesktop::grab_locked(const Rect& region, std::unique_lock<std::mutex>& lock) {
    grabbed_.push_back(region);
    if (fail_count_ > 0) {
        --fail_count_;
        last_error_ = fail_reason_;
        return {};
    }
    if (region.width() <= 0 || region.height() <= 0) {
        last_error_ = "empty grab region";
        return {};
    }
    cv::Mat frame;
    if (!frames_.empty()) {
        frame = frames_.front();
        frames_.pop_front();
    } else if (source_) {
        FrameSource src = source_;
        lock.unlock();
        frame = src(region);
        lock.lock();
    } else {
        last_error_ = "no frame available";
        return {};
    }
    if (frame.empty()) {
        last_error_ = "frame source gave no frame";
        return {};
    }
    if (frame.type() != CV_8UC3) {
        last_error_ = "frame source gave a frame that is not 8-bit BGR";
        return {};
    }
    last_error_.clear();
    return frame;
}

cv::Mat FakeDesktop::grab(const Rect& screen_region) {
    std::unique_lock lk(mu_);
    return grab_locked(screen_region, lk);
}

// The client area of a window that can be grabbed; none (with last_error_
// set) for an unknown or iconified window. Called with mu_ held.
std::optional<Rect> FakeDesktop::grabbable_client_locked(WindowId id) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [id](const Window& w) { return w.id == id; });
    if (it == windows_.end()) {
        last_error_ = "invalid window handle " + hex_id(id);
        return std::nullopt;
    }
    if (it->iconified) {
        last_error_ = "window is iconified";
        return std::nullopt;
    }
    return it->client;
}

cv::Mat FakeDesktop::grab_window_client(WindowId id) {
    std::unique_lock lk(mu_);
    const auto client = grabbable_client_locked(id);
    if (!client) return {};
    return grab_locked(*client, lk);
}

cv::Mat FakeDesktop::grab_window_contents(WindowId id, const Rect& r) {
    std::unique_lock lk(mu_);
    const auto client = grabbable_client_locked(id);
    if (!client) return {};
    const Rect c = *client;
    if (r.left < 0 || r.top < 0 || r.right > c.width() || r.bottom > c.height()) {
        last_error_ = "region is not inside the client area";
        return {};
    }
    return grab_locked(Rect{c.left + r.left, c.top + r.top, c.left + r.right, c.top + r.bottom}, lk);
}

std::string FakeDesktop::last_error() const {
    std::lock_guard lk(mu_);
    return last_error_;
}

// --- SystemInfo ------------------------------------------------------------

bool FakeDesktop::is_admin() {
    std::lock_guard lk(mu_);
    return admin_;
}

double FakeDesktop::cpu_percent_over(double seconds) {
    std::unique_lock lk(mu_);
    cpu_intervals_.push_back(seconds);
    double v = 0.0;
    if (!cpu_values_.empty()) {
        v = cpu_values_[std::min(cpu_next_, cpu_values_.size() - 1)];
        ++cpu_next_;
    }
    Sleep s = sleep_;
    lk.unlock();
    if (s && seconds > 0) s(seconds);
    return v;
}

bool FakeDesktop::open_with_shell(const std::string& path_or_url) {
    std::lock_guard lk(mu_);
    shell_opened_.push_back(path_or_url);
    return shell_ok_;
}

}  // namespace platform
