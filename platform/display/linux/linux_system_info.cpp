#include "platform/linux_system_info.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace platform {

LinuxSystemInfo::LinuxSystemInfo(std::string display, ShellOpener opener, CpuSampler sampler)
    : display_(std::move(display)), opener_(std::move(opener)), sampler_(std::move(sampler)) {}

bool LinuxSystemInfo::is_admin() {
    Display* dpy = XOpenDisplay(display_.empty() ? nullptr : display_.c_str());
    if (!dpy) return false;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    const bool ok = XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor) &&
                    (major > 2 || (major == 2 && minor >= 2));
    XCloseDisplay(dpy);
    return ok;
}

double LinuxSystemInfo::cpu_percent_over(double seconds) { return sampler_.percent_over(seconds); }

bool LinuxSystemInfo::open_with_shell(const std::string& path_or_url) {
    if (!opener_) return false;
    return opener_(path_or_url);
}

}  // namespace platform
