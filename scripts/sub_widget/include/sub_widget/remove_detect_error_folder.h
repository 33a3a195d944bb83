#pragma once
// The clean-up dialog of the detection-error image folder "detect_error_img"
// (in the working folder), which nothing in the program opens yet. Once it
// has faded in it sizes the folder's sub-folders on a worker thread while a
// small busy animation loops; when the count is done the animation plays its
// ending and the remove button appears; the remove button deletes every
// sub-folder (files lying directly in the folder stay) on a second worker
// thread under the busy pop-up, and reports the outcome in a box.
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "sub_widget/framed_dialog.h"

class Remove_Detect_Error_Folder;

// "N KB" / "N MB" / "N GB" of a byte count (truncated; strict thresholds).
std::string folder_size_text(std::uint64_t total_size);

class Calculate_Error_Detect_Folder_Worker : public QObject {
    Q_OBJECT
public:
    Calculate_Error_Detect_Folder_Worker(Remove_Detect_Error_Folder* parent, dmlog::Logger& logger);
    Remove_Detect_Error_Folder* parent;
    dmlog::Logger& logger;
    // Asked by the dialog when it closes: the count ends at its next
    // sub-folder or file, without a further signal.
    std::atomic<bool> stop_requested{false};
    // The wall clock of the progress throttle, in seconds (tests replace it).
    std::function<double()> now;

public Q_SLOTS:
    // Counts the immediate sub-folders and sums every file below them:
    // progress texts (at most one per sub-folder, 0.1 s apart), the final
    // text, then calculate_finish. A missing folder sends nothing; a failure
    // ends the count where it happened.
    void run();

Q_SIGNALS:
    void update_label_text(const QString& text);
    void calculate_finish();
};

class Remove_Error_Detect_Folder_Worker : public QObject {
    Q_OBJECT
public:
    Remove_Error_Detect_Folder_Worker(Remove_Detect_Error_Folder* parent, dmlog::Logger& logger);
    Remove_Detect_Error_Folder* parent;
    dmlog::Logger& logger;

public Q_SLOTS:
    // Removes every sub-folder; cancellable between entries; one outcome flag.
    void run();
};

class Remove_Detect_Error_Folder : public Framed_Dialog {
    Q_OBJECT
public:
    explicit Remove_Detect_Error_Folder(QWidget* parent);
    ~Remove_Detect_Error_Folder() override;

    QWidget* parent;
    const std::vector<cv::Mat>& loading_frame;   // my_var().loading_frame_30 itself
    int loading_frame_cou = 0;
    bool calculate_finish_flag = false;
    std::unique_ptr<Calculate_Error_Detect_Folder_Worker> calculate_worker;
    QThread* calculate_thread = nullptr;
    std::unique_ptr<Remove_Error_Detect_Folder_Worker> remove_worker;
    QThread* remove_thread = nullptr;
    QLabel* label_loading_img = nullptr;
    QLabel* label_text = nullptr;
    QPushButton* btn_remove = nullptr;
    QTimer* loading_timer = nullptr;
    // The outcome box (text), titled "通知" (tests replace it).
    std::function<void(QWidget*, const QString&)> outcome_box;

    void display_cv2_img(const cv::Mat& cv_img);

public Q_SLOTS:
    void open_anim_finish() override;
    void update_loading_label();
    void set_label_text(const QString& my_str);
    void calculate_finish();
    void btn_remove_clicked();

protected:
    void closeEvent(QCloseEvent* a0) override;

private:
    void stop_count();
};
