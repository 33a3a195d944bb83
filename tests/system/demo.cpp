// The demo: the real program farming in the game stand-in's window on the
// user's display, set up and started the way a user would.
//
// Usage: dm_demo --folder DIR [--seconds N] [--background]
//
// DIR becomes the demo's working folder (made if missing; a folder that
// holds anything but an earlier demo is refused): links to the source
// tree's data folder, the grid detector as the detection model and settings
// with the scroll slots, the level, one farming point and the account name.
// The stand-in's window goes to the screen's top-right corner, then the
// program starts and its main window goes to the bottom-left corner, beside
// the stand-in or, on a screen too narrow for both, partly under it: the
// stand-in stays uncovered (the program reads the screen where it is), and
// the main window's preview and status line stay in sight (on 1920 x 1080,
// but for a sliver of the preview's right edge). The account prompt is
// answered, the game window chosen and Start pressed. With --seconds N the
// run is stopped after N seconds and the main window closed; without it
// the demo ends when the user closes the main window (Ctrl+C stops and
// closes it too). --background runs in background mode, with a second
// stand-in window covering the game.
//
// The last line sums up what the stand-in saw:
//   demo: <n> teleports, <n> arrivals, <n> combat on, <n> restocks in <s> s
// Exit status: 0 when the program ended in order, 1 when a step failed, 2
// on a wrong command line.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "user_driver.h"

namespace fs = std::filesystem;
using x11_session::Program;
using x11_session::read_text;
using x11_session::wait_until;
using x11_session::write_text;

namespace {

volatile sig_atomic_t g_interrupted = 0;
void on_signal(int) { g_interrupted = 1; }

// Marks a folder this demo made, so that a later run may empty it.
const char* const kMarker = ".duskmere-demo";

// The game's pace: short walks; HP falls 20 s after each arrival at the
// point (with combat on), so the run shows farming, an escape and a shop
// trip, and then the same loop again for as long as the demo runs.
const char* const kGameScript =
    "walk_seconds 3\nshop_walk_seconds 2\npilot_seconds 1\nhp_drop_after 20\nhp_drop_repeat 1\nhp_drop_to 50\n";

// The most escapes within an hour that the settings page allows.
constexpr int kEscapeLimit = 15;

struct Options {
    fs::path folder;
    double seconds = -1;  // < 0: until the user closes the main window
    bool background = false;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--background") {
            o.background = true;
        } else if (a == "--folder" && i + 1 < argc) {
            o.folder = argv[++i];
        } else if (a == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            o.seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(o.seconds > 0) || o.seconds > 86400) {
                std::cerr << "demo: --seconds wants a number of seconds from 1 to 86400\n";
                return std::nullopt;
            }
        } else {
            std::cerr << "usage: dm_demo --folder DIR [--seconds N] [--background]\n";
            return std::nullopt;
        }
    }
    if (o.folder.empty()) {
        std::cerr << "usage: dm_demo --folder DIR [--seconds N] [--background]\n";
        return std::nullopt;
    }
    return o;
}

// Empties `folder` for a new run, or makes it. Only a folder made by this
// demo (it holds the marker) is emptied; an empty folder is taken as is.
std::string prepare_folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(folder, ec)) {
        if (!fs::is_directory(folder, ec)) return folder.string() + " is not a folder";
        if (!fs::is_empty(folder, ec)) {
            if (!fs::exists(folder / kMarker, ec))
                return folder.string() + " holds files of something else; choose another folder (DM_DEMO_DIR)";
            for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path(), ec);
            if (ec) return "cannot empty " + folder.string() + ": " + ec.message();
        }
    }
    fs::create_directories(folder, ec);
    if (ec) return "cannot make " + folder.string() + ": " + ec.message();
    write_text(folder / kMarker, "a working folder of tools/demo; emptied at each run\n");
    return {};
}

// The screen's size, for placing the windows in its corners.
std::pair<int, int> screen_size() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {1280, 720};
    const std::pair<int, int> s{DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    XCloseDisplay(d);
    return s;
}

// What the window manager adds around a window (_NET_FRAME_EXTENTS: left,
// right, top, bottom); none without one, or for a frameless window.
std::array<long, 4> frame_extents(platform::WindowId w) {
    std::array<long, 4> e{0, 0, 0, 0};
    Display* d = XOpenDisplay(nullptr);
    if (!d) return e;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, static_cast<Window>(w), XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && n == 4) {
        const long* v = reinterpret_cast<const long*>(data);  // format 32 comes as longs
        for (int i = 0; i < 4; ++i) e[static_cast<std::size_t>(i)] = v[i];
    }
    if (data) XFree(data);
    XCloseDisplay(d);
    return e;
}

// Moves the window so that its client area's top-left corner lands on `at`,
// as a user drags it there: with a window manager, the request goes through
// it (which may place the frame rather than the client there, so the move
// is corrected by what it did); without one, the window moves at once.
bool move_client_to(x11_session::UserDriver& user, platform::WindowId w, platform::Point at) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    platform::Point ask = at;
    bool placed = false;
    for (int attempt = 0; attempt < 3 && !placed; ++attempt) {
        XMoveWindow(d, static_cast<Window>(w), ask.x, ask.y);
        XSync(d, False);
        placed = wait_until(
            [&] {
                const platform::Rect r = user.platform().windows->client_rect(w);
                return r.left == at.x && r.top == at.y;
            },
            5.0);
        if (!placed) {
            const platform::Rect r = user.platform().windows->client_rect(w);
            ask = {ask.x + at.x - r.left, ask.y + at.y - r.top};
        }
    }
    XCloseDisplay(d);
    return placed;
}

long count(const std::vector<std::string>& events, const std::string& what) {
    return std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(what, 0) == 0; });
}

int fail(const std::string& what, const fs::path& folder) {
    std::cerr << "demo: " << what << "\ndemo: the program's log: " << (folder / "app_log_1.log").string() << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> opt = parse(argc, argv);
    if (!opt) return 2;
    if (!platform::x11_display_opens()) {
        std::cerr << "demo: no X display could be opened (DISPLAY=" << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") << ")\n";
        return 1;
    }
    const fs::path folder = fs::absolute(opt->folder);
    if (auto e = prepare_folder(folder); !e.empty()) {
        std::cerr << "demo: " << e << "\n";
        return 1;
    }
    const fs::path data = folder / "data";
    x11_session::link_data_folder(fs::path(DM_SOURCE_DIR) / "data", data, x11_session::kRunOwnFiles);
    x11_session::write_run_data(DM_SOURCE_DIR, data, DM_SERVER_BIN);
    {
        nlohmann::ordered_json cfg = nlohmann::ordered_json::parse(read_text(data / "cfg.json"));
        // Each fall of HP counts as an attack, and the program stops a run
        // attacked that often within an hour (5 times by default, the 5th
        // loop). The demo allows the most the setting offers, 15: about half
        // an hour of farming before the program stops the run and says why.
        cfg["slider_escape_limit"] = kEscapeLimit;
        if (opt->background) cfg["is_bg_mode"] = true;
        write_text(data / "cfg.json", cfg.dump(2));
    }
    const std::string account = "demo_player";
    write_text(data / "recent_account.txt", account);
    write_text(folder / "game_script.txt", kGameScript);
    write_text(folder / "cover_script.txt", "start_place base\n");
    std::cout << "demo: working folder " << folder.string() << std::endl;

    ::signal(SIGINT, on_signal);
    ::signal(SIGTERM, on_signal);

    x11_session::UserDriver user(MAIN_WINDOW_SHOT_BIN);
    const auto [sw, sh] = screen_size();
    int gx = std::max(0, sw - 1280), gy = 0;
    const fs::path game_log = folder / "game_input.log";
    Program game(x11_session::standin_argv(GAME_STANDIN_BIN, data, game_log, folder / "game_script.txt", gx, gy),
                 folder, folder / "game_out.txt", {}, true);
    const platform::WindowId game_window = user.wait_window(x11_session::kGameTitle, 20.0);
    if (game_window == platform::kNoWindow) return fail("the game stand-in shows no window: " + game.output(), folder);
    {
        // The window manager's frame, title bar and all, inside the corner.
        const std::array<long, 4> e = frame_extents(game_window);
        gx = std::max(0, sw - 1280 - static_cast<int>(e[1]));
        gy = static_cast<int>(e[2]);
        if (!move_client_to(user, game_window, {gx, gy}))
            std::cerr << "demo: the game stand-in could not be moved to the screen's top-right corner\n";
    }

    std::cout << "demo: starting the program; the account prompt is answered with \"" << account << "\""
              << std::endl;
    Program prog({DUSKMERE_BIN}, folder, folder / "program_out.txt",
                 {"QT_QPA_PLATFORM=xcb", "DUSKMERE_HOME=" + folder.string()}, true);
    auto app_log = [&] { return read_text(folder / "app_log_1.log"); };
    platform::WindowId main = platform::kNoWindow;
    if (auto e = user.open_main_window("", app_log, main); !e.empty()) return fail(e, folder);
    {
        const platform::Rect r = user.platform().windows->client_rect(main);
        if (!move_client_to(user, main, {0, std::max(0, sh - r.height())}))
            std::cerr << "demo: the main window could not be moved to the screen's bottom-left corner\n";
    }
    if (auto e = user.choose_game_window(main, game_window); !e.empty()) return fail(e, folder);

    std::unique_ptr<Program> cover;
    platform::WindowId cover_window = platform::kNoWindow;
    if (opt->background) {
        cover = std::make_unique<Program>(x11_session::standin_argv(GAME_STANDIN_BIN, data, folder / "cover_input.log",
                                                                    folder / "cover_script.txt", gx, gy, "Cover"),
                                          folder, folder / "cover_out.txt", std::vector<std::string>{}, true);
        cover_window = user.wait_window("Cover", 20.0);
        if (cover_window == platform::kNoWindow) return fail("the covering window did not show", folder);
        if (!move_client_to(user, cover_window, {gx, gy}))
            std::cerr << "demo: the covering window could not be moved over the game stand-in\n";
    }
    const platform::WindowId front = opt->background ? cover_window : game_window;
    user.focus(front);
    if (auto e = user.click_widget(main, "btn_start"); !e.empty()) return fail(e, folder);
    // Back to the game, as a user does after pressing Start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    user.focus(front);
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    std::cout << "demo: run started" << (opt->background ? " in background mode (the game window is covered)" : "")
              << (opt->seconds > 0 ? "; it stops after " + std::to_string(static_cast<long>(opt->seconds)) + " s"
                                   : "; close the main window to end")
              << std::endl;

    // Follows the game: each change of place is reported once.
    // DM_DEMO_SHOT=<file.png> saves a picture of the screen two seconds
    // after combat first went on (docs/demo.png comes from there).
    std::string shot_file = std::getenv("DM_DEMO_SHOT") ? std::getenv("DM_DEMO_SHOT") : "";
    double shot_at = -1;
    std::size_t seen = 0;
    std::optional<int> status;
    while (!g_interrupted && (opt->seconds <= 0 || elapsed() < opt->seconds)) {
        const auto events = x11_session::log_events(game_log);
        for (; seen < events.size(); ++seen) {
            if (events[seen].rfind("place ", 0) == 0)
                std::cout << "demo: " << static_cast<long>(elapsed()) << " s: the game is at "
                          << events[seen].substr(6) << std::endl;
            if (events[seen] == "game automatic combat on" && shot_at < 0) shot_at = elapsed() + 2;
        }
        if (!shot_file.empty() && shot_at >= 0 && elapsed() >= shot_at) {
            const cv::Mat screen = user.platform().grabber->grab({0, 0, sw, sh});
            if (screen.empty() || !cv::imwrite(shot_file, screen))
                std::cerr << "demo: no picture written to " << shot_file << "\n";
            shot_file.clear();
        }
        if ((status = prog.wait_exit(0.5))) break;  // closed by the user
    }
    const double run_seconds = elapsed();
    // What the stand-in saw, printed however the end goes.
    const auto summary = [&] {
        const auto events = x11_session::log_events(game_log);
        std::cout << "demo: " << count(events, "game bookmark teleport") << " teleports, "
                  << count(events, "game arrived at farming point") << " arrivals, "
                  << count(events, "game automatic combat on") << " combat on, "
                  << count(events, "game bought supplies") << " restocks in " << std::lround(run_seconds) << " s"
                  << std::endl;
    };
    std::string trouble;
    if (!status) {
        // A run the program has stopped by itself (the escape limit, say)
        // leaves a box saying why, which holds the main window: answered
        // first, as a user would.
        for (const platform::WindowId box : user.windows_titled("提示")) {
            if (user.focus(box)) user.type(box, {x11_session::kVkReturn});
        }
        if (!wait_until([&] { return user.windows_titled("提示").empty(); }, 30.0))
            std::cerr << "demo: a box of the program stays open\n";
        if (auto e = user.click_widget(main, "btn_stop"); !e.empty()) {
            trouble = e;
        } else if (!wait_until([&] { return app_log().find("do_stop_task_run_model DONE") != std::string::npos; },
                               30.0)) {
            trouble = "the run did not stop within 30 s of Stop";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            user.click_close(main);
            status = prog.wait_exit(30.0);
            if (!status) trouble = "the program did not end within 30 s of closing its window";
        }
    }
    game.stop(SIGTERM);
    if (cover) cover->stop(SIGTERM);
    if (!trouble.empty()) {
        summary();
        return fail(trouble, folder);
    }
    std::cout << "demo: program ended with status " << *status << "; its log: "
              << (folder / "app_log_1.log").string() << "\n";
    summary();
    return *status == 0 ? 0 : 1;
}
