// Keys, clicks, drags and wheel turns on the game window, in foreground mode
// (window key events and the pointer at screen points) or background mode
// (the plugin client, client points); the window geometry and the
// duplicate-copy check; the named game keys and fixed-point clicks.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <sstream>
#include <stdexcept>

#include "game_ctrl/dm_client.h"
#include "game_ctrl/game_ctrl.h"
#include "game_ctrl/key_hold.h"

namespace {

constexpr int kVkEsc = 27;
constexpr int kVkEqual = 187;
constexpr double kKeyPause = 0.05;
constexpr double kPointerPause = 0.1;
// The pointer facility settles this long after each of its operations.
constexpr double kPointerSettle = 0.1;
constexpr double kMapDragDuration = 0.3;
const char* const kGameWindowClass = "UnrealWindow";

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string hex_handle(platform::WindowId id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(id));
    return buf;
}

}  // namespace

// ---------------------------------------------------------------------------
// Duplicate-copy check
// ---------------------------------------------------------------------------

bool check_duplicated_app_opened(platform::WindowSystem& windows, const std::string& app_title_window_num) {
    auto& log = dmlog::get_logger("check_dup");
    try {
        // Exact title (letter case ignored): copy 1 must not be mistaken for
        // copy 10 or 12, whose titles merely begin with copy 1's title.
        const std::string wanted = upper(app_title_window_num);
        for (const auto& info : windows.list_top_level_windows()) {
            if (!info.visible) continue;
            if (upper(info.title) == wanted) {
                log.info("detect window title \"" + app_title_window_num + "\", duplicated");
                return true;
            }
        }
    } catch (const std::exception&) {
        // A window that cannot be read counts as no duplicate.
    }
    log.info("duplicated check PASS");
    return false;
}

// ---------------------------------------------------------------------------
// Window geometry and searches
// ---------------------------------------------------------------------------

Game_Ctrl::WindowId Game_Ctrl::target_window(std::optional<WindowId> hwnd) const {
    return hwnd ? *hwnd : game_win_hwnd();
}

std::optional<platform::Rect> Game_Ctrl::get_rect(std::optional<WindowId> hwnd) {
    try {
        return platform.windows->client_rect(target_window(hwnd));
    } catch (const std::exception& e) {
        logger.error(std::string("get_rect exception: ") + e.what());
        return std::nullopt;
    }
}

bool Game_Ctrl::check_resolution(int want_w, int want_h, std::optional<WindowId> hwnd) {
    const platform::Rect r = platform.windows->client_size(target_window(hwnd));
    std::ostringstream os;
    os << "ClientRect: (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    logger.info(os.str());
    return r.right == want_w && r.bottom == want_h;
}

Game_Ctrl::WindowId Game_Ctrl::Find_hwnd(const std::string& title, int window_num) {
    const std::string sub = window_num == 0 ? "(1)" : window_num == 1 ? "(2)" : "";
    if (sub.empty()) return platform::kNoWindow;
    for (const auto& info : platform.windows->list_top_level_windows()) {
        if (info.title.find(title) != std::string::npos && info.title.find(sub) != std::string::npos &&
            info.class_name == kGameWindowClass) {
            logger.info("Find_hwnd: ['" + hex_handle(info.id) + "', '" + info.class_name + "', '" + info.title + "']");
            return info.id;
        }
    }
    return platform::kNoWindow;
}

Game_Ctrl::WindowId Game_Ctrl::Find_exact_hwnd(const std::string& title) {
    for (const auto& info : platform.windows->list_top_level_windows()) {
        if (info.title == title && info.class_name == kGameWindowClass) {
            logger.info("Find_exact_hwnd: ['" + hex_handle(info.id) + "', '" + info.class_name + "', '" +
                        info.title + "']");
            return info.id;
        }
    }
    return platform::kNoWindow;
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

void Game_Ctrl::press_code(int code, WindowId hwnd) {
    if (is_bg_mode()) {
        dm->key_press(code);
        clock->sleep(kKeyPause);
    } else {
        platform.input->key_down(hwnd, code);
        clock->sleep(kKeyPause);
        platform.input->key_up(hwnd, code);
        clock->sleep(kKeyPause);
    }
}

void Game_Ctrl::press_hotkey(const std::string& hotkey_str, std::optional<WindowId> hwnd) {
    const WindowId target = target_window(hwnd);
    if (hotkey_str == " ") return;  // one blank: no key bound
    press_code(vk_code(hotkey_str), target);
}

void Game_Ctrl::press_esc(std::optional<WindowId> hwnd) { press_code(kVkEsc, target_window(hwnd)); }

void Game_Ctrl::press_equal(std::optional<WindowId> hwnd) { press_code(kVkEqual, target_window(hwnd)); }

namespace {
enum class Hold { Down, Up };
}

static void hold_key(Game_Ctrl& g, const std::string& setting, Hold hold, std::optional<platform::WindowId> hwnd) {
    const platform::WindowId target = hwnd ? *hwnd : g.game_win_hwnd();
    const int code = g.vk_code(g.cfg_key_name(setting));
    if (g.is_bg_mode()) {
        if (hold == Hold::Down)
            g.dm->key_down(code);
        else
            g.dm->key_up(code);
    } else {
        if (hold == Hold::Down)
            g.platform.input->key_down(target, code);
        else
            g.platform.input->key_up(target, code);
    }
    g.clock->sleep(kKeyPause);
}

void Game_Ctrl::key_down_move_forward(std::optional<WindowId> hwnd) {
    hold_key(*this, "hotkey_move_forward", Hold::Down, hwnd);
}
void Game_Ctrl::key_up_move_forward(std::optional<WindowId> hwnd) {
    hold_key(*this, "hotkey_move_forward", Hold::Up, hwnd);
}
void Game_Ctrl::key_down_move_backward(std::optional<WindowId> hwnd) {
    hold_key(*this, "hotkey_move_backward", Hold::Down, hwnd);
}
void Game_Ctrl::key_up_move_backward(std::optional<WindowId> hwnd) {
    hold_key(*this, "hotkey_move_backward", Hold::Up, hwnd);
}

// ---------------------------------------------------------------------------
// Pointer
// ---------------------------------------------------------------------------

void Game_Ctrl::pointer_settle() { clock->sleep(kPointerSettle); }

void Game_Ctrl::mouse_click_left(Point xy, double duration, bool monitor_xy) {
    if (is_bg_mode()) {
        dm->move_to(xy.first, xy.second);
        clock->sleep(kPointerPause);
        dm->left_click();
        clock->sleep(kPointerPause);
        return;
    }
    const platform::Point screen = monitor_xy ? platform::Point{x1 + xy.first, y1 + xy.second}
                                              : platform::Point{xy.first, xy.second};
    platform.input->move_to(screen, duration);
    pointer_settle();
    clock->sleep(kPointerPause);
    platform.input->click(platform.input->cursor_pos(), platform::MouseButton::Left);
    pointer_settle();
    clock->sleep(kPointerPause);
}

void Game_Ctrl::drag_from_A_to_B(Point start_xy, Point end_xy, double duration, bool monitor_xy) {
    if (is_bg_mode()) {
        dm->drag_from_A_to_B(start_xy.first, start_xy.second, end_xy.first, end_xy.second);
        clock->sleep(kPointerPause);
        return;
    }
    const int dx = monitor_xy ? x1 : 0;
    const int dy = monitor_xy ? y1 : 0;
    const platform::Point from{start_xy.first + dx, start_xy.second + dy};
    const platform::Point to{end_xy.first + dx, end_xy.second + dy};
    platform.input->move_to(from, 0.1);
    pointer_settle();
    platform.input->drag(from, to, duration, platform::MouseButton::Left);
    pointer_settle();
    clock->sleep(kPointerPause);
}

void Game_Ctrl::mouse_drag(const std::string& position, std::optional<int> start_x, std::optional<int> start_y,
                           double delta_x, double delta_y, bool monitor_xy) {
    const int sx = start_x ? *start_x : static_cast<int>(w / 2.0);
    const int sy = start_y ? *start_y : static_cast<int>(h / 2.0);
    const int dx = static_cast<int>(delta_x);  // truncated toward zero
    const int dy = static_cast<int>(delta_y);
    int ex = 0, ey = 0;
    if (position == "up") {
        ex = sx, ey = sy - dy;
    } else if (position == "down") {
        ex = sx, ey = sy + dy;
    } else if (position == "left") {
        ex = sx - dx, ey = sy;
    } else if (position == "right") {
        ex = sx + dx, ey = sy;
    } else if (position == "right_up") {
        ex = sx + dx, ey = sy - dy;
    } else if (position == "right_down") {
        ex = sx + dx, ey = sy + dy;
    } else if (position == "left_up") {
        ex = sx - dx, ey = sy - dy;
    } else if (position == "left_down") {
        ex = sx - dx, ey = sy + dy;
    } else {
        throw std::invalid_argument("mouse_drag: unknown position '" + position + "'");
    }
    drag_from_A_to_B({sx, sy}, {ex, ey}, kMapDragDuration, monitor_xy);
}

void Game_Ctrl::mouse_scroll(const std::string& direction, int clicks) {
    const bool up = direction == "up";
    for (int i = 0; i < clicks; ++i) {
        if (is_bg_mode()) {
            if (up)
                dm->wheel_up();
            else
                dm->wheel_down();
        } else {
            platform.input->wheel(up ? 1 : -1);
            pointer_settle();
        }
        clock->sleep(kPointerPause);
    }
}

// ---------------------------------------------------------------------------
// Named game keys
// ---------------------------------------------------------------------------

void Game_Ctrl::press_map(std::optional<WindowId> hwnd) { press_hotkey(cfg_key_name("hotkey_map"), hwnd); }
void Game_Ctrl::press_sleep_mode(std::optional<WindowId> hwnd) {
    press_hotkey(cfg_key_name("hotkey_sleep_mode"), hwnd);
}
void Game_Ctrl::press_attack(std::optional<WindowId> hwnd) { press_hotkey(cfg_key_name("hotkey_attack"), hwnd); }
void Game_Ctrl::press_designate_attacker(std::optional<WindowId> hwnd) {
    press_hotkey(cfg_key_name("hotkey_designate_attacker"), hwnd);
}
void Game_Ctrl::press_auto_combat(std::optional<WindowId> hwnd) {
    press_hotkey(cfg_key_name("hotkey_auto_combat"), hwnd);
}
void Game_Ctrl::press_move_forward(std::optional<WindowId> hwnd) {
    press_hotkey(cfg_key_name("hotkey_move_forward"), hwnd);
}
void Game_Ctrl::press_move_backward(std::optional<WindowId> hwnd) {
    press_hotkey(cfg_key_name("hotkey_move_backward"), hwnd);
}
void Game_Ctrl::press_change_target(std::optional<WindowId> hwnd) {
    press_hotkey(cfg_key_name("hotkey_change_target"), hwnd);
}
void Game_Ctrl::press_jump(std::optional<WindowId> hwnd) { press_hotkey(cfg_key_name("hotkey_jump"), hwnd); }
void Game_Ctrl::press_radar(std::optional<WindowId> hwnd) { press_hotkey(cfg_key_name("hotkey_radar"), hwnd); }
void Game_Ctrl::press_bag(std::optional<WindowId> hwnd) { press_hotkey(cfg_key_name("hotkey_bag"), hwnd); }
void Game_Ctrl::press_return_base() { press_hotkey(item_hotkey("Base")); }
void Game_Ctrl::press_tp() { press_hotkey(item_hotkey("TP")); }

// ---------------------------------------------------------------------------
// Fixed-point clicks
// ---------------------------------------------------------------------------

void Game_Ctrl::click_static_point(const std::string& name, bool has_time, bool bookmark) {
    const int x = static_cfg_int(name + "_x");
    int y = static_cfg_int(name + "_y");
    if (bookmark && has_time) y += static_cfg_int("bookmark_y_offset");
    mouse_click_left({x, y});
}

void Game_Ctrl::click_bf_map_collapse() { click_static_point("bf_map_collapse"); }
void Game_Ctrl::click_menu() { click_static_point("menu"); }
void Game_Ctrl::click_bookmark(bool has_time) { click_static_point("bookmark", has_time, true); }
void Game_Ctrl::click_bookmark_0(bool has_time) { click_static_point("bookmark_0", has_time, true); }
void Game_Ctrl::click_bookmark_1(bool has_time) { click_static_point("bookmark_1", has_time, true); }
void Game_Ctrl::click_bookmark_2(bool has_time) { click_static_point("bookmark_2", has_time, true); }
void Game_Ctrl::click_bookmark_3(bool has_time) { click_static_point("bookmark_3", has_time, true); }
void Game_Ctrl::click_bookmark_4(bool has_time) { click_static_point("bookmark_4", has_time, true); }
void Game_Ctrl::click_bookmark_5(bool has_time) { click_static_point("bookmark_5", has_time, true); }
void Game_Ctrl::click_bookmark_6(bool has_time) { click_static_point("bookmark_6", has_time, true); }
void Game_Ctrl::click_bookmark_7(bool has_time) { click_static_point("bookmark_7", has_time, true); }
void Game_Ctrl::click_tp_bookmark_confirm() { click_static_point("tp_bookmark_confirm"); }
void Game_Ctrl::click_dismantle_common() { click_static_point("dismantle_common"); }
void Game_Ctrl::click_dismantle_uncommon() { click_static_point("dismantle_uncommon"); }
void Game_Ctrl::click_dismantle_collect() { click_static_point("dismantle_collect"); }
void Game_Ctrl::click_dismantle_OK() { click_static_point("dismantle_OK"); }
void Game_Ctrl::click_dismantle_Cancel() { click_static_point("dismantle_Cancel"); }
void Game_Ctrl::click_plus_10() { click_static_point("purchase_plus_10"); }
void Game_Ctrl::click_plus_100() { click_static_point("purchase_plus_100"); }
void Game_Ctrl::click_purchase_all() { click_static_point("purchase_all"); }
void Game_Ctrl::click_purchase() { click_static_point("purchase"); }
void Game_Ctrl::click_purchse_cancel() { click_static_point("purchase_cancel"); }

// ---------------------------------------------------------------------------
// Clicks on detections
// ---------------------------------------------------------------------------

void Game_Ctrl::click_item(const std::string& obj_cls, const std::vector<std::string>& cls_str_list,
                           const std::vector<Point>& obj_center_list) {
    const auto it = std::find(cls_str_list.begin(), cls_str_list.end(), obj_cls);
    if (it == cls_str_list.end()) throw std::invalid_argument("'" + obj_cls + "' is not in list");
    mouse_click_left(obj_center_list.at(static_cast<std::size_t>(it - cls_str_list.begin())));
}

void Game_Ctrl::click_first_item(const std::string& obj_cls_name,
                                 const nlohmann::ordered_map<std::string, std::vector<int>>& obj_name_obj_index_dict,
                                 const std::vector<Point>& obj_center_list) {
    const auto it = obj_name_obj_index_dict.find(obj_cls_name);
    if (it == obj_name_obj_index_dict.end()) throw std::out_of_range("unknown class '" + obj_cls_name + "'");
    if (it->second.empty()) throw std::out_of_range("no detection of class '" + obj_cls_name + "'");
    mouse_click_left(obj_center_list.at(static_cast<std::size_t>(it->second.front())));
}

// ---------------------------------------------------------------------------
// Held walking keys
// ---------------------------------------------------------------------------

KeyHold::KeyHold(Game_Ctrl& ctrl, Direction direction, std::optional<platform::WindowId> hwnd)
    : ctrl_(ctrl), direction_(direction), hwnd_(hwnd) {
    if (direction_ == Direction::Forward)
        ctrl_.key_down_move_forward(hwnd_);
    else
        ctrl_.key_down_move_backward(hwnd_);
    held_ = true;
}

void KeyHold::release() {
    if (!held_) return;
    held_ = false;
    if (direction_ == Direction::Forward)
        ctrl_.key_up_move_forward(hwnd_);
    else
        ctrl_.key_up_move_backward(hwnd_);
}

KeyHold::~KeyHold() {
    try {
        release();
    } catch (const std::exception& e) {
        ctrl_.logger.error(std::string("key release failed: ") + e.what());
    } catch (...) {
        ctrl_.logger.error("key release failed");
    }
}
