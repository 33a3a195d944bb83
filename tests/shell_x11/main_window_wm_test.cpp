// The real program's main window under a window manager on the test's X
// server, checked where the user sees it: the opacity the server holds for
// the window during its fades, the size the window manager gives it after a
// maximise and a restore, and the colour on screen of a menu button clicked
// in passing.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <opencv2/core.hpp>
#include <string>
#include <thread>
#include <vector>

#include "desktop_user.h"
#include "platform/platform.h"
#include "x11_session.h"

namespace fs = std::filesystem;
using platform::WindowId;
using x11_session::read_text;
using x11_session::wait_until;

namespace {

const std::string kMainTitle = "Duskmere AUTO - Tarnvellisk - 1";

// Reads a window's _NET_WM_WINDOW_OPACITY straight from the server, on a
// connection of its own (xcb: a vanished window is an error reply, not a
// process-wide error handler).
class OpacityProbe {
public:
    OpacityProbe() : c_(xcb_connect(nullptr, nullptr)) {
        const char* name = "_NET_WM_WINDOW_OPACITY";
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (r) atom_ = r->atom;
        free(r);
    }
    ~OpacityProbe() { xcb_disconnect(c_); }
    OpacityProbe(const OpacityProbe&) = delete;
    OpacityProbe& operator=(const OpacityProbe&) = delete;

    // The opacity the server holds for `w`, 0..1; 1 when the property is
    // absent (fully opaque windows carry none). nullopt once `w` is gone.
    std::optional<double> read(WindowId w) {
        xcb_generic_error_t* err = nullptr;
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, static_cast<xcb_window_t>(w), atom_, XCB_ATOM_CARDINAL, 0, 1), &err);
        std::optional<double> out;
        if (r && !err) {
            out = 1.0;
            if (r->format == 32 && xcb_get_property_value_length(r) >= 4) {
                uint32_t v = 0;
                std::memcpy(&v, xcb_get_property_value(r), 4);
                out = v / 4294967295.0;
            }
        }
        free(r);
        free(err);
        return out;
    }

    // The values the server held for `w`, each change once, sampled every
    // 5 ms until `done` says so, the window is gone or `seconds` pass.
    std::vector<double> trace(WindowId w, double seconds, const std::function<bool(double)>& done) {
        std::vector<double> seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const std::optional<double> v = read(w);
            if (!v) break;
            if (seen.empty() || seen.back() != *v) seen.push_back(*v);
            if (done(*v)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return seen;
    }

private:
    xcb_connection_t* c_;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
};

std::string describe(const std::vector<double>& values) {
    std::string s;
    for (double v : values) s += std::to_string(v) + " ";
    return s;
}

int steps_between(const std::vector<double>& values) {
    int n = 0;
    for (double v : values) n += v > 0.0 && v < 1.0;
    return n;
}

class MainWindowUnderWmTest : public ::testing::Test, protected desktop_user::DesktopUser {
protected:
    void start_program() {
        prog_.emplace(std::vector<std::string>{DUSKMERE_BIN}, dir_.path(), dir_.path() / "out_1.txt",
                      std::vector<std::string>{"QT_QPA_PLATFORM=xcb"});
    }

    // The first window whose title holds `part`, polled every 2 ms so that
    // a fade that starts with the window is caught early.
    WindowId wait_for_window(const std::string& part, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& w : platform().windows->list_top_level_windows())
                if (w.visible && w.title.find(part) != std::string::npos) return w.id;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return platform::kNoWindow;
    }

    // Answers the account prompt and returns the main window as soon as the
    // window manager lists it (its fade-in has just begun).
    WindowId answer_prompt() {
        if (!wait_until([&] { return windows_titled("Account").size() == 1; }, 60.0)) return platform::kNoWindow;
        std::vector<int> keys = keys_for("tester01");
        keys.push_back(desktop_user::kVkReturn);
        if (!type_into(windows_titled("Account").at(0), keys)) return platform::kNoWindow;
        return wait_for_window(kMainTitle, 60.0);
    }

    WindowId open_main_window() {
        start_program();
        return answer_prompt();
    }

    // A double click on `at`, as a hand makes it (the pointer rests there
    // first), then waits for the window's width to differ from `width`. It
    // must not be lost on a loaded machine: the window manager holds every
    // click for a while before letting it through, and the input layer sends
    // nothing more until the server has handled it.
    bool double_click_until_width_changes(WindowId id, platform::Point at, int width) {
        platform().input->move_to(at, 0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        platform().input->click(at, platform::MouseButton::Left);
        platform().input->click(at, platform::MouseButton::Left);
        return wait_until([&] { return platform().windows->client_rect(id).width() != width; }, 60.0);
    }

    // The maximised window covers the whole screen. A loaded window manager
    // may give the window its new size well before it moves it to the
    // corner: the place is waited for, not guessed from a pause.
    platform::Rect maximised_rect(WindowId id) {
        const platform::Rect screen{0, 0, 1920, 1080};
        wait_until([&] { return platform().windows->client_rect(id) == screen; }, 60.0);
        return platform().windows->client_rect(id);
    }

    std::string output() const { return prog_ ? prog_->output() : std::string(); }

    x11_session::WorkFolder dir_{"dm_shell_wm_"};
    std::optional<x11_session::Program> prog_;
};

}  // namespace

// Every step of the fades reaches the server, not just the first and the
// last value: the loading window fades in, the main window fades in and out,
// instead of popping. A fade takes 30 to 50 steps; a few of them suffice
// here, so that a busy machine, which runs fewer, still passes, while a fade
// whose steps stay in the program shows the server one or two values
// between 0 and 1.
TEST_F(MainWindowUnderWmTest, FadesReachTheServerStepByStep) {
    OpacityProbe probe;
    start_program();
    const WindowId loading = wait_for_window("Loading", 60.0);
    ASSERT_NE(loading, platform::kNoWindow) << output();
    // The fade starts once the window has been painted: on a loaded machine,
    // seconds after the window is listed. The bound only ends a hang.
    const std::vector<double> loading_in = probe.trace(loading, 60.0, [](double v) { return v >= 1.0; });
    ASSERT_FALSE(loading_in.empty());
    EXPECT_EQ(loading_in.back(), 1.0) << describe(loading_in);
    EXPECT_GE(steps_between(loading_in), 5) << describe(loading_in);

    const WindowId w = answer_prompt();
    ASSERT_NE(w, platform::kNoWindow) << output();

    const std::vector<double> fade_in = probe.trace(w, 60.0, [](double v) { return v >= 1.0; });
    ASSERT_FALSE(fade_in.empty());
    EXPECT_EQ(fade_in.back(), 1.0) << describe(fade_in);
    for (size_t i = 1; i < fade_in.size(); ++i) EXPECT_GT(fade_in[i], fade_in[i - 1]) << describe(fade_in);

    // The close button (rightmost of the title bar) fades the window out.
    const platform::Rect r = platform().windows->client_rect(w);
    ASSERT_TRUE(platform().windows->bring_to_front(w));
    platform().input->click({r.right - 34, r.top + 35}, platform::MouseButton::Left);
    const std::vector<double> fade_out = probe.trace(w, 60.0, [](double v) { return v <= 0.0; });
    ASSERT_FALSE(fade_out.empty());
    // Each fade on its own: the fade-in starts once the window's first
    // picture is painted, so that paint no longer eats its steps.
    EXPECT_GE(steps_between(fade_in), 5) << describe(fade_in);
    EXPECT_GE(steps_between(fade_out), 5) << describe(fade_out);
    for (size_t i = 1; i < fade_out.size(); ++i) EXPECT_LT(fade_out[i], fade_out[i - 1]) << describe(fade_out);

    const std::optional<int> status = prog_->wait_exit(30.0);
    ASSERT_TRUE(status.has_value()) << output();
    EXPECT_EQ(*status, 0) << output();
}

// Double clicks on the title maximise the window and restore it; the window
// manager's restore arrives after the program has asked for it, and the
// window still comes back at its normal size (grown by the one pixel of
// every restore), not at the screen's.
TEST_F(MainWindowUnderWmTest, TitleDoubleClicksMaximiseAndRestoreToTheNormalSize) {
    const WindowId w = open_main_window();
    ASSERT_NE(w, platform::kNoWindow) << output();
    const platform::Rect normal = settled_place(w);
    ASSERT_EQ(normal.width(), 800);
    ASSERT_EQ(normal.height(), 900);

    // The title text: 300 px in from the left, 30 px down (inside the title
    // bar with and without the 10 px margin of the normal state).
    ASSERT_TRUE(double_click_until_width_changes(w, {normal.left + 300, normal.top + 30}, normal.width()));
    const platform::Rect maximised = maximised_rect(w);
    EXPECT_EQ(maximised.width(), 1920);
    EXPECT_EQ(maximised.height(), 1080);

    ASSERT_TRUE(double_click_until_width_changes(w, {maximised.left + 300, maximised.top + 30}, maximised.width()));
    const platform::Rect restored = settled_place(w);
    EXPECT_NEAR(restored.width(), normal.width(), 2);
    EXPECT_NEAR(restored.height(), normal.height(), 2);
    EXPECT_EQ(read_text(dir_.path() / "app_log_1.log").find("thread exception"), std::string::npos);
}

// A click that follows the pointer onto a menu button within its 250 ms
// hover fade: once everything has settled, the screen shows the button in
// the pressed colour of the selected page, not in the hover colour.
TEST_F(MainWindowUnderWmTest, QuickClickOnAMenuButtonShowsThePressedColour) {
    const WindowId w = open_main_window();
    ASSERT_NE(w, platform::kNoWindow) << output();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the fade-in
    const platform::Rect r = settled_place(w);

    // The second menu button (guide): 45 px high below the home button, in
    // the 60 px wide menu inside the 10 px margin. Its colour is read beside
    // its icon.
    const platform::Point guide{r.left + 40, r.top + 176};
    const auto colour = [&]() -> std::optional<cv::Vec3i> {
        const cv::Mat px = platform().grabber->grab({r.left + 16, r.top + 160, r.left + 17, r.top + 161});
        if (px.empty()) return std::nullopt;
        const cv::Vec3b bgr = px.at<cv::Vec3b>(0, 0);
        return cv::Vec3i(bgr[2], bgr[1], bgr[0]);
    };
    const std::optional<cv::Vec3i> resting = colour();
    ASSERT_TRUE(resting.has_value()) << platform().grabber->last_error();
    platform().input->click(guide, platform::MouseButton::Left);

    // The colour the button keeps: once it has left the resting colour, the
    // first that holds for 1.5 s, longer than the 1 s hover fade, which
    // (left running) would end on the hover colour. Polled, not read after a
    // fixed wait: a loaded machine may paint the click late.
    std::optional<cv::Vec3i> last;
    auto since = std::chrono::steady_clock::now();
    const bool settled = wait_until(
        [&] {
            const std::optional<cv::Vec3i> now = colour();
            if (!now || *now == *resting) return false;
            if (!last || *now != *last) {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(1500);
        },
        20.0);
    ASSERT_TRUE(settled) << "the button's colour did not settle after the click; last read "
                         << (last ? cv::format("%d,%d,%d", (*last)[0], (*last)[1], (*last)[2]) : std::string("none"));
    EXPECT_EQ(*last, cv::Vec3i(0x3e, 0x42, 0x49)) << "pressed colour #3e4249";
}


namespace {

// The pixels the server holds for window `w` in the rectangle at `x`, `y`
// (window coordinates), as BGRA with the window's own alpha: what any
// desktop behind it is blended with. Empty when the window has no alpha
// channel or cannot be read.
cv::Mat window_pixels(WindowId w, int x, int y, int width, int height) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(w), static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
        nullptr);
    cv::Mat out;
    if (r && r->depth == 32 && xcb_get_image_data_length(r) >= width * height * 4)
        out = cv::Mat(height, width, CV_8UC4, xcb_get_image_data(r)).clone();
    free(r);
    xcb_disconnect(c);
    return out;
}

// Whether a compositing manager runs on the first screen (it owns
// _NET_WM_CM_S0).
bool compositor_running() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const char* name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    bool owned = false;
    if (a) {
        xcb_get_selection_owner_reply_t* o =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr);
        owned = o && o->owner != XCB_WINDOW_NONE;
        free(o);
    }
    free(a);
    xcb_disconnect(c);
    return owned;
}

// A desktop of one colour (0xRRGGBB, the screen's 24-bit true colour), so
// that black on screen can only come from a window.
void paint_root(uint32_t rgb) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_change_window_attributes(c, s->root, XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(c, 0, s->root, 0, 0, 0, 0);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // done once answered
    xcb_disconnect(c);
}

// A compositing manager of the test's own, running while the object lives.
class Compositor {
public:
    explicit Compositor(const fs::path& folder)
        : prog_({"/usr/bin/xcompmgr"}, folder, folder / "xcompmgr_out.txt") {}
    // Until it owns the selection (bounded: a hang would be an error).
    bool wait_running() { return wait_until([] { return compositor_running(); }, 60.0); }
    bool stop() {
        prog_.stop(SIGTERM);
        return wait_until([] { return !compositor_running(); }, 60.0);
    }
    std::string output() const { return prog_.output(); }

private:
    x11_session::Program prog_;
};

cv::Vec3b rgb(int r, int g, int b) { return {static_cast<uchar>(b), static_cast<uchar>(g), static_cast<uchar>(r)}; }

std::string describe(const cv::Vec3b& bgr) { return cv::format("(%d, %d, %d)", bgr[2], bgr[1], bgr[0]); }

}  // namespace

// The drop shadow: in the normal state the transparent margin around the
// content frame darkens whatever lies behind the window, most next to the
// frame; maximised, the frame reaches the window's edges and no margin or
// shadow is left.
TEST_F(MainWindowUnderWmTest, ShadowInTheMarginInTheNormalStateOnly) {
    Compositor compositor(dir_.path());
    ASSERT_TRUE(compositor.wait_running()) << compositor.output();
    const WindowId w = open_main_window();
    ASSERT_NE(w, platform::kNoWindow) << output();
    const platform::Rect normal = settled_place(w);
    ASSERT_EQ(normal.width(), 800);
    // The window paints late on a loaded machine: wait for the frame.
    ASSERT_TRUE(wait_until(
        [&] {
            const cv::Mat f = window_pixels(w, 10, 450, 1, 1);
            return !f.empty() && f.at<cv::Vec4b>(0, 0)[3] == 255;
        },
        30.0))
        << "the window's pixels could not be read with their alpha, or its frame is not opaque";
    // Eleven pixels from the window's edge (0) to the frame (10): across the
    // left margin at mid height, the top margin at mid width, and the
    // diagonal of the top-left corner. Alpha rises towards the frame, and
    // the shadow is black, so it can only darken what lies behind.
    const cv::Mat corner = window_pixels(w, 0, 0, 11, 11);
    ASSERT_FALSE(corner.empty());
    cv::Mat diagonal(1, 11, CV_8UC4);
    for (int i = 0; i < 11; ++i) diagonal.at<cv::Vec4b>(0, i) = corner.at<cv::Vec4b>(i, i);
    struct Strip {
        const char* where;
        cv::Mat px;
        int min_alpha;
    };
    for (const Strip& s : {Strip{"left", window_pixels(w, 0, 450, 11, 1), 40},
                           Strip{"top", window_pixels(w, 400, 0, 1, 11).reshape(4, 1), 40},
                           Strip{"corner", diagonal, 10}}) {
        ASSERT_EQ(s.px.cols, 11) << s.where;
        const cv::Vec4b inner = s.px.at<cv::Vec4b>(0, 9), outer = s.px.at<cv::Vec4b>(0, 1);
        EXPECT_GE(inner[3], s.min_alpha) << s.where;
        EXPECT_LT(inner[3], 255) << s.where;
        EXPECT_GT(inner[3], outer[3]) << s.where;
        for (int ch = 0; ch < 3; ++ch) EXPECT_LE(inner[ch], 10) << s.where << " channel " << ch;
        EXPECT_EQ(s.px.at<cv::Vec4b>(0, 10)[3], 255) << s.where << ": the frame";
    }

    ASSERT_TRUE(double_click_until_width_changes(w, {normal.left + 300, normal.top + 30}, normal.width()));
    const platform::Rect maximised = maximised_rect(w);
    ASSERT_EQ(maximised.width(), 1920);
    const int W = maximised.width(), H = maximised.height();
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& [x, y] : {std::pair{0, H / 2}, std::pair{W / 2, 0}, std::pair{W - 1, H / 2},
                                       std::pair{W / 2, H - 1}, std::pair{0, 0}, std::pair{W - 1, H - 1}}) {
                const cv::Mat px = window_pixels(w, x, y, 1, 1);
                if (px.empty() || px.at<cv::Vec4b>(0, 0)[3] != 255) return false;
            }
            return true;
        },
        30.0))
        << "a maximised window is not opaque to its edges";
}

// On a desktop without a compositing manager the X server shows a window's
// see-through pixels black: there the main window's margin is painted flat
// in the theme's colour, and the framed dialogs get square corners in their
// panel's colour. A compositing manager that starts while the program runs
// brings the shadow back; one that stops takes it away again. Read on the screen, over a blue desktop.
TEST_F(MainWindowUnderWmTest, WithoutACompositorNoBlackFrameOrCornersAndTheShadowFollowsOne) {
    ASSERT_FALSE(compositor_running());
    paint_root(0x3a6ea5);
    const cv::Vec3b flat_margin = rgb(33, 37, 43), dialog_panel = rgb(40, 40, 40);
    const cv::Vec3b black(0, 0, 0);
    // The screen's pixel at `p`, read until `want` shows (a loaded machine
    // paints late); the last read.
    const auto settles_to = [&](platform::Point p, const cv::Vec3b& want) {
        cv::Vec3b last = black;
        wait_until(
            [&] {
                const cv::Mat px = platform().grabber->grab({p.x, p.y, p.x + 1, p.y + 1});
                if (px.empty()) return false;
                last = px.at<cv::Vec3b>(0, 0);
                return last == want;
            },
            60.0);
        return last;
    };

    const WindowId w = open_main_window();
    ASSERT_NE(w, platform::kNoWindow) << output();
    const platform::Rect r = settled_place(w);
    ASSERT_EQ(r.width(), 800) << describe_rect(r);
    ASSERT_EQ(settles_to({r.left, r.top}, flat_margin), flat_margin);
    // The whole outer ring, 10 px wide: flat, nothing black.
    const cv::Mat win = platform().grabber->grab(r);
    ASSERT_EQ(win.cols, r.width());
    int black_px = 0, flat_px = 0, ring_px = 0;
    for (int y = 0; y < win.rows; ++y)
        for (int x = 0; x < win.cols; ++x) {
            if (x >= 10 && x < win.cols - 10 && y >= 10 && y < win.rows - 10) continue;
            ++ring_px;
            black_px += win.at<cv::Vec3b>(y, x) == black;
            flat_px += win.at<cv::Vec3b>(y, x) == flat_margin;
        }
    EXPECT_EQ(black_px, 0);
    EXPECT_EQ(flat_px, ring_px);

    // The feedback dialog: page "about" (the first of the five menu buttons
    // at the window's bottom), then its feedback button.
    ASSERT_TRUE(platform().windows->bring_to_front(w));
    platform().input->click({r.left + 40, r.top + r.height() - 214}, platform::MouseButton::Left);
    platform().input->click({r.left + 165, r.top + 468}, platform::MouseButton::Left);
    ASSERT_TRUE(wait_until([&] { return windows_titled("意見回饋").size() == 1; }, 60.0)) << output();
    const WindowId dialog = windows_titled("意見回饋").at(0);
    const platform::Rect d = settled_place(dialog);
    for (const platform::Point corner : {platform::Point{d.left, d.top}, platform::Point{d.right - 1, d.top},
                                         platform::Point{d.left, d.bottom - 1}, platform::Point{d.right - 1, d.bottom - 1}})
        EXPECT_EQ(settles_to(corner, dialog_panel), dialog_panel) << "dialog corner " << corner.x << "," << corner.y;

    // A compositing manager starts: the margin and the corners are
    // see-through again, and the margin darkens what lies behind it, most
    // next to the frame.
    Compositor compositor(dir_.path());
    ASSERT_TRUE(compositor.wait_running()) << compositor.output();
    const auto margin_alpha = [&] {
        const cv::Mat px = window_pixels(w, 1, 450, 1, 1);
        return px.empty() ? -1 : px.at<cv::Vec4b>(0, 0)[3];
    };
    ASSERT_TRUE(wait_until([&] { return margin_alpha() >= 0 && margin_alpha() < 255; }, 60.0))
        << "no shadow in the margin once a compositing manager runs; alpha " << margin_alpha();
    // Each window looks for itself, at its own moment.
    const auto corner_alpha = [&] {
        const cv::Mat px = window_pixels(dialog, 0, 0, 1, 1);
        return px.empty() ? -1 : px.at<cv::Vec4b>(0, 0)[3];
    };
    EXPECT_TRUE(wait_until([&] { return corner_alpha() == 0; }, 60.0))
        << "the dialog's round corner is not see-through; alpha " << corner_alpha();
    const int mid = r.top + 450;
    ASSERT_TRUE(wait_until(
        [&] {
            const cv::Mat row = platform().grabber->grab({r.left - 5, mid, r.left + 11, mid + 1});
            if (row.cols != 16) return false;
            const cv::Vec3b behind = row.at<cv::Vec3b>(0, 0), outer = row.at<cv::Vec3b>(0, 6),
                            inner = row.at<cv::Vec3b>(0, 14);
            bool ok = inner != black && inner != flat_margin;
            for (int ch = 0; ch < 3; ++ch) ok = ok && inner[ch] < outer[ch] && outer[ch] <= behind[ch];
            return ok;
        },
        60.0))
        << "the screen shows no shadow over the desktop: "
        << describe(platform().grabber->grab({r.left + 9, mid, r.left + 10, mid + 1}).at<cv::Vec3b>(0, 0));

    // It stops: flat again.
    ASSERT_TRUE(compositor.stop());
    EXPECT_TRUE(wait_until([&] { return margin_alpha() == 255; }, 60.0)) << "alpha " << margin_alpha();
    EXPECT_EQ(settles_to({r.left, r.top}, flat_margin), flat_margin);
}

// A window the user has dragged by its title and then maximised comes back
// where it was dragged to, at its own size (and the pixel of every
// restore), not at the maximised window's corner. The drag and the clicks
// on the title bar's maximise button are real pointer events.
TEST_F(MainWindowUnderWmTest, RestoreAfterAMoveComesBackWhereTheWindowWas) {
    const WindowId w = open_main_window();
    ASSERT_NE(w, platform::kNoWindow) << output();
    const platform::Rect start = settled_place(w);
    ASSERT_EQ(start.width(), 800) << describe_rect(start);

    // The title, 300 px in and 30 px down, dragged so that the window's
    // corner lands on (310, 50).
    const platform::Point grab{start.left + 300, start.top + 30};
    const platform::Point drop{grab.x + 310 - start.left, grab.y + 50 - start.top};
    ASSERT_TRUE(platform().windows->bring_to_front(w));
    platform().input->drag(grab, drop, 0.5, platform::MouseButton::Left);
    // A loaded machine may hand the pointer's events on late: the place is
    // waited for, not read after a fixed time.
    const auto reaches = [&](const platform::Rect& want) {
        return wait_until(
            [&] {
                const platform::Rect r = platform().windows->client_rect(w);
                return r.left == want.left && r.top == want.top && r.right == want.right && r.bottom == want.bottom;
            },
            30.0);
    };
    ASSERT_TRUE(reaches({310, 50, 310 + start.width(), 50 + start.height()}))
        << describe_rect(platform().windows->client_rect(w));
    const platform::Rect normal = settled_place(w);

    // The middle of the title bar's three buttons: 28 px wide, 5 px apart,
    // 10 px in from the panel's right edge (inside the 10 px margin of the
    // normal state, which the maximised window drops).
    const auto click_maximise_button = [&](const platform::Rect& r, int margin) {
        platform().input->click({r.right - margin - 10 - 28 - 5 - 14, r.top + margin + 25},
                                platform::MouseButton::Left);
    };
    click_maximise_button(normal, 10);
    ASSERT_TRUE(wait_until([&] { return platform().windows->client_rect(w).width() == 1920; }, 30.0))
        << describe_rect(platform().windows->client_rect(w));
    click_maximise_button(settled_place(w), 0);
    EXPECT_TRUE(reaches({310, 50, 310 + normal.width() + 1, 50 + normal.height() + 1}))
        << "the window is at " << describe_rect(platform().windows->client_rect(w));
}
