#pragma once
// Feedback: the 600 x 560 framed dialog in which the user types feedback and
// sends it ("送出") to the cloud store. The text goes up on the worker's own
// thread while the busy pop-up runs; the dialog then reports a cancel in the
// log only, a failure in an error box, and a success (the worker's success
// flag) by emptying the text box and a thank-you box.
#include <QCloseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <memory>
#include <string>

#include "sub_widget/framed_dialog.h"

class Feedback;

class Send_Feedback_Worker : public QObject {
    Q_OBJECT
public:
    Send_Feedback_Worker(Feedback* parent, dmlog::Logger& logger);
    Feedback* parent;
    dmlog::Logger& logger;
    std::string send_str;
    void set_send_str(const std::string& s) { send_str = s; }

public Q_SLOTS:
    // Uploads send_str through the main window's update client; reports
    // through my_var's outcome flags only.
    void run();
};

class Feedback : public Framed_Dialog {
    Q_OBJECT
public:
    // `parent`: the main window (an Upload_Host), which centres the dialog.
    explicit Feedback(QWidget* parent);
    ~Feedback() override;

    QWidget* parent;
    std::unique_ptr<Send_Feedback_Worker> btn_send_work;
    QThread* btn_send_thread = nullptr;
    QTextEdit* text_edit = nullptr;
    QPushButton* btn_send = nullptr;
    // The message boxes (tests replace it).
    sub_widget::Info_Box info_box = sub_widget::default_info_box();

public Q_SLOTS:
    void btn_send_clicked();

protected:
    void closeEvent(QCloseEvent* a0) override;
};
