#pragma once

#include <memory>

#include "platform/input_device.h"
#include "platform/screen_grabber.h"
#include "platform/system_info.h"
#include "platform/types.h"
#include "platform/window_system.h"

namespace platform {

struct Platform {
    std::shared_ptr<WindowSystem> windows;
    std::shared_ptr<InputDevice> input;
    std::shared_ptr<ScreenGrabber> grabber;
    std::shared_ptr<SystemInfo> system;
};

// The real backend on an X11 display (nullptr: $DISPLAY). Each interface gets a
// connection of its own. Throws PlatformError when the display cannot be opened.
// `opener` serves SystemInfo::open_with_shell (see platform/qt_shell.h); without
// one, open_with_shell answers false.
Platform make_x11_platform(const char* display = nullptr, ShellOpener opener = {});

// True when the X display (nullptr: $DISPLAY) can be opened now. An empty or
// unset DISPLAY counts as no display.
bool x11_display_opens(const char* display = nullptr);

// Makes Xlib safe for use from several threads. Call it first in main(),
// before any other X11 or GUI call; harmless when called again.
void init_x11_threads();

// The scriptable virtual desktop for tests: `platform` has all four interfaces
// served by `desktop`; include "platform/fake_desktop.h" to script it.
class FakeDesktop;
struct FakePlatform {
    Platform platform;
    std::shared_ptr<FakeDesktop> desktop;
};
FakePlatform make_fake_platform();

}  // namespace platform
