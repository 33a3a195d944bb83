#include "ui_functions/window_shadow.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

QImage WindowShadow::render_tile(double blur_radius, const QColor& color, int pad, int core) {
    // The blur of the effect itself, run once on a small square: the margin
    // then looks as it did under the effect.
    QGraphicsScene scene;
    QGraphicsRectItem* item = scene.addRect(0, 0, core, core, Qt::NoPen, QBrush(Qt::black));
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setBlurRadius(blur_radius);
    effect->setOffset(0, 0);
    effect->setColor(color);
    item->setGraphicsEffect(effect);  // owned by the item
    const int side = core + 2 * pad;
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    scene.render(&p, QRectF(0, 0, side, side), QRectF(-pad, -pad, side, side));
    return tile;
}

WindowShadow::WindowShadow(QWidget* content, double blur_radius, const QColor& color)
    : QWidget(content->parentWidget()),
      content_(content),
      pad_(static_cast<int>(std::ceil(blur_radius)) + 1),
      core_(4 * pad_) {
    setObjectName(QStringLiteral("windowShadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    tile_ = QPixmap::fromImage(render_tile(blur_radius, color, pad_, core_));
    setGeometry(parentWidget()->rect());
    stackUnder(content_);
    parentWidget()->installEventFilter(this);
    content_->installEventFilter(this);
}

bool WindowShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched == content_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        update();
    }
    return false;
}

void WindowShadow::set_flat(bool flat) {
    if (flat == flat_) return;
    flat_ = flat;
    update();
}

void WindowShadow::paintEvent(QPaintEvent* event) {
    if (flat_) {
        QPainter(this).fillRect(event->rect(), flat_color);
        return;
    }
    const QRect c = content_->geometry();
    if (c.isEmpty()) return;
    const int p = pad_, k = core_, q = 2 * pad_;
    // The corners, q = 2p square (the part over the content is covered by
    // it), then the edges between them, stretched from the tile's middle
    // row or column; the square spans p .. p + k in the tile.
    struct Piece {
        QRect target, source;
    };
    const int w = std::max(0, c.width() - 2 * p), h = std::max(0, c.height() - 2 * p);
    const Piece pieces[] = {
        {{c.left() - p, c.top() - p, q, q}, {0, 0, q, q}},
        {{c.right() + 1 - p, c.top() - p, q, q}, {k, 0, q, q}},
        {{c.left() - p, c.bottom() + 1 - p, q, q}, {0, k, q, q}},
        {{c.right() + 1 - p, c.bottom() + 1 - p, q, q}, {k, k, q, q}},
        {{c.left() + p, c.top() - p, w, p}, {p + k / 2, 0, 1, p}},
        {{c.left() + p, c.bottom() + 1, w, p}, {p + k / 2, p + k, 1, p}},
        {{c.left() - p, c.top() + p, p, h}, {0, p + k / 2, p, 1}},
        {{c.right() + 1, c.top() + p, p, h}, {p + k, p + k / 2, p, 1}},
    };
    QPainter painter(this);
    for (const Piece& piece : pieces)
        if (piece.target.intersects(event->rect())) painter.drawPixmap(piece.target, tile_, piece.source);
}
