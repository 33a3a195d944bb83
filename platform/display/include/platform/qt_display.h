#pragma once

namespace platform {

// Sends the requests Qt holds in its display connection's output buffer to
// the display server now. Qt's X11 connection buffers window changes such as
// a new window opacity until its event loop next goes idle, so a change made
// from a timer that fires every few milliseconds (a fade) can be overwritten
// before the server ever sees it. Nothing happens on other Qt platforms
// (offscreen, no application). GUI thread only. Lives in dm_platform_qt.
void flush_display_requests();

}  // namespace platform
