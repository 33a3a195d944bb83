#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen_grabber.h"
#include "x11_connection.h"

namespace platform::x11 {

// Screen grabs from the root window: MIT-SHM when the display offers it
// (local displays), else XGetImage. Window contents (background capture)
// come from the window's own pixmap: the window is redirected off-screen
// with the Composite extension on its first such grab (automatic mode, so the
// screen still shows it as before) and stays so while this object lives.
class X11ScreenGrabber final : public ScreenGrabber {
public:
    // try_shm false: always XGetImage.
    explicit X11ScreenGrabber(std::unique_ptr<Connection> conn, bool try_shm = true);
    ~X11ScreenGrabber() override;

    cv::Mat grab(const Rect& screen_region) override;
    bool grab_into(const Rect& screen_region, cv::Mat& out) override;
    cv::Mat grab_window_client(WindowId id) override;
    cv::Mat grab_window_contents(WindowId id, const Rect& client_region) override;
    std::string last_error() const override;

    bool uses_shm() const { return shm_ok_; }

private:
    struct Shm;
    bool grab_locked(const Rect& r, cv::Mat& out, std::string& error);
    bool grab_shm(const Rect& r, cv::Mat& out, std::string& error);
    void release_shm();
    void set_error(const std::string& e);
    cv::Mat grab_contents_locked(WindowId id, const Rect& r, std::string& error);

    std::unique_ptr<Connection> conn_;
    bool shm_ok_ = false;
    bool has_composite_ = false;
    std::vector<::Window> redirected_;
    std::unique_ptr<Shm> shm_;
    mutable std::mutex err_mu_;
    std::map<std::thread::id, std::string> errors_;
};

// Converts a ZPixmap XImage to an 8UC3 BGR Mat (deep copy).
cv::Mat ximage_to_bgr(XImage* img);
// The same into `out`, whose buffer is reused when it has the image's size.
void ximage_to_bgr(XImage* img, cv::Mat& out);

}  // namespace platform::x11
