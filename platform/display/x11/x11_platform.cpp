#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "platform/linux_system_info.h"
#include "platform/platform.h"
#include "x11_input_device.h"
#include "x11_screen_grabber.h"
#include "x11_window_system.h"

namespace platform {

bool x11_display_opens(const char* display) {
    std::string name = display ? display : "";
    if (name.empty()) {
        const char* env = std::getenv("DISPLAY");
        if (!env || !*env) return false;
        name = env;
    }
    Display* dpy = XOpenDisplay(name.c_str());
    if (!dpy) return false;
    XCloseDisplay(dpy);
    return true;
}

void init_x11_threads() {
    static const Status once = XInitThreads();
    (void)once;
}

Platform make_x11_platform(const char* display, ShellOpener opener) {
    std::string name = display ? display : "";
    if (name.empty()) {
        const char* env = std::getenv("DISPLAY");
        if (!env || !*env) throw PlatformError("no X display: DISPLAY is not set and no display name was given");
        name = env;
    }
    Platform p;
    p.windows = std::make_shared<x11::X11WindowSystem>(std::make_unique<x11::Connection>(name));
    p.input = std::make_shared<x11::X11InputDevice>(std::make_unique<x11::Connection>(name));
    p.grabber = std::make_shared<x11::X11ScreenGrabber>(std::make_unique<x11::Connection>(name));
    p.system = std::make_shared<LinuxSystemInfo>(name, std::move(opener));
    return p;
}

}  // namespace platform
