#pragma once
// The window fade (Opne_Close_Animation) and the hover colour fades of a menu
// button (My_Animation) and of a label (About_Animation). Every animation is
// a QVariantAnimation child of the animated widget, started with
// DeleteWhenStopped; the handles below are guarded and read as empty once
// their animation has deleted itself. GUI thread only.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class QEvent;
class QPushButton;

// The colour step of the hover fades: the last "background-color"
// declaration of `sheet` (the text after the last occurrence up to the next
// ";"), every copy of it replaced by "background-color: <name>;". A sheet
// whose last occurrence has no ";" after it comes back unchanged.
QString rewrite_background_color(const QString& sheet, const QColor& color);

class Opne_Close_Animation {
public:
    // `open_anim_finish` runs once at the end of each fade-in; when empty,
    // the target's slot (or invokable) "open_anim_finish" is called. The end
    // of each fade-out closes the target.
    explicit Opne_Close_Animation(QWidget* target_widget, std::function<void()> open_anim_finish = {});

    QWidget* target_widget;
    QPointer<QVariantAnimation> open_animation;
    QPointer<QVariantAnimation> close_animation;

    static void helper_function(QWidget* my_widget, double trans);
    // Built, not started: each value sets the window opacity of my_widget.
    QVariantAnimation* apply_color_animation(QWidget* my_widget, const QVariant& start, const QVariant& end,
                                             int duration = 1000);
    void open_anim(int dur = 500);
    void close_anim(int dur = 500);

    // The same through the target's QGraphicsOpacityEffect (nothing happens
    // on a widget without one).
    static void helper_function_graphic(QWidget* my_widget, double trans);
    QVariantAnimation* apply_color_animation_graphic(QWidget* my_widget, const QVariant& start,
                                                     const QVariant& end, int duration = 1000);
    void open_anim_graphic(int dur = 500);
    void close_anim_graphic(int dur = 500);

private:
    void start_open(QVariantAnimation* anim);
    void start_close(QVariantAnimation* anim);
    std::function<void()> open_finish_;
};

// The hover fade of one widget: the background colour in the widget's own
// style sheet glides to the hover colour on Enter and back on Leave.
class Hover_Colour_Fade {
public:
    QPointer<QVariantAnimation> hover_animation;
    QPointer<QVariantAnimation> leave_animation;

    static void helper_function(QWidget* my_widget, const QColor& color);
    // Started at once; each value rewrites my_widget's background colour.
    QVariantAnimation* apply_color_animation(QWidget* my_widget, const QColor& start_color, const QColor& end_color,
                                             int duration = 1000);
    // Enter fades to the hover colour (from the colour of a running leave
    // fade, which it stops, or from the resting colour), Leave back to the
    // resting colour; every other event type does nothing.
    void run_animation(QEvent* event);
    // Stops a running hover or leave fade where it stands, so that it no
    // longer rewrites the colour (a click has just set one of its own).
    void stop();

protected:
    explicit Hover_Colour_Fade(QWidget* widget) : widget_(widget) {}
    QWidget* widget_;
};

class My_Animation : public Hover_Colour_Fade {
public:
    // Appends "background-color: #252930;" to the button's sheet unless the
    // text "background-color" occurs in it already.
    explicit My_Animation(QPushButton* btn);
    QPushButton* btn;
};

class About_Animation : public Hover_Colour_Fade {
public:
    // Leaves the widget's sheet as it is: it must hold a background-colour
    // declaration for a fade to show.
    explicit About_Animation(QWidget* label);
    QWidget* label;
};
