#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "platform/types.h"

namespace platform {

// Screenshots. Thread-safe.
class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;

    // The pixels of a screen region as an 8UC3 BGR image of the region's size.
    // On failure: an empty Mat, and last_error() tells why.
    virtual cv::Mat grab(const Rect& screen_region) = 0;

    // As grab(), into `out`: a backend may write into out's buffer when it has
    // the region's size and type, so pass a Mat whose buffer nobody else
    // shares (or an empty one). False on failure (out's contents then undefined).
    virtual bool grab_into(const Rect& screen_region, cv::Mat& out) {
        cv::Mat m = grab(screen_region);
        if (m.empty()) return false;
        out = std::move(m);
        return true;
    }

    // The on-screen pixels of a window's client area (what the screen shows
    // there, overlapping windows included). Empty Mat on failure, as grab().
    virtual cv::Mat grab_window_client(WindowId id) = 0;

    // A window's own pixels: `client_region` in client coordinates, as the
    // window drew them, whether other windows cover it or it lies partly off
    // the screen (background capture). The region must lie inside the client
    // area. Empty Mat on failure (an iconified window included).
    virtual cv::Mat grab_window_contents(WindowId id, const Rect& client_region) = 0;

    // Reason of the last failed grab of the calling thread ("" after a success).
    virtual std::string last_error() const = 0;
};

}  // namespace platform
