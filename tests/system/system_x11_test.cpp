// The real program, unchanged, against the game stand-in on the test's own X
// server: capture, detection (the generated grid detector through the real
// ONNX runtime), the digit reader, the routines and X11 input work together.
// The test drives the program like a user, with synthetic X input: it
// answers the account prompt, picks the game window in the main window,
// presses Start, watches the game's input log, presses Stop and closes the
// window.
//
// DM_SYSTEM_SHOTS=<folder> saves a picture of the whole screen at each step
// (docs/system_run_*.png come from there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "platform/platform.h"
#include "x11_session.h"

namespace fs = std::filesystem;
using platform::WindowId;
using x11_session::Program;
using x11_session::read_text;
using x11_session::wait_until;
using x11_session::WorkFolder;
using x11_session::write_text;

namespace {

constexpr int kVkReturn = 13;
constexpr int kVkDown = 40;
const std::string kMainTitle = "Duskmere AUTO - Tarnvellisk - 1";
const std::string kGameTitle = "Duskmere (1)";
// The game window sits in the bottom-right corner of the 1920 x 1080 screen.
constexpr int kGameX = 640, kGameY = 360;

// Lines of the stand-in's log after the time stamp: "key 77", "game map opened", ...
std::vector<std::string> log_events(const fs::path& log) {
    std::vector<std::string> out;
    std::istringstream in(read_text(log));
    std::string line;
    while (std::getline(in, line)) {
        const auto sp = line.find(' ');
        if (sp != std::string::npos) out.push_back(line.substr(sp + 1));
    }
    return out;
}

// The first index at or after `from` where `what` appears; npos when none.
std::size_t find_from(const std::vector<std::string>& v, const std::string& what, std::size_t from) {
    for (std::size_t i = from; i < v.size(); ++i)
        if (v[i] == what) return i;
    return std::string::npos;
}

// `want` appears in `have` in this order (other entries may come between).
testing::AssertionResult in_order(const std::vector<std::string>& have, const std::vector<std::string>& want) {
    std::size_t at = 0;
    for (const auto& w : want) {
        const std::size_t i = find_from(have, w, at);
        if (i == std::string::npos) {
            std::ostringstream all;
            for (const auto& h : have)
                if (h.rfind("key", 0) != 0 && h.rfind("click", 0) != 0) all << "  " << h << "\n";
            return testing::AssertionFailure() << "\"" << w << "\" missing (in order) from the game log; game events:\n"
                                               << all.str();
        }
        at = i + 1;
    }
    return testing::AssertionSuccess();
}

class SystemX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        platform::init_x11_threads();
        p_ = platform::make_x11_platform();
        if (const char* s = std::getenv("DM_SYSTEM_SHOTS")) shots_ = s;
        prepare_data();
    }

    // The data folder of the run: the grid detector as the detection model,
    // quick-slot counts read at the digit model's own size, and settings of
    // a battlefield run (farming point, quick slots, no Telegram).
    void prepare_data() {
        const fs::path data = dir_.path() / "data";
        const fs::path src = fs::path(DM_SOURCE_DIR);
        fs::copy_file(src / "tests/system/fixtures/grid_det.onnx", data / "obj.onnx");
        // The plugin server stand-in; the run links it in either mode.
        fs::create_symlink(DM_SERVER_BIN, data / "dm_server");
        nlohmann::ordered_json t = nlohmann::ordered_json::parse(read_text(src / "data/static_cfg.json"));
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

    std::vector<WindowId> windows_titled(const std::string& title) {
        std::vector<WindowId> out;
        for (const auto& w : p_.windows->list_top_level_windows())
            if (w.visible && w.title == title) out.push_back(w.id);
        return out;
    }

    void focus(WindowId id) {
        ASSERT_TRUE(p_.windows->bring_to_front(id));
        ASSERT_TRUE(wait_until([&] { return p_.windows->foreground_window() == id; }, 5.0));
    }
    // Key strokes for `target`, the focused window (through XTest, so a
    // pop-up that holds the keyboard gets them).
    void type(WindowId target, const std::vector<int>& vk_codes) {
        for (int vk : vk_codes) {
            p_.input->key_down(target, vk);
            p_.input->key_up(target, vk);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

    // Widget rectangles of the main window, measured by building the same
    // window on this display (dm_widget_geometry).
    std::map<std::string, platform::Rect> widget_rects(const std::vector<std::string>& names) {
        std::string cmd = std::string("QT_QPA_PLATFORM=xcb ") + WIDGET_GEOMETRY_BIN;
        for (const auto& n : names) cmd += " " + n;
        std::map<std::string, platform::Rect> out;
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
        if (!pipe) return out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe.get())) {
            char name[128];
            int x = 0, y = 0, w = 0, h = 0;
            if (std::sscanf(buf, "%127s %d %d %d %d", name, &x, &y, &w, &h) == 5) out[name] = {x, y, x + w, y + h};
        }
        return out;
    }

    // Clicks the middle of the widget `name` of the main window.
    void click_widget(WindowId main, const std::string& name) {
        ASSERT_TRUE(rects_.count(name)) << name;
        focus(main);
        const platform::Rect win = p_.windows->client_rect(main);
        const platform::Rect& r = rects_.at(name);
        click_at({win.left + (r.left + r.right) / 2, win.top + (r.top + r.bottom) / 2});
    }
    // A user's click: the pointer arrives, rests, then the button goes down and up.
    void click_at(platform::Point p) {
        p_.input->move_to(p, 0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        p_.input->button_down(platform::MouseButton::Left);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        p_.input->button_up(platform::MouseButton::Left);
    }

    void shot(const std::string& name) {
        if (shots_.empty()) return;
        const cv::Mat screen = p_.grabber->grab({0, 0, 1920, 1080});
        if (!screen.empty()) cv::imwrite((fs::path(shots_) / ("system_run_" + name + ".png")).string(), screen);
    }

    // The stand-in (with `script`), then the program up to its main window:
    // the account prompt answered, the window list reloaded and the game
    // window chosen. Settings changes in `cfg_extra` go into the settings file first.
    void launch(const std::string& script, const nlohmann::ordered_json& cfg_extra) {
        write_text(dir_.path() / "game_script.txt", script);
        write_text(dir_.path() / "cover_script.txt", "start_place base\n");
        nlohmann::ordered_json cfg = nlohmann::ordered_json::parse(read_text(dir_.path() / "data/cfg.json"));
        for (auto it = cfg_extra.begin(); it != cfg_extra.end(); ++it) cfg[it.key()] = it.value();
        write_text(dir_.path() / "data/cfg.json", cfg.dump(2));

        game_ = std::make_unique<Program>(
            std::vector<std::string>{GAME_STANDIN_BIN, "--static-cfg", (dir_.path() / "data/static_cfg.json").string(),
                                     "--model", (dir_.path() / "data/obj.onnx").string(), "--log", game_log_.string(),
                                     "--script", (dir_.path() / "game_script.txt").string(), "--x",
                                     std::to_string(kGameX), "--y", std::to_string(kGameY)},
            dir_.path(), dir_.path() / "game_out.txt");
        ASSERT_TRUE(wait_until([&] { return windows_titled(kGameTitle).size() == 1; }, 20.0)) << game_->output();
        game_window_ = windows_titled(kGameTitle).at(0);

        prog_ = std::make_unique<Program>(std::vector<std::string>{DUSKMERE_BIN}, dir_.path(),
                                          dir_.path() / "out_1.txt", std::vector<std::string>{"QT_QPA_PLATFORM=xcb"});
        ASSERT_TRUE(wait_until([&] { return windows_titled("Account").size() == 1; }, 60.0)) << prog_->output();
        const WindowId account = windows_titled("Account").at(0);
        focus(account);
        std::vector<int> keys;
        for (char c : std::string("TESTER01")) keys.push_back(c);
        keys.push_back(kVkReturn);
        type(account, keys);

        ASSERT_TRUE(wait_until([&] { return windows_titled(kMainTitle).size() == 1; }, 60.0)) << prog_->output();
        ASSERT_TRUE(wait_until([&] { return app_log().find("main window shown") != std::string::npos; }, 30.0));
        main_ = windows_titled(kMainTitle).at(0);
        rects_ = widget_rects({"btn_reload_window_list", "comboBox_select_window", "btn_start", "btn_stop"});
        ASSERT_EQ(rects_.size(), 4u);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the opening fade
        shot("1_main_window");

        // The window list: reload, open the selector, the entry after the blank one.
        click_widget(main_, "btn_reload_window_list");
        // "Window list reloaded" notice, answered with Return.
        ASSERT_TRUE(wait_until([&] { return windows_titled("提示").size() == 1; }, 10.0)) << app_log();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shot("2_window_list_reloaded");
        const WindowId notice = windows_titled("提示").at(0);
        focus(notice);
        type(notice, {kVkReturn});
        ASSERT_TRUE(wait_until([&] { return windows_titled("提示").empty(); }, 10.0));
        click_widget(main_, "comboBox_select_window");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        type(main_, {kVkDown, kVkReturn});
        // Choosing the window brings the game to the front.
        ASSERT_TRUE(wait_until([&] { return p_.windows->foreground_window() == game_window_; }, 10.0)) << app_log();
        shot("3_window_chosen");
    }

    // Waits until the game log holds `want` in order.
    void expect_game_events(const std::vector<std::string>& want, double seconds) {
        ASSERT_TRUE(wait_until([&] { return in_order(log_events(game_log_), want); }, seconds))
            << in_order(log_events(game_log_), want) << app_log();
    }

    // Stop, then the title bar's close button (rightmost, inside the
    // margins): the program ends in order with its settings saved.
    void stop_and_close() {
        click_widget(main_, "btn_stop");
        ASSERT_TRUE(wait_until([&] { return app_log().find("do_stop_task_run_model DONE") != std::string::npos; },
                               30.0))
            << app_log();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        shot("8_stopped");
        focus(main_);
        const platform::Rect r = p_.windows->client_rect(main_);
        click_at({r.right - 34, r.top + 35});
        const std::optional<int> status = prog_->wait_exit(30.0);
        ASSERT_TRUE(status.has_value()) << prog_->output();
        EXPECT_EQ(*status, 0) << prog_->output();
        const std::string log = app_log();
        EXPECT_NE(log.find("save cfg file DONE"), std::string::npos) << log;
        EXPECT_EQ(log.find("thread exception"), std::string::npos) << log;
        const auto saved = nlohmann::json::parse(read_text(dir_.path() / "data/cfg.json"));
        EXPECT_EQ(saved.at("bf_farm_area"), 17);
        EXPECT_EQ(saved.at("item_dict").at("Base"), "2");
    }

    std::string app_log() const { return read_text(dir_.path() / "app_log_1.log"); }

    platform::Platform p_;
    WorkFolder dir_{"dm_system_x11_", {"obj.onnx", "static_cfg.json", "dm_server"}};
    fs::path game_log_ = dir_.path() / "game_input.log";
    std::unique_ptr<Program> game_, prog_;
    WindowId game_window_ = platform::kNoWindow, main_ = platform::kNoWindow;
    std::map<std::string, platform::Rect> rects_;
    std::string shots_;
};

}  // namespace

// Foreground mode: the whole farming cycle with an escape and a shop trip.
TEST_F(SystemX11Test, BattlefieldRunTeleportsWalksFightsEscapesOnLowHpRestocksAndStopsCleanly) {
    launch("# seconds of the game's walks, then HP falls 4 s after combat went on at the point\n"
           "walk_seconds 3\nshop_walk_seconds 2\npilot_seconds 1\nhp_drop_after 4\nhp_drop_to 50\n",
           {{"is_bg_mode", false}});
    if (HasFatalFailure()) return;

    click_widget(main_, "btn_start");
    // Back to the game, as a user does after pressing Start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    focus(game_window_);
    expect_game_events({"game map opened", "game bookmark teleport row 1", "game move order",
                        "game arrived at farming point", "game automatic combat on"},
                       120.0);
    if (HasFatalFailure()) return;
    shot("4_farming");
    expect_game_events({"game HP falls under attack", "game return scroll to base"}, 60.0);
    if (HasFatalFailure()) return;
    shot("5_escaped_to_base");
    expect_game_events({"game return scroll to base", "game walking to the shop", "game reached the shop",
                        "game bought supplies"},
                       120.0);
    if (HasFatalFailure()) return;
    shot("6_restocked");
    expect_game_events({"game bought supplies", "game menu: battlefield", "game entered battlefield",
                        "game bookmark teleport row 1", "game arrived at farming point", "game automatic combat on"},
                       120.0);
    if (HasFatalFailure()) return;
    shot("7_farming_again");

    stop_and_close();
    // The whole game log: the keys of the run reached the game window.
    const auto events = log_events(game_log_);
    EXPECT_TRUE(in_order(events, {"ready", "key 77", "game map opened", "game bookmark teleport row 1",
                                  "game automatic combat on", "key 50", "game return scroll to base",
                                  "game bought supplies", "game automatic combat on"}));
    // Automatic combat went on once per arrival and never off; one purchase.
    EXPECT_EQ(std::count(events.begin(), events.end(), "game automatic combat on"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "game automatic combat off"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "game bought supplies"), 1);
}

// Background mode: capture and input go through the plugin server stand-in
// (the window's own pixmap, events sent to the window itself) while another
// window, showing a different scene, covers the game window completely.
TEST_F(SystemX11Test, BackgroundRunFarmsThroughThePluginServerWithTheGameWindowCovered) {
    launch("walk_seconds 3\n", {{"is_bg_mode", true}});
    if (HasFatalFailure()) return;
    const fs::path cover_log = dir_.path() / "cover_input.log";
    Program cover({GAME_STANDIN_BIN, "--static-cfg", (dir_.path() / "data/static_cfg.json").string(), "--model",
                   (dir_.path() / "data/obj.onnx").string(), "--log", cover_log.string(), "--title", "Cover",
                   "--script", (dir_.path() / "cover_script.txt").string(), "--x", std::to_string(kGameX), "--y",
                   std::to_string(kGameY)},
                  dir_.path(), dir_.path() / "cover_out.txt");
    ASSERT_TRUE(wait_until([&] { return windows_titled("Cover").size() == 1; }, 20.0)) << cover.output();
    focus(windows_titled("Cover").at(0));

    click_widget(main_, "btn_start");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    focus(windows_titled("Cover").at(0));
    expect_game_events({"game map opened", "game bookmark teleport row 1", "game move order",
                        "game arrived at farming point", "game automatic combat on"},
                       150.0);
    if (HasFatalFailure()) return;
    shot("bg_farming");
    stop_and_close();
    // Nothing of the run reached the covering window.
    for (const auto& e : log_events(cover_log))
        EXPECT_TRUE(e.rfind("key", 0) != 0 && e.rfind("click", 0) != 0) << e;
}
