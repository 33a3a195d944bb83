#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/screen_grabber.h"
#include "x11_connection.h"

namespace platform::x11 {

// Screen grabs from the root window: MIT-SHM when the display offers it
// (local displays), else XGetImage.
class X11ScreenGrabber final : public ScreenGrabber {
public:
    // try_shm false: always XGetImage.
    explicit X11ScreenGrabber(std::unique_ptr<Connection> conn, bool try_shm = true);
    ~X11ScreenGrabber() override;

    cv::Mat grab(const Rect& screen_region) override;
    cv::Mat grab_window_client(WindowId id) override;
    std::string last_error() const override;

    bool uses_shm() const { return shm_ok_; }

private:
    struct Shm;
    cv::Mat grab_locked(const Rect& r, std::string& error);
    cv::Mat grab_shm(const Rect& r, std::string& error);
    void release_shm();
    void set_error(const std::string& e);

    std::unique_ptr<Connection> conn_;
    bool shm_ok_ = false;
    std::unique_ptr<Shm> shm_;
    mutable std::mutex err_mu_;
    std::map<std::thread::id, std::string> errors_;
};

// Converts a ZPixmap XImage to an 8UC3 BGR Mat (deep copy).
cv::Mat ximage_to_bgr(XImage* img);

}  // namespace platform::x11
