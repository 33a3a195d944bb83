// A small X11 window for the display-backend tests.
//
//   test_window <title> <x> <y> <width> <height> <log-file> [options]
//
// Paints four known quadrants (top-left red, top-right green, bottom-left
// blue, bottom-right white) and writes one line per event to the log file.
// Options, comma-separated: "fill=RRGGBB" paints one colour instead;
// "motion" logs pointer motion as well ("MotionNotify <x> <y> <send_event>").
//   READY <window id>
//   KeyPress <keysym name> <send_event 0|1>
//   KeyRelease <keysym name> <send_event 0|1>
//   ButtonPress <button> <client x> <client y>
//   ButtonRelease <button> <client x> <client y>
// Runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

unsigned long rgb(Display* dpy, int r, int g, int b) {
    XColor c{};
    c.red = static_cast<unsigned short>(r * 257);
    c.green = static_cast<unsigned short>(g * 257);
    c.blue = static_cast<unsigned short>(b * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c);
    return c.pixel;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: %s title x y width height log [options]\n", argv[0]);
        return 2;
    }
    const std::string options = argc == 8 ? argv[7] : "";
    const bool log_motion = options.find("motion") != std::string::npos;
    const auto fill_at = options.find("fill=");
    const long fill = fill_at == std::string::npos ? -1 : std::strtol(options.c_str() + fill_at + 5, nullptr, 16);
    const std::string title = argv[1];
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const int w = std::atoi(argv[4]), h = std::atoi(argv[5]);
    FILE* log = std::fopen(argv[6], "w");
    if (!log) return 3;

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 4;
    const int scr = DefaultScreen(dpy);
    XSetWindowAttributes attrs{};
    attrs.background_pixel = BlackPixel(dpy, scr);
    attrs.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                       (log_motion ? PointerMotionMask : 0);
    Window win = XCreateWindow(dpy, RootWindow(dpy, scr), x, y, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWEventMask, &attrs);

    XStoreName(dpy, win, title.c_str());
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XClassHint hint{};
    char res_name[] = "dm_test_window";
    char res_class[] = "DmTestWindow";
    hint.res_name = res_name;
    hint.res_class = res_class;
    XSetClassHint(dpy, win, &hint);
    XSizeHints size{};
    size.flags = PPosition | USPosition;
    size.x = x;
    size.y = y;
    XSetWMNormalHints(dpy, win, &size);

    GC gc = XCreateGC(dpy, win, 0, nullptr);
    const unsigned long colours[4] = {rgb(dpy, 255, 0, 0), rgb(dpy, 0, 255, 0), rgb(dpy, 0, 0, 255),
                                      rgb(dpy, 255, 255, 255)};
    XMapWindow(dpy, win);

    bool ready = false;
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        switch (ev.type) {
            case Expose: {
                const int hw = w / 2, hh = h / 2;
                const int xs[4] = {0, hw, 0, hw}, ys[4] = {0, 0, hh, hh};
                const int ws[4] = {hw, w - hw, hw, w - hw}, hs[4] = {hh, hh, h - hh, h - hh};
                const unsigned long solid =
                    fill < 0 ? 0 : rgb(dpy, static_cast<int>((fill >> 16) & 0xFF), static_cast<int>((fill >> 8) & 0xFF), static_cast<int>(fill & 0xFF));
                for (int i = 0; i < 4; ++i) {
                    XSetForeground(dpy, gc, fill < 0 ? colours[i] : solid);
                    XFillRectangle(dpy, win, gc, xs[i], ys[i], static_cast<unsigned>(ws[i]),
                                   static_cast<unsigned>(hs[i]));
                }
                XSync(dpy, False);
                if (!ready && ev.xexpose.count == 0) {
                    ready = true;
                    std::fprintf(log, "READY %lu\n", win);
                    std::fflush(log);
                }
                break;
            }
            case KeyPress:
            case KeyRelease: {
                const KeySym sym = XLookupKeysym(&ev.xkey, 0);
                const char* name = XKeysymToString(sym);
                std::fprintf(log, "%s %s %d\n", ev.type == KeyPress ? "KeyPress" : "KeyRelease",
                             name ? name : "?", ev.xkey.send_event ? 1 : 0);
                std::fflush(log);
                break;
            }
            case ButtonPress:
            case ButtonRelease:
                std::fprintf(log, "%s %u %d %d\n", ev.type == ButtonPress ? "ButtonPress" : "ButtonRelease",
                             ev.xbutton.button, ev.xbutton.x, ev.xbutton.y);
                std::fflush(log);
                break;
            case MotionNotify:
                std::fprintf(log, "MotionNotify %d %d %d\n", ev.xmotion.x, ev.xmotion.y, ev.xmotion.send_event ? 1 : 0);
                std::fflush(log);
                break;
            default:
                break;
        }
    }
}
