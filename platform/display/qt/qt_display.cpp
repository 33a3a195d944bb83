#include "platform/qt_display.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

namespace platform {

void flush_display_requests() {
#if QT_CONFIG(xcb)
    if (!qGuiApp) return;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* c = x11->connection()) xcb_flush(c);
    }
#endif
}

}  // namespace platform
