// Window geometry, the duplicate-copy check and the controller's fixed fields.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine_harness.h"
#include "game_ctrl/dm_client.h"
#include "scripted_detector.h"
#include "signal/main_ui_signal.h"

using engine_test::EngineHarness;

TEST(GetRect, ClientRectangleInScreenPixels) {
    EngineHarness h;
    h.set_running();
    const auto r = h.ctrl().get_rect();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, (platform::Rect{300, 150, 1580, 870}));

    h.desktop().set_iconified(h.game_window(), true);
    const auto ic = h.ctrl().get_rect();
    ASSERT_TRUE(ic.has_value());
    EXPECT_EQ(*ic, platform::Rect::iconified_rect());

    // A closed window (or none chosen) cannot be measured: no values.
    const auto other = h.desktop().add_window("x", "y", {0, 0, 10, 10});
    h.desktop().remove_window(other);
    EXPECT_FALSE(h.ctrl().get_rect(other).has_value());
    h.set_running(false);
}

TEST(CheckResolution, ExactSizeOnly) {
    struct Case {
        platform::Rect rect;
        bool ok;
    };
    const std::vector<Case> cases = {
        {{300, 150, 1580, 870}, true},
        {{0, 0, 1280, 719}, false},
        {{0, 0, 1281, 720}, false},
        {{10, 10, 1930, 1090}, false},
    };
    EngineHarness h;
    h.set_running();
    for (const auto& c : cases) {
        h.desktop().set_client_rect(h.game_window(), c.rect);
        EXPECT_EQ(h.ctrl().check_resolution(), c.ok) << c.rect.width() << "x" << c.rect.height();
    }
    h.desktop().set_client_rect(h.game_window(), {0, 0, 1920, 1080});
    EXPECT_TRUE(h.ctrl().check_resolution(1920, 1080));

    // Window errors pass to the caller.
    const auto gone = h.desktop().add_window("x", "y", {0, 0, 10, 10});
    h.desktop().remove_window(gone);
    EXPECT_ANY_THROW(h.ctrl().check_resolution(1280, 720, gone));
}

TEST(DuplicateCheck, MatchesTheWholeTitleOfAVisibleWindow) {
    const std::string mine = "Duskmere AUTO - Tarnvellisk - 1";
    struct Case {
        std::string title;
        bool visible;
        bool dup;
    };
    const std::vector<Case> cases = {
        {mine, true, true},
        {"duskmere auto - tarnvellisk - 1", true, true},
        {mine, false, false},
        {"Duskmere AUTO - Tarnvellisk - 10", true, false},
        {"Duskmere AUTO - Tarnvellisk - 12", true, false},
        {"[old] " + mine, true, false},
        {"Duskmere AUTO - Tarnvellisk - 2", true, false},
    };
    for (const auto& c : cases) {
        auto fake = platform::make_fake_platform();
        fake.desktop->add_window("Some editor", "Editor", {0, 0, 100, 100});
        fake.desktop->add_window(c.title, "Qt", {0, 0, 100, 100}, c.visible);
        EXPECT_EQ(check_duplicated_app_opened(*fake.platform.windows, mine), c.dup) << c.title;
    }
    auto empty = platform::make_fake_platform();
    EXPECT_FALSE(check_duplicated_app_opened(*empty.platform.windows, mine));
}

TEST(WindowSearch, ByClassAndTitle) {
    EngineHarness h;
    const auto a = h.desktop().add_window("Game (1)", "Other", {0, 0, 10, 10});
    const auto b = h.desktop().add_window("Game (1)", "UnrealWindow", {0, 0, 10, 10});
    const auto c = h.desktop().add_window("Game (2) x", "UnrealWindow", {0, 0, 10, 10});
    (void)a;
    EXPECT_EQ(h.ctrl().Find_hwnd("Game", 0), b);
    EXPECT_EQ(h.ctrl().Find_hwnd("Game", 1), c);
    EXPECT_EQ(h.ctrl().Find_exact_hwnd("Game (1)"), b);
    EXPECT_EQ(h.ctrl().Find_exact_hwnd("Game"), platform::kNoWindow);
}

TEST(Construction, FixedFields) {
    EngineHarness h;
    Game_Ctrl& g = h.ctrl();
    EXPECT_EQ(g.VALID_W, 1280);
    EXPECT_EQ(g.VALID_H, 720);
    EXPECT_EQ(g.resize_size, 640);
    EXPECT_EQ(g.line_width, 2);
    EXPECT_DOUBLE_EQ(g.min_check_breakloop_time, 0.4);

    ASSERT_EQ(g.valid_char_list.size(), 63u);
    EXPECT_EQ(g.valid_char_list[0], "a");
    EXPECT_EQ(g.valid_char_list[25], "z");
    EXPECT_EQ(g.valid_char_list[26], "A");
    EXPECT_EQ(g.valid_char_list[52], "0");
    EXPECT_EQ(g.valid_char_list.back(), "_");
    for (const char* bad : {"-", " ", "é"})
        EXPECT_EQ(std::count(g.valid_char_list.begin(), g.valid_char_list.end(), bad), 0);

    ASSERT_EQ(g.digit_char_list.size(), 12u);
    EXPECT_EQ(g.digit_char_list[0], " ");
    EXPECT_EQ(g.digit_char_list[1], "0");
    EXPECT_EQ(g.digit_char_list[10], "9");
    EXPECT_EQ(g.digit_char_list[11], "N");

    // The plugin client exists, unconnected, with the instance number as id.
    ASSERT_NE(g.dm, nullptr);
    EXPECT_EQ(g.dm->get_ID(), "1");
    EXPECT_FALSE(g.dm->connected());
    EXPECT_TRUE(h.events().empty());
}

TEST(Construction, PluginClientIdIsTheInstanceNumber) {
    engine_test::HarnessOptions o;
    o.window_num = 12;
    o.engine_builds_plugin_client = true;  // from the state object's instance number
    EngineHarness h(o);
    EXPECT_EQ(h.ctrl().dm->get_ID(), "12");
}

TEST(Construction, SeamsReachTheController) {
    EngineHarness h;
    Game_Ctrl& g = h.ctrl();
    ASSERT_EQ(g.main_ui_signal, &h.signal());
    g.main_ui_signal->send_stop_signal("停止掛機", "reason");
    const auto stops = h.signals().of("stop_signal");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].args, (std::vector<std::string>{"停止掛機", "reason"}));

    h.main_app().update([](MainAppSnapshot& s) { s.bf_farm_text = "BF3 - Lv90"; });
    EXPECT_EQ(g.main_app->bf_farm_text(), "BF3 - Lv90");

    auto det = std::make_shared<engine_test::ScriptedDetector>(std::vector<std::string>{"red", "me"});
    det->push({{"me", 1, 2, 3, 4}});
    g.detector = det;
    const auto boxes = g.detector->predict(cv::Mat(720, 1280, CV_8UC3));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].cls, 1);
    EXPECT_TRUE(g.detector->predict(cv::Mat(720, 1280, CV_8UC3)).empty());
}

// The log lines the window operations leave, read back from a log file.
TEST(WindowLogs, MeasuringAndDuplicateCheckLines) {
    engine_test::TempDir dir;
    const auto conf = dir.path() / "log.conf";
    const auto log_file = dir.path() / "engine.log";
    {
        std::ofstream out(conf);
        out << "[loggers]\nkeys=root\n\n[handlers]\nkeys=fileHandler\n\n[formatters]\nkeys=f\n\n"
               "[logger_root]\nlevel=INFO\nhandlers=fileHandler\n\n"
               "[handler_fileHandler]\nclass=FileHandler\nlevel=INFO\nformatter=f\nargs=('x.log', 'a', 'utf-8')\n\n"
               "[formatter_f]\nformat=%(name)s|%(levelname)s|%(message)s\n";
    }
    dmlog::configure_from_file(conf.string(), log_file.string());
    {
        EngineHarness h;
        h.set_running();
        h.desktop().set_client_rect(h.game_window(), {300, 150, 1580, 870});
        EXPECT_TRUE(h.ctrl().check_resolution());
        const auto gone = h.desktop().add_window("x", "y", {0, 0, 10, 10});
        h.desktop().remove_window(gone);
        EXPECT_FALSE(h.ctrl().get_rect(gone).has_value());
        check_duplicated_app_opened(h.desktop(), "Duskmere AUTO - Tarnvellisk - 1");
    }
    dmlog::shutdown();

    std::ifstream in(log_file);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    EXPECT_NE(text.find("Game_Ctrl|INFO|ClientRect: (0, 0, 1280, 720)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Game_Ctrl|ERROR|get_rect exception: "), std::string::npos) << text;
    EXPECT_NE(text.find("check_dup|INFO|duplicated check PASS\n"), std::string::npos) << text;
}
