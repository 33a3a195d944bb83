// The busy pop-up: fade-in, loop, success and error endings, cancel, close.
#include "sub_widget/loading_popup.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QFont>
#include <QImage>

#include "game_variables/variables.h"
#include "platform/qt_display.h"
#include "sub_widget/cancel_registry.h"
#include "sub_widget/frame_pixmap.h"
#include "sub_widget/screen_fit.h"

namespace sub_widget {

QPixmap frame_pixmap(const cv::Mat& m) {
    if (m.empty() || m.depth() != CV_8U || m.dims != 2) return {};
    QImage::Format fmt;
    switch (m.channels()) {
    case 1: fmt = QImage::Format_Grayscale8; break;
    case 3: fmt = QImage::Format_BGR888; break;
    case 4: fmt = QImage::Format_ARGB32; break;   // B, G, R, A bytes in memory
    default: return {};
    }
    const QImage view(m.data, m.cols, m.rows, static_cast<qsizetype>(m.step), fmt);
    return QPixmap::fromImage(view.copy());
}

QPixmap frame_at(const std::vector<cv::Mat>& frames, int index) {
    if (index < 0 || static_cast<size_t>(index) >= frames.size()) return {};
    return frame_pixmap(frames[static_cast<size_t>(index)]);
}

}  // namespace sub_widget

Loading_Popup::Loading_Popup(QWidget* parent, bool terminate)
    : QDialog(nullptr),
      logger(dmlog::get_logger("Loading_Popup")),
      terminate_thread_from_thread_id(terminate),
      all_frames(my_var().loading_frame_50) {
    Variables& v = my_var();
    v.loading_popup_done = false;
    v.loading_popup_forced_cancel = false;
    v.loading_success_flag = false;
    v.loading_error_flag = false;
    // Clears the close flag; the ticket still sees a close that answers the
    // run-start request this pop-up serves (one without a cancel button).
    close_ticket_ = v.loading_close_flag.open(!terminate);

    setFixedSize(W, H);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a compositing manager the round corners would show black.
    platform::backdrop_without_compositor(this, QColor(10, 10, 10));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Upload");
    if (parent) {
        move(parent->frameGeometry().center() - rect().center());
        sub_widget::keep_inside_screen(this);
    }

    centralwidget = new QWidget(this);
    centralwidget->resize(W, H);
    centralwidget->setStyleSheet("background-color: rgb(10, 10, 10); border-radius: 30px;");
    label_img = new QLabel(centralwidget);
    label_img->setGeometry(30, 30, 50, 50);
    label_img->setStyleSheet("background-color: rgb(10, 10, 10); color: rgb(255, 255, 255); border-radius: 30px;");
    btn_close = new QPushButton(centralwidget);
    btn_close->setGeometry(30, 90, 50, 20);
    btn_close->setStyleSheet("background-color: rgb(10, 10, 10); color: rgb(200, 200, 200);");
    if (terminate_thread_from_thread_id) {
        btn_close->setText("cancel");
        connect(btn_close, &QPushButton::clicked, this, &Loading_Popup::close_win);
    } else {
        btn_close->setText(QString());
    }
    QFont font("Consolas");
    font.setPointSize(10);
    btn_close->setFont(font);
    btn_close->hide();

    loop_cou = 0;
    loop_anim_timer = new QTimer(this);
    loading_success_timer = new QTimer(this);
    loading_error_timer = new QTimer(this);
    connect(loop_anim_timer, &QTimer::timeout, this, &Loading_Popup::loop_anim);
    connect(loading_success_timer, &QTimer::timeout, this, &Loading_Popup::loading_success);
    connect(loading_error_timer, &QTimer::timeout, this, &Loading_Popup::loading_error);

    setWindowOpacity(0.0);
    loading_win_open_close_anim = std::make_unique<Opne_Close_Animation>(this, [this] { open_anim_finish(); });
    loading_win_open_close_anim->open_anim();
}

Loading_Popup::~Loading_Popup() = default;

void Loading_Popup::display_cv2_img(const cv::Mat& cv_img) { label_img->setPixmap(sub_widget::frame_pixmap(cv_img)); }

void Loading_Popup::show_frame(int index) {
    // Positions past the end of a short frame list show nothing.
    label_img->setPixmap(sub_widget::frame_at(all_frames, index));
}

void Loading_Popup::open_anim_finish() {
    if (terminate_thread_from_thread_id) btn_close->show();
    loop_anim_timer->start(25);
}

void Loading_Popup::loop_anim() {
    Variables& v = my_var();
    show_frame(loop_cou);
    if (v.loading_success_flag || v.loading_error_flag) btn_close->hide();
    if (v.loading_close_flag.close_requested(close_ticket_)) {
        logger.info("loading_close");
        btn_close->hide();
        if (loop_anim_timer->isActive()) loop_anim_timer->stop();
        close();
        return;
    }
    if (loop_cou >= kLoopLast) {
        loop_cou = 0;
        if (v.loading_success_flag)
            start_ending("loading_success", kSuccessFirst, loading_success_timer);
        else if (v.loading_error_flag)
            start_ending("loading_error", kErrorFirst, loading_error_timer);
    } else {
        ++loop_cou;
    }
}

void Loading_Popup::start_ending(const char* line, int first, QTimer* timer) {
    logger.info(line);
    btn_close->hide();
    if (loop_anim_timer->isActive()) loop_anim_timer->stop();
    loop_cou = first;
    timer->start(20);
}

void Loading_Popup::ending_tick(int last, QTimer* timer) {
    show_frame(loop_cou);
    if (loop_cou >= last) {
        if (timer->isActive()) timer->stop();
        loading_win_open_close_anim->close_anim();
    } else {
        ++loop_cou;
    }
}

void Loading_Popup::loading_success() { ending_tick(kSuccessLast, loading_success_timer); }

void Loading_Popup::loading_error() { ending_tick(kErrorLast, loading_error_timer); }

void Loading_Popup::close_win() {
    Variables& v = my_var();
    v.loading_popup_forced_cancel = true;
    if (terminate_thread_from_thread_id) {
        const int ret = sub_widget::Cancel_Registry::instance().request(v.loading_cancel_thread_id.load());
        logger.info("loading_cancel_thread_id, ret: " + std::to_string(ret));
    }
    if (loop_anim_timer->isActive()) loop_anim_timer->stop();
    close();
}

void Loading_Popup::keyPressEvent(QKeyEvent* e) {
    // Escape would close the dialog without the flags: during an upload the
    // opener would then take the missing outcome for a failure.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void Loading_Popup::closeEvent(QCloseEvent* a0) {
    // Only the flags, the cancel button and the fade-out close the pop-up;
    // a close request from outside the program (the window manager's close
    // key or button) is refused for the same reason as Escape.
    if (a0->spontaneous()) {
        a0->ignore();
        return;
    }
    for (QTimer* t : {loop_anim_timer, loading_success_timer, loading_error_timer})
        if (t->isActive()) t->stop();
    my_var().loading_popup_done = true;
    QDialog::closeEvent(a0);
}
