#pragma once
// The drop shadow of the frameless main window, painted in the transparent
// margin around its content frame from one small picture cut into nine
// pieces (four corners, four edges stretched along the frame).
//
// A graphics effect on the content frame draws the same shadow, but it
// renders the whole frame with everything in it off screen and blurs it
// again on every repaint of any control inside: a page switch or a hover
// fade then costs a full-window render. This widget repaints only where the
// margin itself is dirty.
//
// Without a compositing manager the X server shows see-through pixels
// black, so a shadow would be a black frame: then the margin is painted
// flat in a colour of the theme instead (set_flat).
#include <QColor>
#include <QPixmap>
#include <QWidget>

class WindowShadow : public QWidget {
public:
    // Lies under `content`, a child of `content`'s parent, and covers that
    // parent; follows the parent's size and the content's geometry.
    WindowShadow(QWidget* content, double blur_radius, const QColor& color);

    // The shadow of a `core` square with the blur of the effect, `pad`
    // pixels of blur around it: the picture the nine pieces are cut from.
    static QImage render_tile(double blur_radius, const QColor& color, int pad, int core);

    // Flat: the margin in `flat_color`, opaque, instead of the shadow.
    void set_flat(bool flat);
    bool flat() const { return flat_; }
    static inline const QColor flat_color{33, 37, 43};

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* content_;
    int pad_;   // reach of the blur beyond the content's edge
    int core_;  // side of the square in the tile
    QPixmap tile_;
    bool flat_ = false;
};
