// Edge grips of the frameless main window: the frames of each edge and the
// resize routines that their mouse moves run.
#include "ui_functions/custom_grips.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QSizeGrip>
#include <algorithm>

namespace {

constexpr int kMaxSize = 16777215;  // QWIDGETSIZE_MAX

void name_form(QWidget* Form) {
    if (Form->objectName().isEmpty()) Form->setObjectName("Form");
}

QFrame* plain_frame(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::NoFrame);
    f->setFrameShadow(QFrame::Raised);
    return f;
}

QFrame* corner(QFrame* container, const char* name, Qt::CursorShape cursor, const char* style) {
    QFrame* f = plain_frame(container, name);
    f->setMinimumSize(10, 10);
    f->setMaximumSize(10, 10);
    f->setCursor(cursor);
    f->setStyleSheet(style);
    return f;
}

// The container, layout and three frames of the top or bottom strip.
struct Strip {
    QFrame* container;
    QHBoxLayout* layout;
    QFrame* left;
    QFrame* middle;
    QFrame* right;
};

Strip build_strip(QWidget* Form, bool top) {
    name_form(Form);
    Strip s{};
    s.container = plain_frame(Form, top ? "container_top" : "container_bottom");
    s.container->setGeometry(0, 0, 500, 10);
    s.container->setMinimumSize(0, 10);
    s.container->setMaximumSize(kMaxSize, 10);
    s.layout = new QHBoxLayout(s.container);
    s.layout->setSpacing(0);
    s.layout->setObjectName(top ? "top_layout" : "bottom_layout");
    s.layout->setContentsMargins(0, 0, 0, 0);
    if (top) {
        s.left = corner(s.container, "top_left", Qt::SizeFDiagCursor, "background-color: rgb(255, 37, 43);");
    } else {
        s.left = corner(s.container, "bottom_left", Qt::SizeBDiagCursor, "background-color: rgb(33, 37, 43);");
    }
    s.layout->addWidget(s.left);
    s.middle = plain_frame(s.container, top ? "top" : "bottom");
    s.middle->setCursor(Qt::SizeVerCursor);
    s.middle->setStyleSheet(top ? "background-color: rgb(85, 255, 255);" : "background-color: rgb(85, 170, 0);");
    s.layout->addWidget(s.middle);
    if (top) {
        s.right = corner(s.container, "top_right", Qt::SizeBDiagCursor, "background-color: rgb(255, 37, 43);");
    } else {
        s.right = corner(s.container, "bottom_right", Qt::SizeFDiagCursor, "background-color: rgb(33, 37, 43);");
    }
    s.layout->addWidget(s.right);
    return s;
}

QFrame* side(QWidget* Form, const char* name, QRect geometry, const char* style) {
    name_form(Form);
    QFrame* f = plain_frame(Form, name);
    f->setGeometry(geometry);
    f->setMinimumSize(10, 0);
    f->setCursor(Qt::SizeHorCursor);
    f->setStyleSheet(style);
    return f;
}

}  // namespace

void Widgets::top(QWidget* Form) {
    Strip s = build_strip(Form, true);
    container_top = s.container;
    top_layout = s.layout;
    top_left = s.left;
    top_ = s.middle;
    top_right = s.right;
}

void Widgets::bottom(QWidget* Form) {
    Strip s = build_strip(Form, false);
    container_bottom = s.container;
    bottom_layout = s.layout;
    bottom_left = s.left;
    bottom_ = s.middle;
    bottom_right = s.right;
}

void Widgets::left(QWidget* Form) {
    leftgrip = side(Form, "left", QRect(0, 10, 10, 480), "background-color: rgb(255, 121, 198);");
}

void Widgets::right(QWidget* Form) {
    rightgrip = side(Form, "right", QRect(0, 0, 10, 500), "background-color: rgb(255, 0, 127);");
}

CustomGrip::CustomGrip(QWidget* parent, Qt::Edge position, bool disable_color)
    : QWidget(parent), parent_window_(parent) {
    const int W = parent ? parent->width() : 0;
    const int H = parent ? parent->height() : 0;
    auto transparent = [disable_color](std::initializer_list<QFrame*> frames) {
        if (!disable_color) return;
        for (QFrame* f : frames) f->setStyleSheet("background: transparent");
    };
    if (position == Qt::TopEdge) {
        wi.top(this);
        setGeometry(0, 0, W, 10);
        setMaximumHeight(10);
        new QSizeGrip(wi.top_left);
        new QSizeGrip(wi.top_right);
        edge_frame_ = wi.top_;
        resize_fn_ = &CustomGrip::resize_top;
        transparent({wi.top_left, wi.top_right, wi.top_});
    } else if (position == Qt::BottomEdge) {
        wi.bottom(this);
        setGeometry(0, H - 10, W, 10);
        setMaximumHeight(10);
        new QSizeGrip(wi.bottom_left);
        new QSizeGrip(wi.bottom_right);
        edge_frame_ = wi.bottom_;
        resize_fn_ = &CustomGrip::resize_bottom;
        transparent({wi.bottom_left, wi.bottom_right, wi.bottom_});
    } else if (position == Qt::LeftEdge) {
        wi.left(this);
        setGeometry(0, 10, 10, H);
        setMaximumWidth(10);
        edge_frame_ = wi.leftgrip;
        resize_fn_ = &CustomGrip::resize_left;
        transparent({wi.leftgrip});
    } else if (position == Qt::RightEdge) {
        wi.right(this);
        setGeometry(W - 10, 10, 10, H);
        setMaximumWidth(10);
        edge_frame_ = wi.rightgrip;
        resize_fn_ = &CustomGrip::resize_right;
        transparent({wi.rightgrip});
    }
    if (edge_frame_) edge_frame_->installEventFilter(this);
}

bool CustomGrip::eventFilter(QObject* obj, QEvent* event) {
    if (obj == edge_frame_ && event->type() == QEvent::MouseMove && resize_fn_) {
        (this->*resize_fn_)(static_cast<QMouseEvent*>(event));
        return true;  // handled here, in place of the frame's own handling
    }
    return QWidget::eventFilter(obj, event);
}

void CustomGrip::resize_top(QMouseEvent* event) {
    QWidget* w = parent_window_;
    const int dy = event->position().toPoint().y();
    const int height = std::max(w->minimumHeight(), w->height() - dy);
    QRect geo = w->geometry();
    geo.setTop(geo.bottom() - height + 1);
    w->setGeometry(geo);
    event->accept();
}

void CustomGrip::resize_bottom(QMouseEvent* event) {
    QWidget* w = parent_window_;
    const int dy = event->position().toPoint().y();
    const int height = std::max(w->minimumHeight(), w->height() + dy);
    w->resize(w->width(), height);
    event->accept();
}

void CustomGrip::resize_left(QMouseEvent* event) {
    QWidget* w = parent_window_;
    const int dx = event->position().toPoint().x();
    const int width = std::max(w->minimumWidth(), w->width() - dx);
    QRect geo = w->geometry();
    geo.setLeft(geo.right() - width + 1);
    w->setGeometry(geo);
    event->accept();
}

void CustomGrip::resize_right(QMouseEvent* event) {
    QWidget* w = parent_window_;
    const int dx = event->position().toPoint().x();
    const int width = std::max(w->minimumWidth(), w->width() + dx);
    w->resize(width, w->height());
    event->accept();
}

void CustomGrip::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CustomGrip::resizeEvent(QResizeEvent*) {
    if (wi.container_top) {
        wi.container_top->setGeometry(0, 0, width(), 10);
    } else if (wi.container_bottom) {
        wi.container_bottom->setGeometry(0, 0, width(), 10);
    } else if (wi.leftgrip) {
        wi.leftgrip->setGeometry(0, 0, 10, height() - 20);
    } else if (wi.rightgrip) {
        wi.rightgrip->setGeometry(0, 0, 10, height() - 20);
    }
}
