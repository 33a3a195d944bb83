#pragma once
// The frame shared by the speed-test, feedback, error-report and clean-up
// dialogs: a frameless, fixed-size, translucent top-level dialog whose
// visible body is a dark panel with 30 px rounded corners, centred on the
// frame of the window that opens it, with a close button at the top right
// that fades the dialog out and closes it (the dialog deletes itself on
// close). The constructor of a derived dialog adds its own widgets between
// build steps: Framed_Dialog(...) -> own widgets -> add_exit_button() ->
// start_fade_in(ms).
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/logging.h"
#include "sub_widget/animations.h"

namespace sub_widget {

// "GenYoGothic TW R" at `point_size`, letter spacing 0.2 x the size (absolute).
QFont dialog_font(int point_size, bool bold);

// Style sheets shared by the dialogs.
extern const char* const kPanelStyle;         // centralwidget
extern const QColor kPanelColor;              // its background, square, without a compositor
extern const char* const kLabelStyle;         // labels on the panel
extern const char* const kCloseButtonStyle;   // btn_exit
extern const char* const kActionButtonStyle;  // btn_send, btn_remove
extern const char* const kTextEditStyle;      // the text boxes

// A modal information box with one OK button (the toolkit's own unless a
// test replaced it).
using Info_Box = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
Info_Box default_info_box();

}  // namespace sub_widget

class Framed_Dialog : public QDialog {
    Q_OBJECT
public:
    ~Framed_Dialog() override;

    dmlog::Logger& logger;
    const int W;
    const int H;
    QWidget* centralwidget = nullptr;
    QLabel* text_label = nullptr;
    QPushButton* btn_exit = nullptr;
    QIcon btn_exit_icon;
    std::unique_ptr<Opne_Close_Animation> open_close_anim;

public Q_SLOTS:
    // Starts the fade-out; the dialog closes when it ends.
    virtual void on_close();
    virtual void open_anim_finish() {}

protected:
    // Steps 1-9 of the frame: base without a parent, logger, size, flags,
    // attributes, title, centring on `parent`'s frame, the panel.
    Framed_Dialog(QWidget* parent, const char* logger_name, int width, int height, const QString& title,
                  const QString& panel_style);
    // The top-left label, styled as every frame's.
    QLabel* make_text_label(const QString& text, const QRect& geometry, const QFont& font, Qt::Alignment align);
    void add_exit_button();
    // Opacity 0.0, the fade animator, the fade-in; on_close fades out over
    // the same length.
    void start_fade_in(int ms = 500);

    int fade_ms_ = 500;
};
