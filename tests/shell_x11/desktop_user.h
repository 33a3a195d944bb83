#pragma once
// A user at the test's X server: finds windows by title and types into them
// with real key strokes, through the project's own X11 platform.
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "x11_session.h"

namespace desktop_user {

using platform::WindowId;

constexpr int kVkReturn = 13;
constexpr int kVkEscape = 27;

class DesktopUser {
public:
    DesktopUser() {
        platform::init_x11_threads();
        p_ = platform::make_x11_platform();
    }

    platform::Platform& platform() { return p_; }

    std::vector<WindowId> windows_titled(const std::string& title) {
        std::vector<WindowId> out;
        for (const auto& w : p_.windows->list_top_level_windows()) {
            if (w.visible && w.title == title) out.push_back(w.id);
        }
        return out;
    }
    bool has_window_containing(const std::string& part) {
        for (const auto& w : p_.windows->list_top_level_windows()) {
            if (w.visible && w.title.find(part) != std::string::npos) return true;
        }
        return false;
    }

    // Focuses the window and types `vk_codes` into it as real key strokes.
    // False when the window could not be brought to the front.
    bool type_into(WindowId id, const std::vector<int>& vk_codes) {
        if (!p_.windows->bring_to_front(id)) return false;
        if (!x11_session::wait_until([&] { return p_.windows->foreground_window() == id; }, 5.0)) return false;
        const platform::Rect r = p_.windows->client_rect(id);
        p_.input->move_to({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 0.0);
        for (int vk : vk_codes) {
            p_.input->key_down(id, vk);  // in front: real key strokes
            p_.input->key_up(id, vk);
        }
        return true;
    }
    // Virtual-key codes of letters and digits.
    static std::vector<int> keys_for(const std::string& text) {
        std::vector<int> out;
        for (char c : text) out.push_back(std::toupper(static_cast<unsigned char>(c)));
        return out;
    }

    // The window's place and size once they have held still for half a
    // second (the last read after `seconds`).
    platform::Rect settled_place(WindowId id, double seconds = 20.0) {
        platform::Rect last = p_.windows->client_rect(id);
        auto since = std::chrono::steady_clock::now();
        x11_session::wait_until(
            [&] {
                const platform::Rect now = p_.windows->client_rect(id);
                if (now.left != last.left || now.top != last.top || now.right != last.right ||
                    now.bottom != last.bottom) {
                    last = now;
                    since = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500);
            },
            seconds);
        return last;
    }
    static std::string describe_rect(const platform::Rect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }

private:
    platform::Platform p_;
};

}  // namespace desktop_user
