#pragma once

namespace platform {

// Sends the requests Qt holds in its display connection's output buffer to
// the display server now. Qt's X11 connection sends buffered requests when
// X events come in, not after each change: a window change made from a
// timer while no event arrives (each step of a window fade) stays in the
// buffer, is overwritten by the next one, and the server sees only the first
// and the last value. Nothing happens on other Qt platforms (offscreen) or
// without a Qt application. GUI thread only. Lives in dm_platform_qt.
void flush_display_requests();

}  // namespace platform
