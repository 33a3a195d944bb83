#pragma once
// The four 10-pixel edge grips of the frameless main window. `Widgets`
// builds the frames of one edge into a form; `CustomGrip` is the grip widget
// that resizes its window when its edge frame is dragged (the top and bottom
// grips also carry a corner size grip in each corner square).
#include <QFrame>
#include <QHBoxLayout>
#include <QObject>
#include <QWidget>

class QMouseEvent;
class QResizeEvent;

// Builder of one edge's frames. Holds pointers only: the frames are Qt
// children of the form and die with it. One operation runs per builder.
class Widgets {
public:
    void top(QWidget* Form);
    void bottom(QWidget* Form);
    void left(QWidget* Form);
    void right(QWidget* Form);

    QFrame* container_top = nullptr;
    QHBoxLayout* top_layout = nullptr;
    QFrame* top_left = nullptr;
    QFrame* top_ = nullptr;  // the middle piece "top" (the operation holds the plain name)
    QFrame* top_right = nullptr;
    QFrame* container_bottom = nullptr;
    QHBoxLayout* bottom_layout = nullptr;
    QFrame* bottom_left = nullptr;
    QFrame* bottom_ = nullptr;  // the middle piece "bottom"
    QFrame* bottom_right = nullptr;
    QFrame* leftgrip = nullptr;
    QFrame* rightgrip = nullptr;
};

class CustomGrip : public QWidget {
public:
    CustomGrip(QWidget* parent, Qt::Edge position, bool disable_color = false);

    // The four resize routines, each the mouse-move handler of its edge frame.
    void resize_top(QMouseEvent* event);
    void resize_bottom(QMouseEvent* event);
    void resize_left(QMouseEvent* event);
    void resize_right(QMouseEvent* event);

    Widgets wi;
    QWidget* window_to_resize() const { return parent_window_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    QWidget* parent_window_ = nullptr;
    QFrame* edge_frame_ = nullptr;
    void (CustomGrip::*resize_fn_)(QMouseEvent*) = nullptr;
};
