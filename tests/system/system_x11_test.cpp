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
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "user_driver.h"

namespace fs = std::filesystem;
using platform::WindowId;
using x11_session::kGameTitle;
using x11_session::log_events;
using x11_session::Program;
using x11_session::read_text;
using x11_session::standin_argv;
using x11_session::wait_until;
using x11_session::WorkFolder;
using x11_session::write_text;

namespace {

// The game window sits in the bottom-right corner of the 1920 x 1080 screen.
constexpr int kGameX = 640, kGameY = 360;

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
        if (const char* s = std::getenv("DM_SYSTEM_SHOTS")) shots_ = s;
        x11_session::write_run_data(DM_SOURCE_DIR, dir_.path() / "data", DM_SERVER_BIN);
    }

    void shot(const std::string& name) {
        if (shots_.empty()) return;
        const cv::Mat screen = user_.platform().grabber->grab({0, 0, 1920, 1080});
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

        game_ = std::make_unique<Program>(standin_argv(GAME_STANDIN_BIN, dir_.path() / "data", game_log_,
                                                       dir_.path() / "game_script.txt", kGameX, kGameY),
                                          dir_.path(), dir_.path() / "game_out.txt");
        game_window_ = user_.wait_window(kGameTitle, 60.0);
        ASSERT_NE(game_window_, platform::kNoWindow) << game_->output();

        prog_ = std::make_unique<Program>(std::vector<std::string>{DUSKMERE_BIN}, dir_.path(),
                                          dir_.path() / "out_1.txt", std::vector<std::string>{"QT_QPA_PLATFORM=xcb"});
        ASSERT_EQ(user_.open_main_window("TESTER01", [&] { return app_log(); }, main_), "")
            << prog_->output() << app_log();
        shot("1_main_window");
        ASSERT_EQ(user_.choose_game_window(main_, game_window_, [&] { shot("2_window_list_reloaded"); }), "")
            << app_log();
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
        ASSERT_EQ(user_.click_widget(main_, "btn_stop"), "");
        ASSERT_TRUE(wait_until([&] { return app_log().find("do_stop_task_run_model DONE") != std::string::npos; },
                               60.0))
            << app_log();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        shot("8_stopped");
        user_.click_close(main_);
        const std::optional<int> status = prog_->wait_exit(60.0);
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

    x11_session::UserDriver user_{MAIN_WINDOW_SHOT_BIN};
    WorkFolder dir_{"dm_system_x11_", x11_session::kRunOwnFiles};
    fs::path game_log_ = dir_.path() / "game_input.log";
    std::unique_ptr<Program> game_, prog_;
    WindowId game_window_ = platform::kNoWindow, main_ = platform::kNoWindow;
    std::string shots_;
};

}  // namespace

// Foreground mode: the whole farming cycle with an escape and a shop trip.
TEST_F(SystemX11Test, BattlefieldRunTeleportsWalksFightsEscapesOnLowHpRestocksAndStopsCleanly) {
    launch("# seconds of the game's walks, then HP falls 4 s after combat went on at the point\n"
           "walk_seconds 3\nshop_walk_seconds 2\npilot_seconds 1\nhp_drop_after 4\nhp_drop_to 50\n",
           {{"is_bg_mode", false}});
    if (HasFatalFailure()) return;

    ASSERT_EQ(user_.click_widget(main_, "btn_start"), "");
    // Back to the game, as a user does after pressing Start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(user_.focus(game_window_));
    expect_game_events({"game map opened", "game bookmark teleport row 1", "game move order",
                        "game arrived at farming point", "game automatic combat on"},
                       240.0);
    if (HasFatalFailure()) return;
    shot("4_farming");
    expect_game_events({"game HP falls under attack", "game return scroll to base"}, 240.0);
    if (HasFatalFailure()) return;
    shot("5_escaped_to_base");
    expect_game_events({"game return scroll to base", "game walking to the shop", "game reached the shop",
                        "game bought supplies"},
                       240.0);
    if (HasFatalFailure()) return;
    shot("6_restocked");
    expect_game_events({"game bought supplies", "game menu: battlefield", "game entered battlefield",
                        "game bookmark teleport row 1", "game arrived at farming point", "game automatic combat on"},
                       240.0);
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
    Program cover(standin_argv(GAME_STANDIN_BIN, dir_.path() / "data", cover_log, dir_.path() / "cover_script.txt",
                               kGameX, kGameY, "Cover"),
                  dir_.path(), dir_.path() / "cover_out.txt");
    const WindowId cover_window = user_.wait_window("Cover", 60.0);
    ASSERT_NE(cover_window, platform::kNoWindow) << cover.output();
    ASSERT_TRUE(user_.focus(cover_window));

    ASSERT_EQ(user_.click_widget(main_, "btn_start"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(user_.focus(cover_window));
    expect_game_events({"game map opened", "game bookmark teleport row 1", "game move order",
                        "game arrived at farming point", "game automatic combat on"},
                       240.0);
    if (HasFatalFailure()) return;
    shot("bg_farming");
    stop_and_close();
    // Nothing of the run reached the covering window.
    for (const auto& e : log_events(cover_log))
        EXPECT_TRUE(e.rfind("key", 0) != 0 && e.rfind("click", 0) != 0) << e;
}

// A signal during a background run (logout while the program farms): the
// run stops, the settings are saved, the program ends with 128 + 15, and the
// plugin server, whose link closes with the program, ends too.
TEST_F(SystemX11Test, TerminationSignalDuringARunClosesInOrderAndEndsThePluginServer) {
    launch("walk_seconds 3\n", {{"is_bg_mode", true}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(user_.click_widget(main_, "btn_start"), "");
    expect_game_events({"game map opened"}, 150.0);
    if (HasFatalFailure()) return;

    // The plugin server: the process working in this run's data folder.
    const fs::path data = fs::canonical(dir_.path() / "data");
    auto servers = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator("/proc")) {
            std::error_code ec;
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            if (fs::read_symlink(e.path() / "cwd", ec) != data || ec) continue;
            if (fs::read_symlink(e.path() / "exe", ec).filename() != "dm_server" || ec) continue;
            // A zombie has ended: only a running server counts.
            const std::string stat = read_text(e.path() / "stat");
            const std::size_t paren = stat.rfind(')');
            if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z') continue;
            out.push_back(name);
        }
        return out;
    };
    ASSERT_EQ(servers().size(), 1u) << app_log();

    ASSERT_TRUE(prog_->send_signal(SIGTERM));
    const std::optional<int> status = prog_->wait_exit(60.0);
    ASSERT_TRUE(status.has_value()) << prog_->output();
    EXPECT_EQ(*status, 128 + SIGTERM) << prog_->output();
    const std::string log = app_log();
    for (const char* step : {"SIGTERM received: closing the program in order", "trigger closeEvent",
                             "save cfg file DONE", "ended by SIGTERM"}) {
        EXPECT_NE(log.find(step), std::string::npos) << step << "\n" << log;
    }
    EXPECT_TRUE(nlohmann::json::accept(read_text(dir_.path() / "data/cfg.json")));
    EXPECT_TRUE(wait_until([&] { return servers().empty(); }, 60.0)) << "the plugin server still runs";
}
