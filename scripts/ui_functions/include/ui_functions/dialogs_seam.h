#pragma once
// The window and button animations, the version-log window and the busy
// pop-up that the main window uses. This is the one place the shell reaches
// them; the small stand-ins below keep the window whole until the dialogs
// module provides the full ones.
#include <QColor>
#include <functional>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVariantAnimation>
#include <QWidget>

// Hover colour animation of one left-menu button.
class My_Animation {
public:
    explicit My_Animation(QPushButton* btn);
    void run_animation(QEvent* event);

    QPushButton* btn;
    QPointer<QVariantAnimation> hover_animation;
    QPointer<QVariantAnimation> leave_animation;

private:
    QVariantAnimation* animate(const QColor& from, const QColor& to);
};

// Fade-in and fade-out of one window.
class Opne_Close_Animation {
public:
    explicit Opne_Close_Animation(QWidget* target_widget);
    // 0.0 -> 1.0, then the target's open_anim_finish.
    void open_anim(int duration = 500);
    // 1.0 -> 0.0, then the target's close.
    void close_anim(int duration = 500);

    QWidget* target_widget;
    QPointer<QVariantAnimation> open_animation;
    QPointer<QVariantAnimation> close_animation;
};

// The version-history window (hidden until shown).
class Version_Log : public QWidget {
public:
    Version_Log();
    QLabel* text_label = nullptr;
    QTextEdit* text_edit = nullptr;
};

// Runs one modal busy pop-up without a cancel button until the close flag
// of the state object (or its success / error flags) end it.
// `after_construction` runs once the pop-up exists (its construction clears
// the flags) and before it waits.
void run_busy_popup(QWidget* parent, const std::function<void()>& after_construction);
