#pragma once
// Keeping windows on the screen: a window or dialog opens inside the
// available area of its screen (the screen less the desktop's panels),
// shrunk to fit where it is larger and may be, never below its minimum size.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace sub_widget {

// `want` moved, and shrunk to the size of `area` where it is larger (never
// below `minimum`), so that it lies inside `area`; along an axis where it
// cannot fit even at its minimum it starts where the area starts. An empty
// area (no screen) leaves `want` as it is.
QRect fit_into(const QRect& want, const QRect& area, const QSize& minimum = QSize());

// The available area of the screen that holds `point`; of the primary
// screen when no screen does. Empty without a screen.
QRect available_area_at(const QPoint& point);

// Moves the top-level window `w` (and shrinks it, within its minimum and
// maximum size) so that it lies inside the available area of the screen
// that holds its centre. Its frame is the window itself: for frameless
// windows.
void keep_inside_screen(QWidget* w);

}  // namespace sub_widget
