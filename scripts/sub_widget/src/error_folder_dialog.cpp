// The clean-up dialog of the detection-error image folder and its two workers.
#include <QMessageBox>
#include <QPixmap>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "game_variables/variables.h"
#include "common/regular_file_qt.h"
#include "sub_widget/break_loop.h"
#include "sub_widget/cancel_registry.h"
#include "sub_widget/frame_pixmap.h"
#include "sub_widget/remove_detect_error_folder.h"
#include "sub_widget/watched_work.h"

namespace fs = std::filesystem;

namespace {

const char* const kFolder = "detect_error_img";
const char* const kRemovedText = "清除暫存檔成功, 可以關閉此視窗離開";
const char* const kRemoveFailedText = "清除暫存檔失敗, 如果一直無法清除請聯絡開發人員";

double wall_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string folder_size_text(std::uint64_t total_size) {
    const double kb = static_cast<double>(total_size) / 1024.0;
    const double mb = kb / 1024.0;
    if (mb > 1024.0) return std::to_string(static_cast<std::uint64_t>(std::trunc(mb / 1024.0))) + " GB";
    if (kb > 1024.0) return std::to_string(static_cast<std::uint64_t>(std::trunc(mb))) + " MB";
    return std::to_string(static_cast<std::uint64_t>(std::trunc(kb))) + " KB";
}

// ---------------------------------------------------------------- size worker

Calculate_Error_Detect_Folder_Worker::Calculate_Error_Detect_Folder_Worker(Remove_Detect_Error_Folder* p,
                                                                           dmlog::Logger& l)
    : QObject(nullptr), parent(p), logger(l) {}

void Calculate_Error_Detect_Folder_Worker::run() {
    const fs::path detect_err_dir(kFolder);
    if (!fs::is_directory(detect_err_dir)) return;
    const auto clock = now ? now : std::function<double()>(wall_seconds);
    auto texts = [](const char* head, std::uint64_t size, int folders) {
        return QString::fromUtf8(head) + QString::fromStdString(folder_size_text(size)) + ",  共 " +
               QString::number(folders) + " 個資料夾";
    };
    int total_folder_num = 0;
    std::uint64_t total_size = 0;
    double now_time = clock();
    try {
        std::vector<fs::path> names;
        for (const auto& e : fs::directory_iterator(detect_err_dir)) names.push_back(e.path().filename());
        for (const auto& name : names) {
            if (stop_requested) return;
            const fs::path entry = detect_err_dir / name;
            std::error_code ec;
            if (!fs::is_directory(entry, ec)) continue;   // a file, or gone meanwhile
            ++total_folder_num;
            // Top down, links to folders not followed; a folder that cannot
            // be listed adds nothing. A file whose size cannot be read ends
            // the count (caught below: no further text, no finish).
            fs::recursive_directory_iterator it(entry, fs::directory_options::skip_permission_denied, ec);
            for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (stop_requested) return;
                std::error_code ec2;
                if (it->is_directory(ec2)) continue;
                total_size += fs::file_size(it->path());
            }
            if (clock() - now_time >= 0.1) {
                Q_EMIT update_label_text(texts("正在計算暫存檔大小: ", total_size, total_folder_num));
                now_time = clock();
            }
        }
    } catch (...) {
        // Nothing escapes the slot; the count just ends here, unreported.
        return;
    }
    Q_EMIT update_label_text(texts("暫存檔大小: ", total_size, total_folder_num));
    Q_EMIT calculate_finish();
}

// ---------------------------------------------------------------- removal worker

Remove_Error_Detect_Folder_Worker::Remove_Error_Detect_Folder_Worker(Remove_Detect_Error_Folder* p, dmlog::Logger& l)
    : QObject(nullptr), parent(p), logger(l) {}

void Remove_Error_Detect_Folder_Worker::run() {
    Variables& v = my_var();
    auto& reg = sub_widget::Cancel_Registry::instance();
    const std::string stop_line = "Remove_Error_Detect_Folder_Worker, 偵測到停止運行或是例外狀況";
    try {
        sub_widget::Cancel_Registry::Record record = reg.record();
        v.loading_cancel_thread_id = record.id();
        const std::string dir = kFolder;
        if (fs::is_directory(dir)) {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
            for (const auto& name : names) {
                const fs::path entry = dir + "/" + name;
                if (fs::is_directory(fs::symlink_status(entry))) fs::remove_all(entry);
                reg.check();
            }
        }
        v.loading_success_flag = true;
    } catch (const sub_widget::BreakLoopException&) {
        logger.info(stop_line);
        v.loading_error_flag = true;
    } catch (...) {
        if (sub_widget::current_is_break_loop()) logger.info(stop_line);
        logger.info("Remove_Error_Detect_Folder_Worker, 偵測到其他例外狀況");
        logger.exception(sub_widget::failure_message());
        v.loading_error_flag = true;
    }
}

// ---------------------------------------------------------------- dialog

Remove_Detect_Error_Folder::Remove_Detect_Error_Folder(QWidget* p)
    : Framed_Dialog(p, "Remove_Detect_Error_Rolder", 600, 600, "清除影像暫存檔", sub_widget::kPanelStyle),
      parent(p),
      loading_frame(my_var().loading_frame_30) {
    calculate_worker = std::make_unique<Calculate_Error_Detect_Folder_Worker>(this, logger);
    connect(calculate_worker.get(), &Calculate_Error_Detect_Folder_Worker::update_label_text, this,
            &Remove_Detect_Error_Folder::set_label_text);
    connect(calculate_worker.get(), &Calculate_Error_Detect_Folder_Worker::calculate_finish, this,
            &Remove_Detect_Error_Folder::calculate_finish);
    calculate_thread = new QThread(this);
    calculate_worker->moveToThread(calculate_thread);
    connect(calculate_thread, &QThread::started, calculate_worker.get(), &Calculate_Error_Detect_Folder_Worker::run);

    remove_worker = std::make_unique<Remove_Error_Detect_Folder_Worker>(this, logger);
    remove_thread = new QThread(this);
    remove_worker->moveToThread(remove_thread);
    connect(remove_thread, &QThread::started, remove_worker.get(), &Remove_Error_Detect_Folder_Worker::run);

    const QFont title_font = sub_widget::dialog_font(14, true);
    const QFont text_font = sub_widget::dialog_font(12, false);
    make_text_label("清除影像暫存檔", QRect(20, 20, 200, 30), title_font, Qt::AlignLeft | Qt::AlignVCenter);
    label_loading_img = new QLabel(centralwidget);
    label_loading_img->setGeometry(20, 100, 30, 30);
    label_loading_img->setStyleSheet(sub_widget::kLabelStyle);
    label_text = new QLabel(centralwidget);
    label_text->setGeometry(60, 100, 450, 30);
    label_text->setText("正在計算暫存檔大小: 0 KB,  共 0 個資料夾");
    label_text->setFont(text_font);
    label_text->setStyleSheet(sub_widget::kLabelStyle);
    btn_remove = new QPushButton(centralwidget);
    btn_remove->setGeometry(20, 150, 200, 35);
    btn_remove->setText("一鍵刪除所有暫存檔");
    btn_remove->setFont(text_font);
    btn_remove->setStyleSheet(sub_widget::kActionButtonStyle);
    btn_remove->setCursor(Qt::PointingHandCursor);
    connect(btn_remove, &QPushButton::clicked, this, &Remove_Detect_Error_Folder::btn_remove_clicked);
    btn_remove->hide();
    add_exit_button();

    loading_timer = new QTimer(this);
    connect(loading_timer, &QTimer::timeout, this, &Remove_Detect_Error_Folder::update_loading_label);

    outcome_box = [](QWidget* dialog, const QString& text) {
        QMessageBox box(dialog);
        box.setText(text);
        box.setWindowTitle("通知");
        box.setWindowIcon(dialog->windowIcon());
        box.setIconPixmap(regular_file::pixmap("data/icons/msg_info_white.png"));
        box.setStyleSheet("QMessageBox { background-color: rgb(255, 255, 255); }\n"
                          "                                    QMessageBox QLabel { background-color: rgb(255, 255, 255); }\n"
                          "                                    QMessageBox QPushButton { background-color: rgb(255, 255, 255); }");
        box.exec();
    };

    start_fade_in(500);
}

Remove_Detect_Error_Folder::~Remove_Detect_Error_Folder() {
    // Neither worker may outlive its thread's run: stop the count and wait.
    stop_count();
    if (remove_thread->isRunning()) {
        remove_thread->quit();
        remove_thread->wait();
    }
}

void Remove_Detect_Error_Folder::stop_count() {
    if (calculate_thread->isRunning()) {
        calculate_worker->stop_requested = true;
        calculate_thread->quit();
        calculate_thread->wait();
    }
}

void Remove_Detect_Error_Folder::display_cv2_img(const cv::Mat& cv_img) {
    label_loading_img->setPixmap(sub_widget::frame_pixmap(cv_img));
}

void Remove_Detect_Error_Folder::open_anim_finish() {
    loading_timer->start(20);
    calculate_thread->start();
}

void Remove_Detect_Error_Folder::update_loading_label() {
    const int c = loading_frame_cou;
    auto show = [this](int i) { label_loading_img->setPixmap(sub_widget::frame_at(loading_frame, i)); };
    if (c < 60) {
        show(c);
    } else if (!calculate_finish_flag) {
        loading_frame_cou = 0;
        show(0);
    } else if (c < 100) {
        show(c);
    } else {
        loading_timer->stop();
        btn_remove->show();
    }
    ++loading_frame_cou;
}

void Remove_Detect_Error_Folder::set_label_text(const QString& my_str) { label_text->setText(my_str); }

void Remove_Detect_Error_Folder::calculate_finish() {
    calculate_thread->quit();
    calculate_thread->wait();
    calculate_finish_flag = true;
}

void Remove_Detect_Error_Folder::btn_remove_clicked() {
    if (remove_thread->isRunning()) return;
    sub_widget::run_under_popup(this, remove_thread);
    sub_widget::report_outcome(
        logger, [this] { outcome_box(this, kRemoveFailedText); },
        [this] {
            label_text->setText(kRemovedText);
            outcome_box(this, kRemovedText);
        });
}

void Remove_Detect_Error_Folder::closeEvent(QCloseEvent* a0) {
    // A count still running is stopped and waited for, so the dialog (deleted
    // on close) never goes while its worker runs.
    stop_count();
    loading_timer->stop();
    QDialog::closeEvent(a0);
}
