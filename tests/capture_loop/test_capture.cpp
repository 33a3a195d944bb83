// Frame capture in both input modes and each of its stop reasons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine_harness.h"
#include "log_capture.h"
#include "game_variables/variables.h"

using engine_test::EngineHarness;

namespace {

// Common set-up: a running foreground run, English texts, no Telegram.
void prepare(EngineHarness& h, const std::string& lang = "en-US") {
    h.set_cfg("now_language", lang);
    h.set_cfg("is_telegram_id", false);
    h.set_running();
    h.ctrl().telegram_msg_name = "Mira";
}

// Expects a stop with a reason: BreakLoopException, the stop signal with
// these texts and a text-only entry "Mira " + label.
void expect_stop(EngineHarness& h, const std::string& label, const std::string& popup) {
    EXPECT_THROW(h.ctrl().capture_game_window(), BreakLoopException);
    const auto stops = h.signals().of("stop_signal");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].args.at(0), label);
    EXPECT_EQ(stops[0].args.at(1), popup);
    const auto entries = h.log_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Mira " + label);
    EXPECT_EQ(entries[0].img, "");
    EXPECT_FALSE(h.vars().is_exception.load());
}

cv::Mat gradient_frame(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(x % 251, y % 241, (x + y) % 239);
    return m;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

TEST(CaptureForeground, ReturnsTheScreenshotOfTheRunRectangle) {
    EngineHarness h;
    prepare(h);
    const cv::Mat f = gradient_frame(1280, 720);
    h.desktop().push_frame(f);
    EXPECT_TRUE(same(h.ctrl().capture_game_window(), f));
    ASSERT_EQ(h.desktop().grabbed_regions().size(), 1u);
    EXPECT_EQ(h.desktop().grabbed_regions()[0], (platform::Rect{300, 150, 1580, 870}));
}

TEST(CaptureForeground, RetriesRectReadsAndScreenshotsTwice) {
    // Rectangle unreadable twice, then readable: two plain 0.5 s pauses.
    {
        EngineHarness h;
        prepare(h);
        const auto real = h.vars().game_win_hwnd;
        h.vars().game_win_hwnd = 999999;  // no such window
        int pauses = 0;
        h.clock().set_on_sleep([&](double) {
            if (++pauses == 2) h.vars().game_win_hwnd = real;
        });
        h.desktop().push_frame(h.blank_frame());
        EXPECT_FALSE(h.ctrl().capture_game_window().empty());
        EXPECT_EQ(h.clock().sleeps(), (std::vector<double>{0.5, 0.5}));
    }
    // Screenshot fails twice, then works; the front and rectangle tests ran once.
    {
        EngineHarness h;
        prepare(h);
        h.desktop().fail_next_grabs(2, "busy");
        h.desktop().push_frame(h.blank_frame());
        EXPECT_FALSE(h.ctrl().capture_game_window().empty());
        EXPECT_EQ(h.clock().sleeps(), (std::vector<double>{0.5, 0.5}));
        EXPECT_TRUE(h.signals().of("stop_signal").empty());
    }
}

TEST(CaptureForeground, StopReasons) {
    struct Case {
        const char* name;
        std::function<void(EngineHarness&)> setup;
        std::string label, popup;
        std::vector<double> pauses;
    };
    const std::string moved =
        "Game window size or position has changed, original position: (300, 150, 1580, 870), current position: "
        "(301, 150, 1581, 870), stop running";
    const std::vector<Case> cases = {
        {"rect unreadable", [](EngineHarness& h) { h.vars().game_win_hwnd = 999999; },
         "Unable to get game window position", "Unable to get game window position", {0.5, 0.5}},
        {"minimised", [](EngineHarness& h) { h.desktop().set_iconified(h.game_window(), true); },
         "Do not minimize the game window", "Do not minimize the game window", {}},
        {"other window in front",
         [](EngineHarness& h) {
             auto other = h.desktop().add_window("Editor", "Text", {0, 0, 500, 500});
             h.desktop().set_foreground(other);
         },
         "The top window is no longer the game window", "The top window is no longer the game window", {}},
        {"moved one pixel",
         [](EngineHarness& h) { h.desktop().set_client_rect(h.game_window(), {301, 150, 1581, 870}); }, moved,
         "Game window size or position has changed, stop running", {}},
        {"screenshot fails three times", [](EngineHarness& h) { h.desktop().fail_next_grabs(3, "no display"); },
         "Screenshot ERROR", "Screenshot ERROR", {0.5, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        prepare(h);
        c.setup(h);
        expect_stop(h, c.label, c.popup);
        EXPECT_EQ(h.clock().sleeps(), c.pauses);
    }
}

TEST(CaptureForeground, ThirdFailedScreenshotLogsTheErrorAtExceptionLevel) {
    engine_test::LogCapture log;
    EngineHarness h;
    prepare(h);
    h.desktop().fail_next_grabs(3, "no display");
    expect_stop(h, "Screenshot ERROR", "Screenshot ERROR");
    const std::string t = log.text();
    const auto at = t.find("ERROR|Game_Ctrl|Screenshot ERROR");
    ASSERT_NE(at, std::string::npos) << t;
    EXPECT_NE(t.find("no display", at), std::string::npos) << t;  // the caught error follows
}

TEST(CaptureForeground, ChineseTextsAndNoChangeOnStop) {
    EngineHarness h;
    prepare(h, "zh-TW");
    const cv::Mat before = gradient_frame(1280, 720);
    h.ctrl().img = before;
    h.desktop().set_client_rect(h.game_window(), {300, 150, 1580, 871});
    expect_stop(h,
                "遊戲視窗大小或位置已經改變, 原始遊戲視窗位置: (300, 150, 1580, 870), 現在遊戲視窗位置: (300, 150, "
                "1580, 871), 停止掛機",
                "遊戲視窗大小或位置已經改變, 停止掛機");
    EXPECT_EQ(h.ctrl().img.data, before.data);
}

// ---------------------------------------------------------------------------
// Background mode through the recording plugin server
// ---------------------------------------------------------------------------

namespace {

struct BgRun {
    EngineHarness h;
    engine_test::RecordingPluginServer* server = nullptr;
    explicit BgRun(int grab_mode) {
        prepare(h);
        h.set_bg_mode(true);
        h.set_cfg("bg_grab_mode", grab_mode);
        server = &h.start_plugin_server();
    }
};

std::string bgra_bytes(const cv::Mat& bgr) {
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return std::string(reinterpret_cast<const char*>(bgra.data), bgra.total() * bgra.elemSize());
}

std::string bmp_bytes(const cv::Mat& bgr) {
    std::vector<uchar> out;
    cv::imencode(".bmp", bgr, out);
    return std::string(out.begin(), out.end());
}

}  // namespace

TEST(CaptureBackground, RawGrabGivesTheFrameWithoutFrontOrRectTests) {
    BgRun r(0);
    // Behind another window and moved: neither test applies in background mode.
    auto other = r.h.desktop().add_window("Editor", "Text", {0, 0, 500, 500});
    r.h.desktop().set_foreground(other);
    r.h.desktop().set_client_rect(r.h.game_window(), {-5, 150, 1275, 870});
    const cv::Mat f = gradient_frame(1280, 720);
    r.server->push_frame_reply(bgra_bytes(f));
    EXPECT_TRUE(same(r.h.ctrl().capture_game_window(), f));
    const auto req = r.server->requests();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].json["cmd"], "new_grab");
    EXPECT_EQ(req[0].json["w"], 1280);
    EXPECT_EQ(req[0].json["h"], 720);
}

TEST(CaptureBackground, BmpGrabOfAnotherSizeIsScaledToTheClientSize) {
    BgRun r(1);
    const cv::Mat small = gradient_frame(640, 360);
    r.server->push_frame_reply(bmp_bytes(small));
    const cv::Mat got = r.h.ctrl().capture_game_window();
    ASSERT_EQ(got.size(), cv::Size(1280, 720));
    // Scaled by its real size: a point keeps its relative place.
    cv::Mat back;
    cv::resize(got, back, cv::Size(640, 360), 0, 0, cv::INTER_AREA);
    EXPECT_LE(cv::norm(back, small, cv::NORM_L1) / static_cast<double>(small.total() * 3), 8.0);
    EXPECT_EQ(r.server->commands(), (std::vector<std::string>{"grab_from_bmp"}));
}

TEST(CaptureBackground, ScaledBmpSizeIsLoggedOnceThenOnlyOnChange) {
    engine_test::LogCapture log;
    BgRun r(1);
    for (const cv::Size s : {cv::Size(640, 360), cv::Size(640, 360), cv::Size(640, 360), cv::Size(800, 450),
                             cv::Size(800, 450), cv::Size(640, 360)})
        r.server->push_frame_reply(bmp_bytes(gradient_frame(s.width, s.height)));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.h.ctrl().capture_game_window().size(), cv::Size(1280, 720));
    EXPECT_EQ(log.count("grab_from_bmp size 640x360 scaled"), 2) << log.text();
    EXPECT_EQ(log.count("grab_from_bmp size 800x450 scaled"), 1) << log.text();
}

TEST(CaptureBackground, StopReasons) {
    const std::string not_connected = "{'ok': False, 'error': 'not connected'}";
    struct Case {
        const char* name;
        int grab_mode;
        std::function<void(BgRun&)> setup;
        std::string label;  // exact, or a prefix when `prefix`
        bool prefix = false;
    };
    const std::vector<Case> cases = {
        {"raw refused", 0,
         [&](BgRun& r) { r.server->push_json_reply({{"ok", false}, {"error", "not connected"}}); },
         "Screenshot(new_grab) failed: " + not_connected},
        {"bmp refused", 1, [&](BgRun& r) { r.server->push_json_reply({{"ok", false}, {"error", "not connected"}}); },
         "Screenshot(grab_from_bmp) failed: " + not_connected},
        {"bmp not decodable", 1, [](BgRun& r) { r.server->push_frame_reply("not a picture"); },
         "Screenshot(grab_from_bmp) decode failed"},
        // Faults of the link itself stop the run with a reason instead of
        // ending the program.
        {"raw of the wrong length", 0, [](BgRun& r) { r.server->push_frame_reply(std::string(1000, '\0')); },
         "Screenshot(new_grab) failed, wrong frame length: 1000"},
        // The raw pipe error goes to the log, not to the user.
        {"link broken", 0, [](BgRun& r) { r.server->push_hangup(); },
         "Screenshot(new_grab) failed, the link to the plugin server was lost"},
        // Bytes of another picture format never reach a general decoder.
        {"bmp of another format", 1,
         [](BgRun& r) {
             std::string dicom(132, '\0');
             dicom.replace(128, 4, "DICM");
             r.server->push_frame_reply(dicom);
         },
         "Screenshot(grab_from_bmp) decode failed"},
        {"bmp larger than the window", 1, [](BgRun& r) { r.server->push_frame_reply(bmp_bytes(gradient_frame(1281, 720))); },
         "Screenshot(grab_from_bmp) decode failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BgRun r(c.grab_mode);
        c.setup(r);
        EXPECT_THROW(r.h.ctrl().capture_game_window(), BreakLoopException);
        const auto stops = r.h.signals().of("stop_signal");
        ASSERT_EQ(stops.size(), 1u);
        if (c.prefix) {
            EXPECT_EQ(stops[0].args.at(0).rfind(c.label, 0), 0u) << stops[0].args.at(0);
        } else {
            EXPECT_EQ(stops[0].args.at(0), c.label);
        }
        ASSERT_EQ(r.h.log_entries().size(), 1u);
        EXPECT_EQ(r.h.log_entries()[0].text, "Mira " + stops[0].args.at(0));
        EXPECT_FALSE(r.h.vars().is_exception.load());
    }
}

TEST(CaptureBackground, NotConnectedAndUnknownMethod) {
    EngineHarness h;
    prepare(h);
    h.set_bg_mode(true);
    h.set_cfg("bg_grab_mode", 0);
    // The client's own refusal, without any server.
    expect_stop(h, "Screenshot(new_grab) failed: {'ok': False, 'error': 'not connected'}",
                "Screenshot(new_grab) failed: {'ok': False, 'error': 'not connected'}");
    // A minimised window stops also in background mode.
    h.signals().clear();
    h.desktop().set_iconified(h.game_window(), true);
    EXPECT_THROW(h.ctrl().capture_game_window(), BreakLoopException);
    EXPECT_EQ(h.signals().of("stop_signal").at(0).args.at(0), "Do not minimize the game window");
    // No such method: an unexpected failure, not a stop.
    h.desktop().set_iconified(h.game_window(), false);
    h.signals().clear();
    h.set_cfg("bg_grab_mode", 7);
    EXPECT_THROW(h.ctrl().capture_game_window(), std::runtime_error);
    EXPECT_TRUE(h.signals().of("stop_signal").empty());
}
