// The background-mode panel worker, run on the test thread against a virtual
// clock; the recorder's reactions play the user at the panel.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "dm_fixture.h"
#include "game_ctrl/dm_client.h"
#include "game_variables/variables.h"

using namespace dmthreads_test;
namespace fs = std::filesystem;

namespace {

const std::string kPlaceholderZh = "請選擇一個有效的遊戲視窗進行綁定";

bool has_line(const std::vector<std::string>& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// The user at the panel: when the windows are listed, picks `picks[0]`; each
// time the list is handed back (invalid choice), picks the next one; presses
// the screenshot test once it is offered; and closes the program once the
// check has been torn down ("stop"), which ends the worker.
void play_user(DmFixture& fx, std::vector<int> picks, bool press_test = true) {
    auto next = std::make_shared<std::size_t>(0);
    auto pick = [&fx, picks, next] {
        if (*next >= picks.size()) return;
        const int idx = picks[(*next)++];
        fx.vars().dm_select_window.set({idx == 1 ? "Duskmere (1)" : "", idx});
        fx.vars().dm_bind_start_flag = true;
    };
    fx.panel().on("list_windows", [&fx, pick](const auto&) {
        fx.vars().dm_window_hwnd_list.set({-1, static_cast<WindowHandle>(fx.game_window())});
        pick();
    });
    fx.panel().on("bind_enabled", [pick](const auto&) { pick(); });
    if (press_test)
        fx.panel().on("test_enabled", [&fx](const auto&) { fx.vars().dm_check_bg_screen_flag = true; });
    fx.panel().on("line", [&fx](const auto& a) {
        if (a.at(0) == "stop") fx.vars().on_closing_flag = true;
    });
}

void run_check(DmFixture& fx) {
    fx.vars().dm_debug_start_flag = true;
    fx.drive(3600);
    fx.ctrl().dm_debug_thread();
    EXPECT_FALSE(fx.ran_away());
}

}  // namespace

TEST(DmPanelWorker, FullCheckBindsTheChosenWindowAndStoresTheRawGrab) {
    DmFixture fx;
    fx.vars().cfg_set("bg_grab_mode", 1);  // in memory only: the test must write 0 back
    fx.reply("new_grab", dmtest::FakePluginServer::frame(1, raw_frame(10, 20, 30)));
    play_user(fx, {0, 7, 1});  // placeholder, an index past the list, then the game window
    run_check(fx);

    // Server started from the data folder with the instance id and the debug switch.
    const auto launched = fx.launches(1);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (fs::absolute(fx.work_dir() / "data") / "dm_server").string() + " " + fx.dm().get_ID() +
                               " False");

    // Requests: ping, init, setpath (absolute plugin folder), ping, then pings while
    // waiting, one bind of the chosen window, pings, one raw grab of the client area.
    const auto reqs = fx.requests();
    const auto cmds = fx.commands();
    ASSERT_GE(cmds.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(cmds.begin(), cmds.begin() + 4),
              (std::vector<std::string>{"ping", "init", "setpath", "ping"}));
    EXPECT_EQ(reqs[2].at("dm_path"), fs::absolute(fx.work_dir() / "data" / "DM").lexically_normal().string());
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "bind"), 1);
    const auto bind = std::find_if(reqs.begin(), reqs.end(), [](const auto& r) { return r.at("cmd") == "bind"; });
    EXPECT_EQ(bind->at("hwnd").template get<std::uint64_t>(), fx.game_window());
    EXPECT_EQ(cmds.back(), "new_grab");
    EXPECT_EQ(reqs.back().dump(), R"({"cmd":"new_grab","x":0,"y":0,"w":1280,"h":720})");

    // Two refused choices, then bound and a screenshot.
    const auto msgs = fx.panel().messages();
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[0], (std::vector<std::string>{"WARNING", kPlaceholderZh}));
    EXPECT_EQ(msgs[1], msgs[0]);
    EXPECT_EQ(msgs[2][0], "INFO");
    EXPECT_NE(msgs[2][1].find("視窗綁定成功"), std::string::npos);
    EXPECT_EQ(msgs[3][0], "INFO");
    EXPECT_EQ(msgs[3][1].rfind("檢查完畢", 0), 0u);
    EXPECT_EQ(fx.panel().count("bind_enabled"), 2);

    const auto lines = fx.panel().lines();
    EXPECT_EQ(lines.front(), "init ...");
    EXPECT_TRUE(has_line(lines, "init ok: {'ok': True}"));
    EXPECT_TRUE(has_line(lines, "bind ok: {'ok': True}"));
    EXPECT_TRUE(has_line(lines, "new_grab, shape: (720, 1280, 3), type: uint8"));
    EXPECT_TRUE(has_line(lines, "img decode success"));
    EXPECT_EQ(lines.back(), "stop");

    // The screenshot (B, G, R of the payload) and the grab method, saved.
    const ImagePtr img = fx.vars().dm_label_bg_setting_check_bg_screen_img_cv2.get();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->rows, 720);
    EXPECT_EQ(img->cols, 1280);
    EXPECT_EQ(img->at<cv::Vec3b>(719, 1279), cv::Vec3b(10, 20, 30));
    EXPECT_EQ(fx.vars().cfg_get<int>("bg_grab_mode"), 0);
    EXPECT_NE(read_text(fx.work_dir() / "data" / "cfg.json").find("\"bg_grab_mode\": 0"), std::string::npos);

    // Torn down: busy pop-up closed, pipe closed, panel back at its start.
    EXPECT_FALSE(fx.vars().dm_debug_start_flag.load());
    EXPECT_TRUE(fx.vars().loading_close_flag.load());
    EXPECT_FALSE(fx.dm().connected());
    EXPECT_FALSE(fx.vars().is_exception.load());
    const auto names = fx.panel().names();
    EXPECT_EQ(names.front(), "busy");
    EXPECT_EQ(std::count(names.begin(), names.end(), "to_start"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "disable"), 0);
}

TEST(DmPanelWorker, ServerGivenAtConstructionIsStartedInTheDataFolder) {
    // The program hands over the server built beside it: that one is checked
    // and started, with the data folder as its working folder.
    FixtureOptions o;
    o.server_dir = "bin";
    DmFixture fx(o);
    ASSERT_FALSE(fs::exists(fx.work_dir() / "data" / "dm_server"));
    play_user(fx, {1});
    run_check(fx);
    const auto launched = fx.launches(1);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (fx.work_dir() / "bin" / "dm_server").string() + " " + fx.dm().get_ID() + " False");
    EXPECT_FALSE(fx.vars().is_exception.load());
}

struct GrabCase {
    const char* name;
    dmtest::FakeAction raw, bmp;
    int mode_after;             // -1: unchanged
    const char* message_title;
    const char* message_start;  // English text start
    std::vector<std::string> lines;
};

TEST(DmPanelWorker, ScreenshotFallsBackToTheBmpGrabAndRecordsOnlyAWorkingMethod) {
    using S = dmtest::FakePluginServer;
    const std::vector<GrabCase> cases = {
        {"raw refused, bmp works", S::json({{"ok", false}, {"error", "no dc"}}), S::frame(1, bmp_file(1, 2, 3)), 1,
         "INFO", "Check complete.",
         {"new_grab error: {'ok': False, 'error': 'no dc'}", "bmp_bgr shape: (3, 4, 3), bmp_bgr type: uint8",
          "bmp_bgr decode success"}},
        {"raw of the wrong size, bmp works", S::frame(1, raw_frame(1, 2, 3, 640, 360)), S::frame(1, bmp_file(1, 2, 3)),
         1, "INFO", "Check complete.",
         {"new_grab error: payload of 921600 bytes is not a 1280 x 720 frame", "bmp_bgr decode success"}},
        {"both refused", S::json({{"ok", false}}), S::frame(3, "zz"), -1, "ERROR", "Screenshot error",
         {"grab_from_bmp error: {'error': 'unknown response type'}"}},
        {"bmp does not decode", S::json({{"ok", false}}), S::frame(1, "not a bitmap"), -1, "ERROR",
         "Screenshot decoding failed", {"bmp_bgr decode failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DmFixture fx;
        fx.vars().cfg_set("now_language", "en-US");
        fx.vars().cfg_set("bg_grab_mode", 7);  // marks "never written"
        const std::string cfg_before = read_text(fx.work_dir() / "data" / "cfg.json");
        fx.reply("new_grab", c.raw);
        fx.reply("grab_from_bmp", c.bmp);
        play_user(fx, {1});
        run_check(fx);

        const auto msgs = fx.panel().messages();
        ASSERT_FALSE(msgs.empty());
        EXPECT_EQ(msgs.back()[0], c.message_title);
        EXPECT_EQ(msgs.back()[1].rfind(c.message_start, 0), 0u) << msgs.back()[1];
        const auto lines = fx.panel().lines();
        for (const auto& l : c.lines) EXPECT_TRUE(has_line(lines, l)) << l;
        if (c.mode_after < 0) {
            EXPECT_EQ(fx.vars().cfg_get<int>("bg_grab_mode"), 7);
            EXPECT_EQ(read_text(fx.work_dir() / "data" / "cfg.json"), cfg_before);
            EXPECT_FALSE(fx.vars().dm_label_bg_setting_check_bg_screen_img_cv2.get());
        } else {
            EXPECT_EQ(fx.vars().cfg_get<int>("bg_grab_mode"), c.mode_after);
            EXPECT_EQ(fx.panel().count("preview"), 1);
        }
        EXPECT_EQ(lines.back(), "stop");
        EXPECT_FALSE(fx.vars().is_exception.load());
    }
}

struct SetupCase {
    const char* name;
    const char* cmd;
    dmtest::FakeAction reply;
    std::vector<std::string> message;  // empty: no message box
    std::string line;
};

TEST(DmPanelWorker, RefusedSetupStepsEndTheCheckWithTheirMessage) {
    using S = dmtest::FakePluginServer;
    const std::vector<SetupCase> cases = {
        {"init without ok", "init", S::json({{"error", "no"}}), {"ERROR", ""}, "init failed: {'error': 'no'}"},
        {"setpath refused", "setpath", S::json({{"ok", false}}), {"ERROR", "請聯繫開發者 (Please contact developer)"},
         "setpath failed: {'ok': False}"},
        {"window bound elsewhere", "bind", S::json({{"ok", false}, {"error", "already bound"}}),
         {"ERROR", "綁定失敗, 該視窗已被綁定, 請找到綁定該視窗的外掛, 停止運行後就能解綁"},
         "bind failed: {'ok': False, 'error': 'already bound'}, 該視窗已被綁定, 請找到綁定該視窗的外掛, "
         "停止運行後就能解綁"},
        {"bind refused otherwise", "bind", S::json({{"ok", false}, {"error", "window not found"}}), {},
         "bind failed: {'ok': False, 'error': 'window not found'}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DmFixture fx;
        fx.reply(c.cmd, c.reply);
        play_user(fx, {1});
        run_check(fx);

        const auto msgs = fx.panel().messages();
        if (c.message.empty()) {
            EXPECT_TRUE(msgs.empty());
        } else {
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0][0], c.message[0]);
            if (!c.message[1].empty()) {
                EXPECT_EQ(msgs[0][1], c.message[1]);
            }
        }
        const auto lines = fx.panel().lines();
        EXPECT_TRUE(has_line(lines, c.line));
        EXPECT_EQ(lines.back(), "stop");
        // Ended through the control path: panel disabled at once, then reset.
        const auto names = fx.panel().names();
        const auto dis = std::find(names.begin(), names.end(), "disable");
        const auto start = std::find(names.begin(), names.end(), "to_start");
        EXPECT_TRUE(dis != names.end() && start != names.end() && dis < start);
        const auto cmds = fx.commands();
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "new_grab"), 0);
        EXPECT_FALSE(fx.vars().is_exception.load());
        EXPECT_FALSE(fx.dm().connected());
    }
}

TEST(DmPanelWorker, MissingFilesRefuseTheCheckWithoutStartingTheServer) {
    struct Case {
        const char* name;
        bool server;
        std::vector<std::string> plugin_files;
        std::string message_start;
    };
    const std::vector<Case> cases = {
        {"server missing", false, {"dm.dll", "RegDll.dll", "register_DM.bat", "unregister_DM.bat"},
         "找不到 data/dm_server"},
        {"unregister_DM.bat missing", true, {"dm.dll", "RegDll.dll", "register_DM.bat"}, "app/data/DM/ 資料夾內"},
        {"dm.dll missing", true, {"RegDll.dll", "register_DM.bat", "unregister_DM.bat"}, "app/data/DM/ 資料夾內"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureOptions o;
        o.server_script = c.server;
        o.plugin_files = c.plugin_files;
        DmFixture fx(o);
        fx.panel().on("to_start", [&fx](const auto&) { fx.vars().on_closing_flag = true; });
        run_check(fx);

        const auto msgs = fx.panel().messages();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0][0], "錯誤");
        EXPECT_EQ(msgs[0][1].rfind(c.message_start, 0), 0u);
        EXPECT_EQ(fx.panel().names(), (std::vector<std::string>{"message", "to_start"}));
        EXPECT_FALSE(fx.vars().dm_debug_start_flag.load());
        EXPECT_FALSE(fx.dm().server_process());
        EXPECT_TRUE(fx.commands().empty());
    }
}

TEST(DmPanelWorker, UnusableInstallationIsRefusedWithABox) {
    // A server file that cannot be run, and an install path that is not UTF-8
    // text (the set-up request could not carry it): a box, no server start.
    struct Case {
        const char* name;
        std::string work_name;
        bool executable;
        std::string message_start;
    };
    const std::vector<Case> cases = {
        {"server not executable", "work", false, "app/data/ 內的背景伺服器程式無法執行"},
        {"path not UTF-8", "w\xff\xfe", true, "程式的安裝路徑含有無法辨識的字元"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureOptions o;
        o.work_name = c.work_name;
        DmFixture fx(o);
        if (!c.executable)
            fs::permissions(fx.work_dir() / "data" / dm_plugin::dm_server_file_name(),
                            fs::perms::owner_read | fs::perms::owner_write);
        fx.panel().on("to_start", [&fx](const auto&) { fx.vars().on_closing_flag = true; });
        run_check(fx);
        const auto msgs = fx.panel().messages();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0][1].rfind(c.message_start, 0), 0u) << msgs[0][1];
        EXPECT_FALSE(fx.dm().server_process());
        EXPECT_FALSE(fx.vars().is_exception.load());
    }
}

TEST(DmPanelWorker, PipeWaitIsBoundedAndEndsWhenTheServerEnds) {
    struct Case {
        const char* name;
        bool kill_server;
        double max_wait;  // virtual seconds from the server start to the box
    };
    for (const Case& c : {Case{"server ended", true, 1.0}, Case{"server silent", false, 31.0}}) {
        SCOPED_TRACE(c.name);
        FixtureOptions o;
        o.serve_pipe = false;
        DmFixture fx(o);
        fx.panel().on("line", [&fx](const auto& a) {
            if (a.at(0) == "stop") fx.vars().on_closing_flag = true;
        });
        fx.vars().dm_debug_start_flag = true;
        double started = -1, boxed = -1;
        fx.panel().on("message", [&](const auto&) { boxed = fx.clock().now(); });
        fx.drive(3600, [&](double now) {
            if (started < 0 && fx.dm().server_process()) {
                started = now;
                if (c.kill_server) fx.kill_server_processes();
            }
        });
        fx.ctrl().dm_debug_thread();

        EXPECT_FALSE(fx.ran_away());
        ASSERT_GE(boxed, 0.0);
        EXPECT_LE(boxed - started, c.max_wait);
        EXPECT_EQ(fx.panel().messages().back(),
                  (std::vector<std::string>{"錯誤", "背景伺服器沒有回應或已經結束, 請再檢測一次"}));
        EXPECT_EQ(fx.panel().lines().back(), "stop");
        EXPECT_FALSE(fx.vars().is_exception.load());
    }
}

TEST(DmPanelWorker, StopWhileTheServerHasNotOpenedItsPipe) {
    FixtureOptions o;
    o.serve_pipe = false;
    DmFixture fx(o);
    int retries = 0;
    fx.panel().on("line", [&fx](const auto& a) {
        if (a.at(0) == "stop") fx.vars().on_closing_flag = true;
    });
    fx.vars().dm_debug_start_flag = true;
    fx.drive(3600, [&](double) {
        if (fx.dm().server_process() && ++retries == 5) fx.vars().dm_debug_start_flag = false;  // the user presses Stop
    });
    fx.ctrl().dm_debug_thread();

    EXPECT_FALSE(fx.ran_away());
    EXPECT_EQ(fx.panel().lines(), (std::vector<std::string>{"init ...", "stop"}));
    EXPECT_EQ(fx.panel().names(),
              (std::vector<std::string>{"busy", "line", "disable", "to_start", "line"}));
    EXPECT_FALSE(fx.vars().is_exception.load());
    EXPECT_TRUE(fx.vars().loading_close_flag.load());
}

TEST(DmPanelWorker, MinimisedWindowIsRefusedAndTheTestCanBeRepeated) {
    DmFixture fx;
    fx.reply("new_grab", dmtest::FakePluginServer::frame(1, raw_frame(0, 0, 0)));
    play_user(fx, {1}, /*press_test=*/false);
    int offered = 0;
    fx.panel().on("test_enabled", [&](const auto&) {
        fx.desktop().set_iconified(fx.game_window(), ++offered == 1);  // minimised for the first press only
        fx.vars().dm_check_bg_screen_flag = true;
    });
    run_check(fx);

    EXPECT_EQ(offered, 2);
    const auto msgs = fx.panel().messages();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[1], (std::vector<std::string>{"ERROR", "請勿將遊戲視窗縮小到工具列"}));
    EXPECT_EQ(msgs[2][0], "INFO");
    const auto cmds = fx.commands();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "bind"), 1);  // the binding stayed
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "new_grab"), 1);
}

TEST(DmPanelWorker, BoundWindowThatCannotBeMeasuredEndsTheCheck) {
    DmFixture fx;
    play_user(fx, {1}, /*press_test=*/false);
    fx.panel().on("test_enabled", [&fx](const auto&) {
        fx.desktop().remove_window(fx.game_window());  // closed after binding: get_rect has no values
        fx.vars().dm_check_bg_screen_flag = true;
    });
    run_check(fx);

    const auto lines = fx.panel().lines();
    EXPECT_TRUE(has_line(lines, "get_rect failed: the bound window cannot be measured"));
    EXPECT_EQ(lines.back(), "stop");
    const auto cmds = fx.commands();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "new_grab"), 0);
    EXPECT_FALSE(fx.vars().dm_check_bg_screen_flag.load());
    EXPECT_FALSE(fx.vars().is_exception.load());
}

TEST(DmPanelWorker, ServerGoneWhileWaitingForAChoiceEndsTheCheck) {
    DmFixture fx;
    fx.panel().on("list_windows", [&fx](const auto&) { fx.kill_server_processes(); });
    fx.panel().on("line", [&fx](const auto& a) {
        if (a.at(0) == "stop") fx.vars().on_closing_flag = true;
    });
    run_check(fx);

    const auto lines = fx.panel().lines();
    EXPECT_TRUE(has_line(lines, "ping failed: {'ok': False, 'error': 'server process is not running'}"));
    EXPECT_EQ(lines.back(), "stop");
    EXPECT_FALSE(fx.vars().is_exception.load());
}

TEST(DmPanelWorker, BrokenLinkEndsTheCheckAndKeepsTheProgram) {
    DmFixture fx;
    dmtest::FakeAction drop;
    drop.close_after = true;
    fx.reply("bind", drop);
    play_user(fx, {1});
    run_check(fx);

    EXPECT_FALSE(fx.vars().is_exception.load());
    EXPECT_FALSE(fx.dm().connected());
    EXPECT_TRUE(fx.vars().loading_close_flag.load());
    EXPECT_FALSE(fx.vars().dm_debug_start_flag.load());
    // Ended like a stopped check, with a box that names no raw error.
    EXPECT_EQ(fx.panel().count("disable"), 1);
    EXPECT_EQ(fx.panel().lines().back(), "stop");
    const auto msgs = fx.panel().messages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back(), (std::vector<std::string>{"錯誤", "背景伺服器沒有回應或已經結束, 請再檢測一次"}));
}
