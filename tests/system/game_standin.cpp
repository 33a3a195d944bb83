// The game stand-in: a 1280 x 720 X11 window titled and classed like the
// game's, showing the scenes of the fake game (tests/e2e/fake_game) and
// reacting to the keys and clicks the program sends, in real time.
//
// Every object of a scene is drawn as a square of its class colour inside a
// cell of the fixed grid the generated grid detector knows
// (tools/gen_models.py grid), so the real detection model finds exactly the
// scene's objects. The HP bar and the quick-slot counts are painted where
// the program's static table reads them.
//
// Usage: see kUsage (dm_game_standin --help). The script file holds "name value" lines (see standin_script.h). Every input is
// logged as "<seconds> key <vk>", "<seconds> keyup <vk>",
// "<seconds> click <x> <y>" (client pixels) and every change of the game as
// "<seconds> game <what>", seconds since the stand-in started.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "common/regular_file.h"
#include "fake_game.h"
#include "game_ctrl/onnx_metadata.h"
#include "grid_scene.h"
#include "standin_script.h"

namespace {

const char* const kUsage =
    "Usage: dm_game_standin --static-cfg FILE --model FILE --log FILE\n"
    "                       [--script FILE] [--title TEXT] [--x N --y N]\n"
    "A 1280 x 720 window that plays the game's scenes for the program on this\n"
    "display ($DISPLAY); Ctrl+C or SIGTERM closes it.\n"
    "  --static-cfg FILE  the program's static table (data/static_cfg.json):\n"
    "                     where the HP bar and the quick-slot counts go\n"
    "  --model FILE       the grid detector (tests/system/fixtures/grid_det.onnx);\n"
    "                     its class names set the colours of the objects\n"
    "  --log FILE         every key, click and change of the game, with its time\n"
    "  --script FILE      the pace, lines \"name value\": walk_seconds 3,\n"
    "                     shop_walk_seconds 2, pilot_seconds 1, hp_drop_after -1\n"
    "                     (seconds at the point with combat on before HP falls;\n"
    "                     -1: never), hp_drop_repeat 0 (1: HP falls again after\n"
    "                     each arrival at the point), hp_drop_to 50,\n"
    "                     start_place bf_spawn|base\n"
    "  --title TEXT       the window title (default \"Duskmere (1)\")\n"
    "  --x N --y N        the window's place on the screen (default 0 0)\n";

// The static table is some KB; a file far larger is not one.
constexpr std::uintmax_t kMaxTableBytes = 16 * 1024 * 1024;

volatile sig_atomic_t g_quit = 0;
void on_signal(int) { g_quit = 1; }

// Windows virtual-key code of an X key event (the codes the program sends).
int vk_of(KeySym ks) {
    if (ks >= XK_a && ks <= XK_z) return static_cast<int>('A' + (ks - XK_a));
    if (ks >= XK_A && ks <= XK_Z) return static_cast<int>('A' + (ks - XK_A));
    if (ks >= XK_0 && ks <= XK_9) return static_cast<int>('0' + (ks - XK_0));
    if (ks >= XK_F1 && ks <= XK_F12) return static_cast<int>(0x70 + (ks - XK_F1));
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<int>(0x60 + (ks - XK_KP_0));
    switch (ks) {
        case XK_Escape: return 0x1B;
        case XK_Return: return 0x0D;
        case XK_space: return 0x20;
        case XK_Tab: return 0x09;
        case XK_equal: return 0xBB;
        case XK_BackSpace: return 0x08;
        case XK_Shift_L: return 0x10;
        case XK_Control_L: return 0x11;
        case XK_Alt_L: return 0x12;
        default: return static_cast<int>(ks & 0xFFFF) | 0x10000;  // unknown: logged as is
    }
}

class Log {
public:
    // The open never waits: a FIFO with no reader is refused (ENXIO) rather
    // than holding the stand-in up; one with a reader, a terminal or
    // /dev/null is written as a file is.
    explicit Log(const std::string& path) {
        int fd;
        do {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            err_ = errno == ENXIO ? "a FIFO nobody reads" : std::strerror(errno);
            return;
        }
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
        f_ = ::fdopen(fd, "w");
        if (!f_) {
            err_ = std::strerror(errno);
            ::close(fd);
        }
    }
    ~Log() {
        if (f_) std::fclose(f_);
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    bool open() const { return f_ != nullptr; }
    const std::string& error() const { return err_; }
    void line(double t, const std::string& text) {
        if (!f_) return;
        std::fprintf(f_, "%.3f %s\n", t, text.c_str());
        std::fflush(f_);
    }

private:
    std::FILE* f_ = nullptr;
    std::string err_;
};

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args{{"--title", "Duskmere (1)"}, {"--x", "0"}, {"--y", "0"}};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!args.count(a) && a != "--static-cfg" && a != "--model" && a != "--log" && a != "--script") {
            std::fprintf(stderr, "dm_game_standin: unknown option %s (--help shows the usage)\n", a.c_str());
            return 2;
        }
        if (i + 1 == argc) {
            std::fprintf(stderr, "dm_game_standin: %s needs a value\n", a.c_str());
            return 2;
        }
        args[a] = argv[++i];
    }
    for (const char* need : {"--static-cfg", "--model", "--log"}) {
        if (!args.count(need)) {
            std::fprintf(stderr, "dm_game_standin: %s is required (--help shows the usage)\n", need);
            return 2;
        }
    }
    // X places windows at 16-bit coordinates.
    int place[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const char* num = k == 0 ? "--x" : "--y";
        char* end = nullptr;
        const std::string& v = args[num];
        errno = 0;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || errno == ERANGE || n < -32768 || n > 32767) {
            std::fprintf(stderr, "dm_game_standin: %s wants a whole number from -32768 to 32767, not %s\n", num,
                         v.c_str());
            return 2;
        }
        place[k] = static_cast<int>(n);
    }
    // Bad input ends here, before any window shows, with one line naming
    // the file (or the script's line) and status 2.
    auto bad_input = [](const std::string& what) {
        std::fprintf(stderr, "dm_game_standin: %s\n", what.c_str());
        return 2;
    };
    e2e::GameLayout layout;
    {
        const std::string& path = args["--static-cfg"];
        std::string text;
        try {
            text = regular_file::read(path, kMaxTableBytes);
        } catch (const regular_file::Refused& e) {
            return bad_input(std::string("cannot read the static table: ") + e.what());
        }
        layout.static_cfg = nlohmann::ordered_json::parse(text, nullptr, false);
        if (!layout.static_cfg.is_object()) return bad_input("the static table " + path + " is not a JSON object");
    }
    layout.vk_map = 'M';
    layout.vk_auto = 'Q';
    layout.vk_tp = '1';
    layout.vk_base = '2';
    standin::Script script;
    std::vector<std::string> names;
    try {
        if (args.count("--script")) script = standin::Script::load(args["--script"]);
    } catch (const std::exception& e) {
        return bad_input(e.what());
    }
    try {
        names = onnx_meta::read_class_names(args["--model"]);
    } catch (const std::exception& e) {
        return bad_input("the model " + args["--model"] + " is not usable: " + e.what());
    }
    e2e::FakeGame game(layout);
    game.walk_seconds = script.walk_seconds;
    game.shop_walk_seconds = script.shop_walk_seconds;
    game.pilot_seconds = script.pilot_seconds;
    if (script.start_place == "base") game.place = e2e::Place::Base;
    game.script = standin::HpDrop(script);
    // A first frame, so that a static table without the HP bar or the slots
    // is reported here rather than in the middle of the run.
    try {
        game.render();
    } catch (const std::exception& e) {
        return bad_input("the static table " + args["--static-cfg"] + " lacks what the game draws: " + e.what());
    }
    Log log(args["--log"]);
    if (!log.open()) return bad_input("cannot write the log " + args["--log"] + ": " + log.error());
    ::signal(SIGTERM, on_signal);
    ::signal(SIGINT, on_signal);

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "dm_game_standin: no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    const Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), place[0], place[1], grid::kWidth, grid::kHeight, 0, 0, 0);
    XSizeHints hints{};
    hints.flags = PPosition | PSize | PMinSize | PMaxSize;
    hints.x = place[0];
    hints.y = place[1];
    hints.width = hints.min_width = hints.max_width = grid::kWidth;
    hints.height = hints.min_height = hints.max_height = grid::kHeight;
    XSetWMNormalHints(dpy, win, &hints);
    XStoreName(dpy, win, args["--title"].c_str());
    XClassHint cls{};
    std::string res_name = "duskmere", res_class = "UnrealWindow";
    cls.res_name = res_name.data();
    cls.res_class = res_class.data();
    XSetClassHint(dpy, win, &cls);
    XSelectInput(dpy, win, ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask);
    XMapRaised(dpy, win);
    XFlush(dpy);
    GC gc = XCreateGC(dpy, win, 0, nullptr);

    const auto t0 = std::chrono::steady_clock::now();
    auto now = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    log.line(0.0, "ready");
    std::size_t journal_seen = 0;

    cv::Mat bgra(grid::kHeight, grid::kWidth, CV_8UC4);
    XImage* image = XCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), ZPixmap, 0,
                                 reinterpret_cast<char*>(bgra.data), grid::kWidth, grid::kHeight, 32, 0);
    std::string last_place;
    while (!g_quit) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            const double t = now();
            if (ev.type == KeyPress || ev.type == KeyRelease) {
                const int vk = vk_of(XLookupKeysym(&ev.xkey, 0));
                log.line(t, std::string(ev.type == KeyPress ? "key " : "keyup ") + std::to_string(vk));
                if (ev.type == KeyPress) game.key(vk, t);
            } else if (ev.type == ButtonPress && ev.xbutton.button == Button1) {
                log.line(t, "click " + std::to_string(ev.xbutton.x) + " " + std::to_string(ev.xbutton.y));
                game.click(ev.xbutton.x, ev.xbutton.y, t);
            }
        }
        const double t = now();
        game.advance(t);
        const auto journal = game.journal();
        for (; journal_seen < journal.size(); ++journal_seen) log.line(t, "game " + journal[journal_seen]);
        const std::string place = e2e::to_string(game.place);
        if (place != last_place) {
            log.line(t, "place " + place);
            last_place = place;
        }
        cv::Mat frame = game.render();
        grid::draw_caption(frame, place + (game.map_open ? " - map" : "") + "  HP " + std::to_string(game.hp) + "%");
        grid::draw_scene(frame, game.last_scene(), names);
        cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
        XPutImage(dpy, win, gc, image, 0, 0, 0, 0, grid::kWidth, grid::kHeight);
        XFlush(dpy);
        pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
        ::poll(&pfd, 1, 30);
    }
    image->data = nullptr;  // the pixels belong to the cv::Mat
    XDestroyImage(image);
    XFreeGC(dpy, gc);
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
    log.line(now(), "closed");
    return 0;
}
