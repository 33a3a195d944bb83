// The real program's main window on the test's X server, used as a user uses
// it: real pointer clicks at the places where the window draws its controls,
// and what changes is read back from the screen and from the settings file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <functional>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <memory>
#include <optional>
#include <set>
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
const Point kMenuHotkey{40, 775};     // left menu, keyboard button
const Point kHotkeyReset{190, 100};   // reset button on page hotkey_setting
const Point kMenuMap{40, 730};        // left menu, map button
const Point kMapChoice{340, 98};      // map selector on page afk_point_setting
const Point kMapPicture{90, 163};     // top-left corner of the map picture
const Point kTranslate{634, 97};      // language button on page setting
const Point kDetectDead{113, 720};    // "resurrect when dead" check box on page setting
const Point kCloseButton{766, 35};    // title bar, rightmost
const Point kMaximise{732, 36};       // title bar, left of the close button
const Point kStart{150, 160};         // Start on page home
const Rect kStartDependants{400, 180, 600, 305};  // CPU reading and the two delay-start fields on page home
const Point kLogViewer{520, 160};     // "View detailed log" on page home
const Rect kCaptions{92, 305, 360, 375};  // group "mode" title and the boss-search check box text
const Rect kDeadBox{100, 705, 126, 735};  // that check box's indicator
const Point kQuellspireBox{240, 482};     // the cut text of a check box on page setting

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
        ASSERT_TRUE(wait_until([&] { return p_.windows->foreground_window() == id; }, 60.0));
        for (int vk : vk_codes) {
            p_.input->key_down(id, vk);
            p_.input->key_up(id, vk);
        }
    }

    // Starts the program, answers the account prompt with `name` and waits
    // for the main window.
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
        EXPECT_TRUE(wait_until([&] { return read_text(log).find("main window shown") != std::string::npos; }, 60.0));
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
    // Pixels light enough to be the tick of a checked box.
    static int light(const cv::Mat& bgr) {
        int n = 0;
        for (int y = 0; y < bgr.rows; ++y)
            for (int x = 0; x < bgr.cols; ++x) {
                const cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
                n += p[0] > 170 && p[1] > 170 && p[2] > 170;
            }
        return n;
    }
    static bool same(const cv::Mat& a, const cv::Mat& b) {
        return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
    }
    // The region once two grabs 200 ms apart agree: a fade or a repaint still
    // running on a loaded machine is waited out rather than pictured.
    cv::Mat settled_screen(const Rect& client) {
        cv::Mat last = screen(client);
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cv::Mat now = screen(client);
            if (same(now, last)) return now;
            last = now;
        }
        return last;
    }
    void close_and_wait(x11_session::Program& prog) { close_and_wait_at(prog, kCloseButton); }
    void close_and_wait_at(x11_session::Program& prog, Point close_button) {
        click(close_button);
        const std::optional<int> status = prog.wait_exit(60.0);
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
    cv::Mat chinese, english;
    {
        auto prog = start("out_1.txt", "tester01");
        click(kMenuSetting);
        // The settings page is on screen once the stored default's tick is
        // (a loaded machine may show the page late).
        ASSERT_TRUE(wait_until([&] { return light(screen(kDeadBox)) > 10; }, 60.0))
            << "no tick drawn on the stored default";
        chinese = settled_screen(kCaptions);

        click(kDetectDead);
        EXPECT_TRUE(wait_until([&] { return light(screen(kDeadBox)) == 0; }, 60.0))
            << "the tick is still drawn after the click";

        click(kTranslate);
        ASSERT_TRUE(wait_until([&] { return window_titled("INFO").has_value(); }, 60.0)) << prog->output();
        keys_into(*window_titled("INFO"), {kVkReturn});
        ASSERT_TRUE(wait_until([&] { return !window_titled("INFO").has_value(); }, 60.0));
        ASSERT_TRUE(p_.windows->bring_to_front(main_));
        EXPECT_TRUE(wait_until([&] { return !same(screen(kCaptions), chinese); }, 60.0))
            << "the captions on screen did not change with the language";
        english = settled_screen(kCaptions);
        close_and_wait(*prog);
    }
    EXPECT_EQ(saved()["now_language"], "en-US");
    EXPECT_EQ(saved()["is_detect_dead"], false);

    {
        auto prog = start("out_2.txt", "tester01");
        click(kMenuSetting);
        // Waited for rather than pictured once: until the page is shown the
        // captions region holds the page before it.
        EXPECT_TRUE(wait_until([&] { return same(screen(kCaptions), english); }, 60.0))
            << "the captions are not in English after the restart";
        EXPECT_EQ(light(settled_screen(kDeadBox)), 0) << "the check box is ticked again after the restart";
        close_and_wait(*prog);
    }
    EXPECT_EQ(saved()["now_language"], "en-US");
    EXPECT_EQ(saved()["is_detect_dead"], false);
}

// Enter on the reset question is No: the box closes and nothing is reset
// (a reset would end with its "INFO" box).
TEST_F(MainWindowX11Test, EnterOnTheHotkeyResetQuestionResetsNothing) {
    auto prog = start("out_1.txt", "tester01");
    click(kMenuHotkey);
    click(kHotkeyReset);
    const std::string question = "\xE7\xA2\xBA\xE8\xAA\x8D";  // the box's title, "confirm"
    ASSERT_TRUE(wait_until([&] { return window_titled(question).has_value(); }, 60.0)) << prog->output();
    keys_into(*window_titled(question), {kVkReturn});
    ASSERT_TRUE(wait_until([&] { return !window_titled(question).has_value(); }, 60.0));
    EXPECT_FALSE(wait_until([&] { return window_titled("INFO").has_value(); }, 2.0)) << "the bindings were reset";
    if (const auto info = window_titled("INFO")) keys_into(*info, {kVkReturn});
    ASSERT_TRUE(p_.windows->bring_to_front(main_));
    close_and_wait(*prog);
}

// The shaded masks over the map picture pass the pointer on: with a map
// chosen and no mode yet, a click anywhere on the picture, masks included,
// asks for a mode first.
TEST_F(MainWindowX11Test, ClicksOnTheMapMasksReachThePicture) {
    auto prog = start("out_1.txt", "tester01");
    click(kMenuMap);
    click(kMapChoice);
    keys_into(main_, {'E', kVkReturn});  // the first dungeon map: its broadcast band is shaded
    auto brightness = [&](int top, int bottom) {
        const cv::Scalar m = cv::mean(screen({kMapPicture.x + 100, kMapPicture.y + top, kMapPicture.x + 600,
                                              kMapPicture.y + bottom}));
        return m[0] + m[1] + m[2];
    };
    // Waited for: a loaded machine may show the chosen map late.
    ASSERT_TRUE(wait_until([&] { return brightness(160, 215) < 0.7 * brightness(240, 295); }, 60.0))
        << "the broadcast band is not shaded";
    struct Case {
        const char* mask;
        Point in_picture;
    };
    for (const Case& c : {Case{"broadcast band", {300, 150}}, Case{"left edge", {15, 400}}, Case{"top edge", {300, 40}},
                          Case{"open picture", {300, 400}}}) {
        ASSERT_TRUE(p_.windows->bring_to_front(main_));
        click({kMapPicture.x + c.in_picture.x, kMapPicture.y + c.in_picture.y});
        EXPECT_TRUE(wait_until([&] { return window_titled("ERROR").has_value(); }, 60.0)) << c.mask;
        if (const auto box = window_titled("ERROR")) {
            keys_into(*box, {kVkReturn});
            ASSERT_TRUE(wait_until([&] { return !window_titled("ERROR").has_value(); }, 60.0));
        }
    }
    ASSERT_TRUE(p_.windows->bring_to_front(main_));
    close_and_wait(*prog);
}

// Stray files among the busy-animation frames (a file manager's note, a
// thumbnail cache) are skipped with a log line; the program starts as usual.
TEST_F(MainWindowX11Test, StrayFilesAmongTheFramesDoNotStopTheStart) {
    const fs::path images = dir_.path() / "data" / "images";
    const fs::path source = fs::path(DM_SOURCE_DIR) / "data" / "images";
    fs::remove(images);  // a link to the source tree's folder: made a folder of links
    fs::create_directory(images);
    for (const auto& e : fs::directory_iterator(source)) {
        if (e.path().filename() != "loading_50") fs::create_symlink(e.path(), images / e.path().filename());
    }
    fs::create_directory(images / "loading_50");
    for (const auto& e : fs::directory_iterator(source / "loading_50"))
        fs::create_symlink(e.path(), images / "loading_50" / e.path().filename());
    x11_session::write_text(images / "loading_50" / ".directory", "[Desktop Entry]\nIcon=folder-pictures\n");
    x11_session::write_text(images / "loading_50" / "Thumbs.db", std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8));

    auto prog = start("out_1.txt", "tester01");
    ASSERT_TRUE(window_titled(kTitle).has_value()) << prog->output();
    close_and_wait(*prog);
    const std::string log = read_text(dir_.path() / "app_log_1.log");
    for (const char* name : {".directory", "Thumbs.db"}) {
        EXPECT_NE(log.find("busy-animation frames: skipped " + (images / "loading_50" / name).string()), std::string::npos)
            << name << "\n" << log;
    }
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}

// A Start that the engine refuses (no farming mode chosen): once the refusal
// is answered, page home looks as it did before Start. The delay-start
// fields stay switched off with their unticked box, and the CPU reading of
// the attempt gives way to the idle text.
TEST_F(MainWindowX11Test, RefusedStartPutsTheControlsBack) {
    auto prog = start("out_1.txt", "tester01");
    const cv::Mat before = settled_screen(kStartDependants);
    click(kStart);
    std::optional<WindowId> box;
    ASSERT_TRUE(wait_until(
        [&] {
            box = window_titled("\xE9\x8C\xAF\xE8\xAA\xA4");  // "error"
            if (!box) box = window_titled("ERROR");
            return box.has_value();
        },
        60.0))
        << prog->output();
    keys_into(*box, {kVkReturn});
    ASSERT_TRUE(p_.windows->bring_to_front(main_));
    EXPECT_TRUE(wait_until([&] { return same(screen(kStartDependants), before); }, 60.0))
        << "the CPU reading or the delay-start fields differ from before Start";
    close_and_wait(*prog);
}

// The data folder copied as a user copies it (cp -a: a link stays a link):
// maximised, the title bar's maximise button shows the restore picture read
// from that folder.
TEST_F(MainWindowX11Test, RestoreIconFromACopiedDataFolder) {
    const fs::path icons = dir_.path() / "data" / "icons";
    fs::remove(icons);  // a link to the source tree's folder
    fs::copy(fs::path(DM_SOURCE_DIR) / "data" / "icons", icons,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    auto prog = start("out_1.txt", "tester01");
    click(kMaximise);
    // Maximised, the margins are gone: the button sits 72 px in from the
    // right edge, 12 px down, whatever width the window then has.
    EXPECT_TRUE(wait_until(
        [&] {
            const int w = p_.windows->client_rect(main_).width();
            return light(screen({w - 72 + 6, 12 + 6, w - 72 + 22, 12 + 22})) > 10;
        },
        60.0))
        << "no restore picture on the button";
    ASSERT_TRUE(p_.windows->bring_to_front(main_));
    const int w = p_.windows->client_rect(main_).width();
    close_and_wait_at(*prog, {w - 39 + 14, 12 + 14});
}

namespace {

// The colour a picture shows most, and how many of its pixels stand out
// from it by more than `contrast` in brightness.
struct TipPicture {
    cv::Vec3b background;
    int standing_out = 0;
};

TipPicture read_tip(const cv::Mat& bgr, int contrast) {
    std::map<int, int> count;
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
            ++count[(p[0] << 16) | (p[1] << 8) | p[2]];
        }
    const auto fewer = [](const auto& a, const auto& b) { return a.second < b.second; };
    const int most = std::max_element(count.begin(), count.end(), fewer)->first;
    TipPicture t{cv::Vec3b(uchar(most >> 16), uchar(most >> 8), uchar(most)), 0};
    const auto brightness = [](const cv::Vec3b& p) { return (p[0] + p[1] + p[2]) / 3; };
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x)
            t.standing_out += std::abs(brightness(bgr.at<cv::Vec3b>(y, x)) - brightness(t.background)) > contrast;
    return t;
}

}  // namespace

// A tool tip of the window as the server shows it: the whole text of a cut
// check box and a menu button's name, each light on the theme's dark tip
// colour (not black on black, not see-through to the menu beneath).
TEST_F(MainWindowX11Test, ToolTipsAreReadableOnScreen) {
    auto prog = start("out_1.txt", "tester01");
    click(kMenuSetting);
    std::set<WindowId> before;
    for (const auto& w : p_.windows->list_top_level_windows()) before.insert(w.id);
    struct Case {
        const char* what;
        Point at;
    };
    for (const Case& c : {Case{"cut check box", kQuellspireBox}, Case{"menu button", kMenuHotkey}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(p_.windows->bring_to_front(main_));
        p_.input->move_to(at({c.at.x - 3, c.at.y}), 0.0);
        p_.input->move_to(at(c.at), 0.0);
        std::optional<WindowId> tip;
        auto shown_tip = [&]() -> std::optional<WindowId> {
            for (const auto& w : p_.windows->list_top_level_windows())
                if (w.visible && !before.count(w.id) && w.id != main_) return w.id;
            return std::nullopt;
        };
        ASSERT_TRUE(wait_until([&] { return (tip = shown_tip()).has_value(); }, 60.0)) << "no tool tip shown";
        const Rect r = p_.windows->client_rect(*tip);
        ASSERT_GT(r.width(), 20);
        ASSERT_GT(r.height(), 10);
        // A loaded machine may map the tip well before painting it: until
        // then the server shows what lies beneath (the page, its text), so
        // the picture is read until it shows the tip as it should look, and
        // judged on the last reading.
        const cv::Vec3i tip_colour(27, 29, 35);
        TipPicture seen;
        const auto colour = [&] { return cv::Vec3i(seen.background[2], seen.background[1], seen.background[0]); };
        wait_until(
            [&] {
                seen = read_tip(p_.grabber->grab(r), 100);
                return seen.standing_out >= 20 && colour() == tip_colour;
            },
            60.0);
        EXPECT_GE(seen.standing_out, 20) << "no text stands out from the tip's background";
        EXPECT_EQ(colour(), tip_colour) << "not the theme's tip colour";
        p_.input->move_to(at({400, 880}), 0.0);
        EXPECT_TRUE(wait_until([&] { return !shown_tip().has_value(); }, 60.0))
            << "the tip stays after the pointer left";
    }
    close_and_wait(*prog);
}

// The log page's source as a FIFO, or far larger than a page is built from:
// "View detailed log" once blocked the window in the source's open for good,
// or froze it for most of a minute while it wrote a page of hundreds of MB.
// Each is refused at once in a box that says why, no page is pointed at that
// was never written, and the window still answers: its Close ends the program.
TEST_F(MainWindowX11Test, LogPageSourcesThatCannotBeUsedAreNamedInABoxAndTheWindowStillCloses) {
    auto prog = start("out_1.txt", "tester01");
    ASSERT_TRUE(window_titled(kTitle).has_value()) << prog->output();
    const fs::path source = dir_.path() / "data" / "log_viewer" / "source.json";
    const fs::path log = dir_.path() / "app_log_1.log";
    auto box = [&]() -> std::optional<WindowId> {
        if (auto id = window_titled("錯誤")) return id;
        return window_titled("ERROR");
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string says;
    };
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0); }, "is a FIFO, not a regular file"},
        {"185 MB",
         [&] {
             x11_session::write_text(source, "{}");
             fs::resize_file(source, std::uintmax_t{185} << 20);  // sparse
         },
         "is 185.0 MiB, more than the 64.0 MiB that is read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(source);
        c.make();
        ASSERT_TRUE(p_.windows->bring_to_front(main_));
        click(kLogViewer);
        ASSERT_TRUE(wait_until([&] { return box().has_value(); }, 60.0)) << prog->output();
        const std::string says = "log viewer: page not built: '" + source.string() + "' " + c.says;
        EXPECT_TRUE(wait_until([&] { return read_text(log).find(says) != std::string::npos; }, 60.0)) << read_text(log);
        keys_into(*box(), {kVkReturn});
        ASSERT_TRUE(wait_until([&] { return !box().has_value(); }, 60.0));
    }
    EXPECT_FALSE(fs::exists(dir_.path() / "data" / "log_viewer" / "log_view.html"));
    EXPECT_EQ(read_text(log).find("no program opened"), std::string::npos);
    close_and_wait(*prog);
}
