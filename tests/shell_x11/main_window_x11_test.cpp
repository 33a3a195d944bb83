// The real program's main window on the test's X server, used as a user uses
// it: real pointer clicks at the places where the window draws its controls,
// and what changes is read back from the screen and from the settings file.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "x11_session.h"

namespace fs = std::filesystem;
using platform::Point;
using platform::Rect;
using platform::WindowId;
using x11_session::read_text;
using x11_session::wait_until;

namespace {

constexpr int kVkReturn = 13;
const std::string kTitle = "Duskmere AUTO - Tarnvellisk - 1";

// Places in the main window's client area (800 x 900, drawn by its layout).
const Point kMenuSetting{40, 865};    // left menu, last button
const Point kTranslate{634, 97};      // language button on page setting
const Point kDetectDead{113, 720};    // "resurrect when dead" check box on page setting
const Point kCloseButton{766, 35};    // title bar, rightmost
const Rect kCaptions{92, 305, 360, 375};  // group "mode" title and the boss-search check box text
const Rect kDeadBox{100, 705, 126, 735};  // that check box's indicator

class MainWindowX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        platform::init_x11_threads();
        p_ = platform::make_x11_platform();
    }

    std::optional<WindowId> window_titled(const std::string& title) {
        for (const auto& w : p_.windows->list_top_level_windows()) {
            if (w.visible && w.title == title) return w.id;
        }
        return std::nullopt;
    }
    void keys_into(WindowId id, const std::vector<int>& vk_codes) {
        ASSERT_TRUE(p_.windows->bring_to_front(id));
        ASSERT_TRUE(wait_until([&] { return p_.windows->foreground_window() == id; }, 5.0));
        for (int vk : vk_codes) {
            p_.input->key_down(id, vk);
            p_.input->key_up(id, vk);
        }
    }

    // Starts the program, answers the account prompt (typing `name`, or
    // taking the remembered one when empty) and waits for the main window.
    std::unique_ptr<x11_session::Program> start(const std::string& output, const std::string& name) {
        auto prog = std::make_unique<x11_session::Program>(std::vector<std::string>{DUSKMERE_BIN}, dir_.path(),
                                                           dir_.path() / output,
                                                           std::vector<std::string>{"QT_QPA_PLATFORM=xcb"});
        EXPECT_TRUE(wait_until([&] { return window_titled("Account").has_value(); }, 60.0)) << prog->output();
        std::vector<int> keys;
        for (char c : name) keys.push_back(std::toupper(static_cast<unsigned char>(c)));
        keys.push_back(kVkReturn);
        if (const auto prompt = window_titled("Account")) keys_into(*prompt, keys);
        EXPECT_TRUE(wait_until([&] { return window_titled(kTitle).has_value(); }, 60.0)) << prog->output();
        const fs::path log = dir_.path() / "app_log_1.log";
        EXPECT_TRUE(wait_until([&] { return read_text(log).find("main window shown") != std::string::npos; }, 30.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the fade-in
        main_ = window_titled(kTitle).value_or(0);
        EXPECT_TRUE(p_.windows->bring_to_front(main_));
        return prog;
    }
    Point at(Point client) const {
        const Rect r = p_.windows->client_rect(main_);
        return {r.left + client.x, r.top + client.y};
    }
    void click(Point client) {
        p_.input->click(at(client), platform::MouseButton::Left);
        p_.input->move_to(at({400, 880}), 0.0);  // off every control: no hover look in the pictures
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    cv::Mat screen(const Rect& client) {
        const Point a = at({client.left, client.top});
        return p_.grabber->grab({a.x, a.y, a.x + client.width(), a.y + client.height()}).clone();
    }
    static bool same(const cv::Mat& a, const cv::Mat& b) {
        return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
    }
    void close_and_wait(x11_session::Program& prog) {
        click(kCloseButton);
        const std::optional<int> status = prog.wait_exit(30.0);
        ASSERT_TRUE(status.has_value()) << prog.output();
        EXPECT_EQ(*status, 0) << prog.output();
    }
    nlohmann::json saved() { return nlohmann::json::parse(read_text(dir_.path() / "data" / "cfg.json")); }

    platform::Platform p_;
    x11_session::WorkFolder dir_{"dm_main_window_x11_"};
    WindowId main_ = 0;
};

}  // namespace

// The language button re-words the window on screen, a check box click
// changes its setting, and both are what the window shows after the
// program was closed and started again.
TEST_F(MainWindowX11Test, LanguageAndASettingShowAgainAfterARestart) {
    cv::Mat chinese, english, unticked;
    {
        auto prog = start("out_1.txt", "tester01");
        click(kMenuSetting);
        chinese = screen(kCaptions);
        const cv::Mat ticked = screen(kDeadBox);

        click(kDetectDead);
        unticked = screen(kDeadBox);
        EXPECT_FALSE(same(ticked, unticked)) << "the check box looks the same after the click";

        click(kTranslate);
        ASSERT_TRUE(wait_until([&] { return window_titled("INFO").has_value(); }, 10.0)) << prog->output();
        keys_into(*window_titled("INFO"), {kVkReturn});
        ASSERT_TRUE(wait_until([&] { return !window_titled("INFO").has_value(); }, 10.0));
        ASSERT_TRUE(p_.windows->bring_to_front(main_));
        EXPECT_TRUE(wait_until([&] { return !same(screen(kCaptions), chinese); }, 5.0))
            << "the captions on screen did not change with the language";
        english = screen(kCaptions);
        close_and_wait(*prog);
    }
    EXPECT_EQ(saved()["now_language"], "en-US");
    EXPECT_EQ(saved()["is_detect_dead"], false);
    ASSERT_TRUE(fs::exists(dir_.path() / "data" / "recent_account.txt"));

    {
        auto prog = start("out_2.txt", "");  // the remembered account name
        click(kMenuSetting);
        EXPECT_TRUE(same(screen(kCaptions), english)) << "the captions are not in English after the restart";
        EXPECT_TRUE(same(screen(kDeadBox), unticked)) << "the check box is ticked again after the restart";
        close_and_wait(*prog);
    }
    EXPECT_EQ(saved()["now_language"], "en-US");
    EXPECT_EQ(saved()["is_detect_dead"], false);
}
