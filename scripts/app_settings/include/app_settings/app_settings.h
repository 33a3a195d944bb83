#pragma once
// Theme constants of the main window: the frameless chrome switch, the left
// menu's expanded width, the animation times and the three background
// colours of a left-menu button. Class constants only, never instantiated;
// read by the main window shell and the dialogs' hover animations.
#include <QColor>
#include <QString>

struct Settings {
    Settings() = delete;

    static inline bool ENABLE_CUSTOM_TITLE_BAR = true;
    static constexpr int MENU_WIDTH = 240;
    static constexpr int LEFT_BOX_WIDTH = 240;
    static constexpr int RIGHT_BOX_WIDTH = 240;
    static constexpr int TIME_ANIMATION = 500;
    static constexpr int HOVER_ANIMATION_TIME = 250;

    static inline const QColor BTN_BG_COLOR{37, 41, 48};       // #252930: at rest
    static inline const QColor BTN_HOVER_COLOR{52, 56, 63};    // #34383f: under the pointer
    static inline const QColor BTN_PRESSED_COLOR{62, 66, 73};  // #3e4249: the current page's button
    static inline const QString BTN_BG_COLOR_STR = QStringLiteral("#252930");
    static inline const QString BTN_HOVER_COLOR_STR = QStringLiteral("#34383f");
    static inline const QString BTN_PRESSED_COLOR_STR = QStringLiteral("#3e4249");
    static inline const QString BTN_LEFT_BOX_COLOR = QStringLiteral("background-color: rgb(44, 49, 58);");
    static inline const QString BTN_RIGHT_BOX_COLOR = QStringLiteral("background-color: #ff79c6;");
    static inline const QString MENU_SELECTED_STYLESHEET = QStringLiteral(
        "border-left: 22px solid qlineargradient(spread:pad, x1:0.034, y1:0, x2:0.216, y2:0, "
        "stop:0.499 rgba(255, 121, 198, 255), stop:0.5 rgba(85, 170, 255, 0));"
        "background-color: rgb(40, 44, 52);");
};
