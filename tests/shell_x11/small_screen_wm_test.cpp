// The real program on a small screen (the test's X server at 1280 x 720,
// under a window manager): the main window and its dialogs open inside the
// screen, shrunk to fit, and a restore never grows the window past it. What
// is checked is the geometry the X server holds for the windows.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop_user.h"
#include "platform/platform.h"
#include "x11_session.h"

using platform::Rect;
using platform::WindowId;
using x11_session::wait_until;

namespace {

const std::string kMainTitle = "Duskmere AUTO - Tarnvellisk - 1";

// The size of the X server's first screen.
Rect screen_rect() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    Rect r;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        r = {0, 0, s->width_in_pixels, s->height_in_pixels};
    }
    xcb_disconnect(c);
    return r;
}

bool inside(const Rect& r, const Rect& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

class SmallScreenTest : public ::testing::Test, protected desktop_user::DesktopUser {
protected:
    // Starts the program and answers its account prompt; the main window
    // once the window manager lists it.
    WindowId open_main_window() {
        prog_.emplace(std::vector<std::string>{DUSKMERE_BIN}, dir_.path(), dir_.path() / "out_1.txt",
                      std::vector<std::string>{"QT_QPA_PLATFORM=xcb"});
        if (!wait_until([&] { return windows_titled("Account").size() == 1; }, 60.0)) return platform::kNoWindow;
        std::vector<int> keys = keys_for("tester01");
        keys.push_back(desktop_user::kVkReturn);
        if (!type_into(windows_titled("Account").at(0), keys)) return platform::kNoWindow;
        if (!wait_until([&] { return windows_titled(kMainTitle).size() == 1; }, 60.0)) return platform::kNoWindow;
        return windows_titled(kMainTitle).at(0);
    }
    std::string output() const { return prog_ ? prog_->output() : std::string(); }

    // Clicks a point of the window's client area.
    void click(WindowId w, platform::Point client) {
        const Rect r = platform().windows->client_rect(w);
        platform().input->click({r.left + client.x, r.top + client.y}, platform::MouseButton::Left);
    }

    x11_session::WorkFolder dir_{"dm_small_screen_"};
    std::optional<x11_session::Program> prog_;
};

}  // namespace

// At 1280 x 720 the window opens inside the screen at the height the screen
// has (not 900 px with its bottom menu buttons, status bar and size grip
// below the screen's edge), comes back inside it after a maximise and a
// restore, and the feedback dialog (600 x 560, centred on the window) opens
// inside it too.
TEST_F(SmallScreenTest, MainWindowAndFeedbackDialogOpenInsideTheScreen) {
    const Rect screen = screen_rect();
    ASSERT_EQ(screen.width(), 1280);
    ASSERT_EQ(screen.height(), 720);

    const WindowId w = open_main_window();
    ASSERT_NE(w, platform::kNoWindow) << output();
    const Rect opened = settled_place(w);
    EXPECT_TRUE(inside(opened, screen)) << describe_rect(opened);
    EXPECT_EQ(opened.width(), 800) << describe_rect(opened);
    EXPECT_EQ(opened.height(), 720) << describe_rect(opened);

    // The maximise button (the middle of the title bar's three), twice.
    ASSERT_TRUE(platform().windows->bring_to_front(w));
    click(w, {opened.width() - 67, 35});
    ASSERT_TRUE(wait_until([&] { return platform().windows->client_rect(w).width() == 1280; }, 30.0))
        << describe_rect(platform().windows->client_rect(w));
    const Rect maximised = settled_place(w);
    click(w, {maximised.width() - 57, 25});
    ASSERT_TRUE(wait_until([&] { return platform().windows->client_rect(w).width() != 1280; }, 30.0));
    const Rect restored = settled_place(w);
    EXPECT_TRUE(inside(restored, screen)) << describe_rect(restored);
    EXPECT_EQ(restored.width(), 801) << describe_rect(restored);
    EXPECT_EQ(restored.height(), 720) << describe_rect(restored);

    // Page "about" (the first of the five menu buttons at the window's
    // bottom), then at once its feedback button: each click lands where it
    // was made even while the window manager still holds the one before.
    click(w, {40, restored.height() - 214});
    click(w, {165, 468});
    ASSERT_TRUE(wait_until([&] { return windows_titled("意見回饋").size() == 1; }, 60.0)) << output();
    const WindowId dialog = windows_titled("意見回饋").at(0);
    const Rect placed = settled_place(dialog);
    EXPECT_TRUE(inside(placed, screen)) << describe_rect(placed);
    EXPECT_EQ(placed.width(), 600) << describe_rect(placed);
    EXPECT_EQ(placed.height(), 560) << describe_rect(placed);
}
