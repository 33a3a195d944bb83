// Fitting windows into the available area of their screen.
#include "sub_widget/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace sub_widget {

namespace {

// Start of a span of `length` inside [lo, lo + room): as close to `start`
// as the room allows; `lo` when it does not fit.
int clamp_start(int start, int length, int lo, int room) {
    return std::max(lo, std::min(start, lo + room - length));
}

}  // namespace

QRect fit_into(const QRect& want, const QRect& area, const QSize& minimum) {
    if (area.isEmpty()) return want;
    const int w = std::max(std::min(want.width(), area.width()), minimum.width());
    const int h = std::max(std::min(want.height(), area.height()), minimum.height());
    return {clamp_start(want.x(), w, area.x(), area.width()), clamp_start(want.y(), h, area.y(), area.height()), w,
            h};
}

QRect available_area_at(const QPoint& point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void keep_inside_screen(QWidget* w) {
    const QRect now = w->geometry();
    const QRect fitted = fit_into(now, available_area_at(now.center()), w->minimumSize());
    if (fitted.size() != now.size()) w->resize(fitted.size());
    if (fitted.topLeft() != now.topLeft()) w->move(fitted.topLeft());
}

}  // namespace sub_widget
