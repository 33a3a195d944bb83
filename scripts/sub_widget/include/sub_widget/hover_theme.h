#pragma once
// Colours and length of the menu buttons' hover fades: the values of the
// main window's theme constants (Settings::BTN_BG_COLOR, BTN_HOVER_COLOR,
// HOVER_ANIMATION_TIME), kept here so the animations need nothing of the
// main window's module.
#include <QColor>

namespace sub_widget::hover_theme {

inline const QColor BTN_BG_COLOR{37, 41, 48};      // #252930: at rest
inline const QColor BTN_HOVER_COLOR{52, 56, 63};   // #34383f: under the pointer
inline constexpr int HOVER_ANIMATION_TIME = 250;   // ms

}  // namespace sub_widget::hover_theme
