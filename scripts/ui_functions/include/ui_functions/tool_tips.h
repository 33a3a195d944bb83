#pragma once
// The tool tips of the main window in the theme's colours. A tool tip is
// styled as if it were a child of the widget it belongs to, so a page's
// "background: transparent" or a menu button's icon would reach it: on a
// server without a compositor it then shows black, or the menu through it.
// The window's tips are shown free of those style sheets instead, in the
// look below.
#include <QString>

class QWidget;

namespace tool_tips {

// The look of the window's tool tips: the text colour of the window on its
// darkest panel colour, with a border that sets it off the dark menu.
QString style_sheet();

// From now on every tool tip of a widget of `window` is shown in that look.
void show_in_theme(QWidget* window);

}  // namespace tool_tips
