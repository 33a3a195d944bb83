#pragma once

#include <memory>

#include "platform/window_system.h"
#include "x11_connection.h"

namespace platform::x11 {

class X11WindowSystem final : public WindowSystem {
public:
    explicit X11WindowSystem(std::unique_ptr<Connection> conn);

    std::vector<WindowInfo> list_top_level_windows() override;
    Rect client_rect(WindowId id) override;
    Rect client_size(WindowId id) override;
    WindowId foreground_window() override;
    bool bring_to_front(WindowId id) override;
    bool is_window(WindowId id) override;
    std::string window_title(WindowId id) override;
    Owner window_owner(WindowId id) override;

private:
    std::unique_ptr<Connection> conn_;
};

}  // namespace platform::x11
