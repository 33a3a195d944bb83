// The speed-test window, the version log window, the question dialog and the
// named byte stream.
#include <QPushButton>

#include "game_variables/variables.h"
#include "common/regular_file_qt.h"
#include "sub_widget/ai_model_speed_test.h"
#include "sub_widget/my_dialog.h"
#include "sub_widget/version_log.h"

// ---------------------------------------------------------------- speed test

AI_MODEL_SPEED_TEST::AI_MODEL_SPEED_TEST(QWidget* parent)
    : Framed_Dialog(parent, "AI_MODEL_SPEED_TEST", 600, 200, "AI MODEL SPEED TEST", sub_widget::kPanelStyle) {
    // The result takes three lines (figures, a blank line, the advice): the
    // label reaches down to the dialog's bottom margin and wraps a line
    // longer than its width instead of cutting it.
    make_text_label(QString::fromStdString(my_var().ai_speed_test_label_str.get()), QRect(20, 20, 500, 160),
                    sub_widget::dialog_font(12, false), Qt::AlignLeft | Qt::AlignTop);
    text_label->setWordWrap(true);
    add_exit_button();
    start_fade_in(300);
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &AI_MODEL_SPEED_TEST::timer_timeout);
    timer->start(100);
}

void AI_MODEL_SPEED_TEST::timer_timeout() {
    text_label->setText(QString::fromStdString(my_var().ai_speed_test_label_str.get()));
    timer->start(100);
}

void AI_MODEL_SPEED_TEST::on_close() {
    my_var().ai_speed_test_start = false;
    timer->stop();
    Framed_Dialog::on_close();
}

void AI_MODEL_SPEED_TEST::closeEvent(QCloseEvent* a0) { QDialog::closeEvent(a0); }

// ---------------------------------------------------------------- version log

Version_Log::Version_Log() : QWidget(nullptr) {
    setFixedSize(800, 600);
    setWindowFlags(Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle("Version Log");
    setStyleSheet("background-color: rgb(40, 40, 40);");

    layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(20, 20, 20, 20);

    hbox_layout = new QHBoxLayout();
    pixmap = regular_file::pixmap("data/images/ONLY_APP_LOGO.png");
    if (!pixmap.isNull()) pixmap = pixmap.scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image_label = new QLabel(this);
    image_label->setPixmap(pixmap);
    text_label = new QLabel("Now Version : ", this);
    text_label->setStyleSheet("color: rgb(200, 200, 200);");
    text_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hbox_layout->addWidget(image_label, 1);
    hbox_layout->addWidget(text_label, 12);
    layout->addLayout(hbox_layout);

    hbox_layout_2 = new QHBoxLayout();
    text_edit = new QTextEdit(this);
    text_edit->setReadOnly(true);
    text_edit->setLineWrapMode(QTextEdit::WidgetWidth);
    text_edit->setStyleSheet(
        "QTextEdit { color: rgb(200, 200, 200); background-color: rgb(50, 50, 50); border: 2px solid rgb(50, 50, 50);"
        " border-radius: 10px; padding: 20px 20px 20px 20px; }\n"
        "QScrollBar:vertical { border: none; background: transparent; width: 8px; }\n"
        "QScrollBar::handle:vertical { background: rgb(200, 200, 200); min-height: 30px; border-radius: 4px;"
        " width: 8px; }\n"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { border: none; height: 0px; }\n"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent;"
        " border-radius: 4px; }\n");
    hbox_layout_2->addStretch(1);
    hbox_layout_2->addWidget(text_edit, 8);
    layout->addLayout(hbox_layout_2);
}

// ---------------------------------------------------------------- question dialog

MyDialog::MyDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowTitleHint);
    setWindowTitle("Read From File ?");
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, this);
    connect(buttonBox, &QDialogButtonBox::clicked, this, &MyDialog::on_button_clicked);
    message = new QLabel(QString(), this);
    layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(buttonBox);
}

void MyDialog::set_message(const QString& my_str) { message->setText(my_str); }

void MyDialog::on_button_clicked(QAbstractButton* button) {
    const QDialogButtonBox::ButtonRole role = buttonBox->buttonRole(button);
    if (role == QDialogButtonBox::YesRole) {
        my_var().read_from_file = 1;
        hide();
    } else if (role == QDialogButtonBox::NoRole) {
        my_var().read_from_file = 0;
        hide();
    }
}

NamedBytesIO::NamedBytesIO(QString n, const QByteArray& initial) : QBuffer(static_cast<QObject*>(nullptr)), name(std::move(n)) {
    setData(initial);
    open(QIODevice::ReadWrite);
}
