#pragma once
// A user at the keyboard and mouse of the real program, with synthetic X
// input: answers the account prompt, reloads the window list, picks the game
// window, clicks the main window's buttons. The system test and the demo
// (dm_demo) drive the program with it, against the game stand-in.
//
// Each step answers an empty text when it went through, else what went wrong.
#include <cstdio>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "x11_session.h"

namespace x11_session {

constexpr int kVkReturn = 13;
constexpr int kVkDown = 40;
inline const std::string kMainTitle = "Duskmere AUTO - Tarnvellisk - 1";
inline const std::string kGameTitle = "Duskmere (1)";

// Lines of the stand-in's log after the time stamp: "key 77", "game map opened", ...
inline std::vector<std::string> log_events(const fs::path& log) {
    std::vector<std::string> out;
    std::istringstream in(read_text(log));
    std::string line;
    while (std::getline(in, line)) {
        const auto sp = line.find(' ');
        if (sp != std::string::npos) out.push_back(line.substr(sp + 1));
    }
    return out;
}

// The files of a data folder for a battlefield run against the stand-in: the
// grid detector as the detection model, the plugin server stand-in, the
// quick-slot counts read at the digit model's own size, and settings with
// the scroll slots, the level and one farming point (no Telegram).
inline const std::vector<std::string> kRunOwnFiles = {"obj.onnx", "static_cfg.json", "dm_server"};
inline void write_run_data(const fs::path& source_dir, const fs::path& data, const fs::path& server_bin) {
    fs::copy_file(source_dir / "tests/system/fixtures/grid_det.onnx", data / "obj.onnx",
                  fs::copy_options::overwrite_existing);
    fs::create_symlink(server_bin, data / "dm_server");
    nlohmann::ordered_json t = nlohmann::ordered_json::parse(read_text(source_dir / "data/static_cfg.json"));
    t["water_resize_w"] = t.at("water_w");
    t["water_resize_h"] = t.at("water_h");
    write_text(data / "static_cfg.json", t.dump(2));
    nlohmann::ordered_json cfg;
    cfg["version"] = "2.10.0";
    cfg["is_telegram_id"] = false;
    cfg["item_dict"] = {{"TP", "1"}, {"Base", "2"}};
    cfg["bf_map_points"] = {{"BF3 - Lv90", {{"BF3_1", 600, 300}}}};
    cfg["is_bf_farm"] = true;
    cfg["bf_farm_area"] = 17;  // "BF3 - Lv90"
    cfg["is_bg_mode"] = false;
    cfg["is_more_debug_info"] = true;
    write_text(data / "cfg.json", cfg.dump(2));
}

// The stand-in's command line: a game window at (x, y) reading the run's
// data folder, logging to `log`.
inline std::vector<std::string> standin_argv(const std::string& bin, const fs::path& data, const fs::path& log,
                                             const fs::path& script, int x, int y, const std::string& title = {}) {
    std::vector<std::string> a{bin,        "--static-cfg",    (data / "static_cfg.json").string(),
                               "--model",  (data / "obj.onnx").string(), "--log",
                               log.string(), "--script",      script.string(),
                               "--x",      std::to_string(x), "--y",
                               std::to_string(y)};
    if (!title.empty()) a.insert(a.end(), {"--title", title});
    return a;
}

class UserDriver {
public:
    explicit UserDriver(std::string main_window_shot_bin) : shot_bin_(std::move(main_window_shot_bin)) {
        platform::init_x11_threads();
        p_ = platform::make_x11_platform();
    }

    platform::Platform& platform() { return p_; }

    std::vector<platform::WindowId> windows_titled(const std::string& title) {
        std::vector<platform::WindowId> out;
        for (const auto& w : p_.windows->list_top_level_windows())
            if (w.visible && w.title == title) out.push_back(w.id);
        return out;
    }
    // Waits for exactly one visible window titled `title`.
    platform::WindowId wait_window(const std::string& title, double seconds) {
        if (!wait_until([&] { return windows_titled(title).size() == 1; }, seconds)) return platform::kNoWindow;
        return windows_titled(title).at(0);
    }

    bool focus(platform::WindowId id) {
        return p_.windows->bring_to_front(id) &&
               wait_until([&] { return p_.windows->foreground_window() == id; }, 30.0);
    }
    // Key strokes for `target`, the focused window (through XTest, so a
    // pop-up that holds the keyboard gets them).
    void type(platform::WindowId target, const std::vector<int>& vk_codes) {
        for (int vk : vk_codes) {
            p_.input->key_down(target, vk);
            p_.input->key_up(target, vk);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    // A user's click: the pointer arrives, rests, then the button goes down and up.
    void click_at(platform::Point p) {
        p_.input->move_to(p, 0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        p_.input->button_down(platform::MouseButton::Left);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        p_.input->button_up(platform::MouseButton::Left);
    }

    // Widget rectangles of the main window, measured by building the same
    // window on this display (dm_main_window_shot --widgets).
    std::string measure_widgets(const std::vector<std::string>& names) {
        std::string cmd = "QT_QPA_PLATFORM=xcb " + shot_bin_ + " --widgets";
        for (const auto& n : names) cmd += " " + n;
        cmd += " 2>/dev/null";  // its own log lines; a widget it misses is named below
        rects_.clear();
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
        if (!pipe) return "cannot run " + shot_bin_;
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe.get())) {
            char name[128];
            int x = 0, y = 0, w = 0, h = 0;
            if (std::sscanf(buf, "%127s %d %d %d %d", name, &x, &y, &w, &h) == 5) rects_[name] = {x, y, x + w, y + h};
        }
        for (const auto& n : names)
            if (!rects_.count(n)) return "no place measured for the widget " + n;
        return {};
    }
    // Clicks the middle of the widget `name` of the main window.
    std::string click_widget(platform::WindowId main, const std::string& name) {
        if (!rects_.count(name)) return "widget " + name + " not measured";
        if (!focus(main)) return "the main window does not take the focus";
        const platform::Rect win = p_.windows->client_rect(main);
        const platform::Rect& r = rects_.at(name);
        click_at({win.left + (r.left + r.right) / 2, win.top + (r.top + r.bottom) / 2});
        return {};
    }
    // The title bar's close button (rightmost, inside the margins).
    void click_close(platform::WindowId main) {
        focus(main);
        const platform::Rect r = p_.windows->client_rect(main);
        click_at({r.right - 34, r.top + 35});
    }

    // The account prompt, answered with `name` (empty: the name it offers)
    // and Return; then the main window up to its log line "main window shown".
    std::string open_main_window(const std::string& name, const std::function<std::string()>& app_log,
                                 platform::WindowId& main) {
        const platform::WindowId account = wait_window("Account", 60.0);
        if (account == platform::kNoWindow) return "no account prompt within 60 s";
        if (!focus(account)) return "the account prompt does not take the focus";
        std::vector<int> keys(name.begin(), name.end());
        keys.push_back(kVkReturn);
        type(account, keys);
        main = wait_window(kMainTitle, 60.0);
        if (main == platform::kNoWindow) return "no main window within 60 s";
        if (!wait_until([&] { return app_log().find("main window shown") != std::string::npos; }, 30.0))
            return "the main window was not shown within 30 s";
        if (auto e = measure_widgets({"btn_reload_window_list", "comboBox_select_window", "btn_start", "btn_stop"});
            !e.empty())
            return e;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the opening fade
        return {};
    }

    // The window list reloaded (its notice answered with Return), the
    // selector opened and the entry after the blank one chosen: the game
    // comes to the front. `after_reload` runs while the notice shows.
    std::string choose_game_window(platform::WindowId main, platform::WindowId game,
                                   const std::function<void()>& after_reload = {}) {
        if (auto e = click_widget(main, "btn_reload_window_list"); !e.empty()) return e;
        const platform::WindowId notice = wait_window("提示", 30.0);
        if (notice == platform::kNoWindow) return "no notice of the reloaded window list";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (after_reload) after_reload();
        if (!focus(notice)) return "the notice does not take the focus";
        type(notice, {kVkReturn});
        if (!wait_until([&] { return windows_titled("提示").empty(); }, 30.0)) return "the notice stays open";
        if (auto e = click_widget(main, "comboBox_select_window"); !e.empty()) return e;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        type(main, {kVkDown, kVkReturn});
        if (!wait_until([&] { return p_.windows->foreground_window() == game; }, 30.0))
            return "choosing the game window did not bring it to the front";
        return {};
    }

private:
    platform::Platform p_;
    std::string shot_bin_;
    std::map<std::string, platform::Rect> rects_;
};

}  // namespace x11_session
