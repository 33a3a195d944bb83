// The frame of the dialogs, their fonts and shared style sheets.
#include "sub_widget/framed_dialog.h"
#include "common/regular_file_qt.h"

#include <QMessageBox>
#include <QPixmap>

#include "platform/qt_display.h"
#include "sub_widget/screen_fit.h"

namespace sub_widget {

QFont dialog_font(int point_size, bool bold) {
    QFont f;
    f.setFamily("GenYoGothic TW R");
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2 * point_size);
    f.setPointSize(point_size);
    f.setBold(bold);
    return f;
}

const QColor kPanelColor(40, 40, 40);

const char* const kPanelStyle =
    "QWidget { color: rgb(200, 200, 200); }\n"
    "#centralwidget { background-color: rgb(40, 40, 40); border-radius: 30px; }\n";  // kPanelColor

const char* const kLabelStyle = "background: transparent; color: rgb(200, 200, 200);";

const char* const kCloseButtonStyle =
    "QPushButton { border-radius: 5px; background-color: rgb(40, 40, 40); }\n"
    "QPushButton:hover { background-color: rgb(57, 65, 80); }\n"
    "QPushButton:pressed { background-color: rgb(35, 40, 49); }\n";

const char* const kActionButtonStyle =
    "QPushButton { border: 2px solid rgb(95, 98, 107); border-radius: 5px; background-color: rgb(52, 59, 72);"
    " color: rgb(210, 210, 210); }\n"
    "QPushButton:hover { background-color: rgb(57, 65, 80); border: 2px solid rgb(125, 128, 137);"
    " color: rgb(235, 235, 235); }\n"
    "QPushButton:pressed { background-color: rgb(35, 40, 49); border: 2px solid rgb(145, 148, 157);"
    " color: rgb(255, 255, 255); }\n"
    "QPushButton:disabled { background-color: rgb(35, 40, 49); border: 2px solid rgb(60, 65, 75);"
    " color: rgb(130, 130, 130); }\n";

const char* const kTextEditStyle =
    "QTextEdit { color: rgb(200, 200, 200); background-color: rgb(50, 50, 50); border: 2px solid rgb(50, 50, 50);"
    " border-radius: 10px; padding-left: 20px; padding-top: 20px; padding-bottom: 20px; padding-right: 20px; }\n"
    "QScrollBar:vertical { border: none; background: transparent; width: 8px; }\n"
    "QScrollBar::handle:vertical { background: rgb(200, 200, 200); min-height: 30px; border-radius: 4px;"
    " width: 8px; }\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { border: none; height: 0px; }\n"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent;"
    " border-radius: 4px; }\n";

Info_Box default_info_box() {
    return [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::information(parent, title, text);
    };
}

}  // namespace sub_widget

Framed_Dialog::Framed_Dialog(QWidget* parent, const char* logger_name, int width, int height, const QString& title,
                             const QString& panel_style)
    : QDialog(nullptr), logger(dmlog::get_logger(logger_name)), W(width), H(height) {
    setFixedSize(W, H);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a compositing manager the round corners would show black.
    platform::backdrop_without_compositor(this, sub_widget::kPanelColor);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    if (parent) {
        move(parent->frameGeometry().center() - rect().center());
        // A window near the screen's edge, or taller than a small screen,
        // would put part of the dialog out of reach.
        sub_widget::keep_inside_screen(this);
    }
    centralwidget = new QWidget(this);
    centralwidget->resize(W, H);
    centralwidget->setObjectName("centralwidget");
    centralwidget->setStyleSheet(panel_style);
}

Framed_Dialog::~Framed_Dialog() = default;

QLabel* Framed_Dialog::make_text_label(const QString& text, const QRect& geometry, const QFont& font,
                                       Qt::Alignment align) {
    text_label = new QLabel(centralwidget);
    text_label->setGeometry(geometry);
    text_label->setText(text);
    text_label->setStyleSheet(sub_widget::kLabelStyle);
    text_label->setFont(font);
    text_label->setAlignment(align);
    text_label->setWordWrap(false);
    return text_label;
}

void Framed_Dialog::add_exit_button() {
    btn_exit = new QPushButton(centralwidget);
    btn_exit->setText(QString());
    btn_exit->setCursor(Qt::PointingHandCursor);
    btn_exit_icon.addPixmap(regular_file::pixmap("data/icons/window_close.png"), QIcon::Normal, QIcon::Off);
    btn_exit->setIcon(btn_exit_icon);
    btn_exit->setIconSize(QSize(18, 18));
    btn_exit->setGeometry(W - 50, 20, 30, 30);
    btn_exit->setStyleSheet(sub_widget::kCloseButtonStyle);
    connect(btn_exit, &QPushButton::clicked, this, &Framed_Dialog::on_close);
}

void Framed_Dialog::start_fade_in(int ms) {
    fade_ms_ = ms;
    setWindowOpacity(0.0);
    open_close_anim = std::make_unique<Opne_Close_Animation>(this, [this] { open_anim_finish(); });
    open_close_anim->open_anim(ms);
}

void Framed_Dialog::on_close() { open_close_anim->close_anim(fade_ms_); }
