#pragma once
// Theme constants of the main window: class constants only, never instantiated.
#include <QColor>

struct Settings {
    Settings() = delete;
    // Resting background of the left-menu buttons (#252930).
    static inline const QColor BTN_BG_COLOR{37, 41, 48};
    // Background of a menu button under the pointer (#34383f).
    static inline const QColor BTN_HOVER_COLOR{52, 56, 63};
    // Background of the shown page's menu button (#3e4249).
    static inline const QColor BTN_PRESSED_COLOR{62, 66, 73};
    // Length of every hover and leave colour fade, in milliseconds.
    static constexpr int HOVER_ANIMATION_TIME = 250;
};
