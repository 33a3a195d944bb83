#pragma once
// Loading_Popup: the modal busy pop-up. It loops a frame animation over the
// window that started some work, plays a success or error ending when the
// work reports its outcome through my_var, and fades out. It closes at once
// on the close flag, and it can offer a cancel button that sends a
// cancellation request to the watched worker (Cancel_Registry). Nothing else
// closes it: Escape and a window manager's close request are ignored.
//
//   auto* popup = new Loading_Popup(this);   // clears the outcome flags
//   start the worker's thread;
//   popup->exec();                           // returns once it has closed (and deletes it)
//   quit and wait for the thread, then read my_var's flags.
//
// Frames: my_var().loading_frame_50, 0-59 loop (25 ms), 60-99 success
// ending, 100-139 error ending (20 ms). A shorter list shows nothing for the
// missing positions; the flags are looked at all the same.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "common/logging.h"
#include "game_variables/loading_close_flag.h"
#include "sub_widget/animations.h"

class Loading_Popup : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLoopLast = 59;
    static constexpr int kSuccessFirst = 60;
    static constexpr int kSuccessLast = 99;
    static constexpr int kErrorFirst = 100;
    static constexpr int kErrorLast = 139;

    // `parent` only positions the pop-up (centred on its frame); the dialog
    // itself is top-level. No cancel button when the second argument is false.
    explicit Loading_Popup(QWidget* parent, bool terminate_thread_from_thread_id = true);
    ~Loading_Popup() override;

    dmlog::Logger& logger;
    bool terminate_thread_from_thread_id;
    const std::vector<cv::Mat>& all_frames;
    int W = 110;
    int H = 130;
    QWidget* centralwidget = nullptr;
    QLabel* label_img = nullptr;
    QPushButton* btn_close = nullptr;
    int loop_cou = 0;
    QTimer* loop_anim_timer = nullptr;
    QTimer* loading_success_timer = nullptr;
    QTimer* loading_error_timer = nullptr;
    std::unique_ptr<Opne_Close_Animation> loading_win_open_close_anim;

    void display_cv2_img(const cv::Mat& cv_img);

public Q_SLOTS:
    void open_anim_finish();
    void loop_anim();
    void loading_success();
    void loading_error();
    void close_win();

protected:
    void closeEvent(QCloseEvent* a0) override;
    // Escape does nothing here.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void show_frame(int index);
    void start_ending(const char* line, int first, QTimer* timer);
    void ending_tick(int last, QTimer* timer);
    Loading_Close_Flag::Ticket close_ticket_;
};
