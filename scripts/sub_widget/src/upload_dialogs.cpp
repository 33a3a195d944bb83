// The feedback dialog and the error-report dialog with their upload workers.
#include <QTextOption>
#include <algorithm>

#include "game_variables/variables.h"
#include "sub_widget/cancel_registry.h"
#include "sub_widget/feedback.h"
#include "sub_widget/send_app_log.h"
#include "sub_widget/upload_host.h"
#include "sub_widget/watched_work.h"
#include "updater/updater.h"
#include "updater/user_upload_download.h"

namespace {

const char* const kFailedTitle = "錯誤";
const char* const kFailedText = "上傳失敗, 請確認網路狀態是否可上網再重新上傳, 如果一直無法上傳請聯絡開發人員";
const char* const kThanksTitle = "通知";
const char* const kThanksText = "謝謝您的回饋, 小編已經收到囉";

// The cloud-transfer client of the main window's Updater. Throws when the
// window offers none.
std::shared_ptr<updater::User_upload_download> upload_client(QWidget* main_window) {
    auto* host = dynamic_cast<Upload_Host*>(main_window);
    if (!host) throw std::runtime_error("the window that opened the dialog has no update client");
    const std::shared_ptr<updater::Updater> u = host->updater_client();
    if (!u) throw std::runtime_error("the main window has no Updater yet");
    if (!u->user_upload_download) throw std::runtime_error("the Updater has no cloud-transfer client");
    return u->user_upload_download;
}

// Worker and thread of a dialog: the worker (no Qt parent) lives in the
// thread, a Qt child of the dialog, whose start runs the worker's run.
template <class Worker>
QThread* make_worker_thread(QDialog* dialog, Worker* worker) {
    auto* thread = new QThread(dialog);
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, worker, &Worker::run);
    return thread;
}

// A thread still running when its dialog goes is asked to quit and waited for.
void finish_thread(QThread* t) {
    if (t && t->isRunning()) {
        t->quit();
        t->wait();
    }
}

}  // namespace

// ---------------------------------------------------------------- Feedback

Send_Feedback_Worker::Send_Feedback_Worker(Feedback* p, dmlog::Logger& l) : QObject(nullptr), parent(p), logger(l) {}

void Send_Feedback_Worker::run() {
    sub_widget::run_watched_upload(logger, "Send_Feedback_Worker", [this] {
        upload_client(parent->parent)->upload_feedback(send_str);
        return true;
    });
}

Feedback::Feedback(QWidget* p)
    : Framed_Dialog(p, "Feedback", 600, 560, "意見回饋", sub_widget::kPanelStyle), parent(p) {
    const QFont title_font = sub_widget::dialog_font(14, true);
    const QFont text_font = sub_widget::dialog_font(12, false);

    btn_send_work = std::make_unique<Send_Feedback_Worker>(this, logger);
    btn_send_thread = make_worker_thread(this, btn_send_work.get());

    make_text_label("意見回饋", QRect(20, 20, 100, 30), title_font, Qt::AlignLeft | Qt::AlignVCenter);

    text_edit = new QTextEdit(centralwidget);
    text_edit->setLineWrapMode(QTextEdit::WidgetWidth);
    text_edit->setStyleSheet(sub_widget::kTextEditStyle);
    text_edit->setGeometry(20, 60, 550, 430);
    text_edit->setFont(text_font);

    btn_send = new QPushButton(centralwidget);
    btn_send->setText("送出");
    btn_send->setCursor(Qt::PointingHandCursor);
    btn_send->setStyleSheet(sub_widget::kActionButtonStyle);
    btn_send->setGeometry(20, 500, 80, 35);
    btn_send->setFont(text_font);
    connect(btn_send, &QPushButton::clicked, this, &Feedback::btn_send_clicked);

    add_exit_button();
    start_fade_in(500);
}

Feedback::~Feedback() { finish_thread(btn_send_thread); }

void Feedback::btn_send_clicked() {
    const QString text = text_edit->toPlainText();
    if (text.isEmpty() || btn_send_thread->isRunning()) return;
    btn_send_work->set_send_str(text.toStdString());
    sub_widget::run_under_popup(this, btn_send_thread);
    sub_widget::report_outcome(
        logger, [this] { info_box(this, kFailedTitle, kFailedText); },
        [this] {
            text_edit->clear();
            info_box(this, kThanksTitle, kThanksText);
            logger.info("OK");
        });
}

void Feedback::closeEvent(QCloseEvent* a0) {
    text_edit->clear();
    QDialog::closeEvent(a0);
}

// ---------------------------------------------------------------- Send_App_Log

Send_Error_Log_Worker::Send_Error_Log_Worker(Send_App_Log* p, dmlog::Logger& l)
    : QObject(nullptr), parent(p), logger(l) {}

void Send_Error_Log_Worker::set_mode(const std::string& m, std::optional<std::string> folder) {
    mode = m;
    folder_path = std::move(folder);
}

void Send_Error_Log_Worker::run() {
    sub_widget::run_watched_upload(logger, "Send_Error_Log_Worker", [this] {
        if (mode == "app_log") return upload_client(parent->parent)->upload_error_log_by_user();
        if (mode == "detect_error_img" && folder_path)
            return upload_client(parent->parent)->upload_error_imgs(
                *folder_path, [] { sub_widget::Cancel_Registry::instance().check(); });
        throw std::runtime_error("no upload mode chosen");
    });
}

namespace {

const char* const kComboRules =
    "QComboBox { border: 2px solid rgb(95, 98, 107); border-radius: 5px; padding-left: 10px;"
    " background: transparent; }\n"
    "QComboBox::hover { border: 2px solid rgb(125, 128, 137); }\n"
    "QComboBox::drop-down { border: 0px; }\n"
    "QComboBox::down-arrow { image: url(data/icons/chevron-down.png); margin-right: 15px; }\n"
    "QComboBox::disabled { border: 2px solid rgb(60, 65, 75); color: rgb(130, 130, 130); }\n";

const char* const kDropDownRules =
    "QComboBox QAbstractItemView { font-size: 14px; font-family: GenYoGothic TW R; outline: none;"
    " border-radius: 5px; border: 2px solid rgb(95, 98, 107); padding: 5px; background-color: rgb(40, 44, 52);"
    " selection-background-color: rgb(60, 64, 72); }\n"
    "QComboBox QAbstractItemView::item { min-height: 35px; }\n"
    "QComboBox QAbstractItemView::item:hover { background-color: rgb(60, 64, 72); border-radius: 5px; }\n"
    "QComboBox QAbstractItemView::item:selected { background-color: rgb(60, 64, 72); border-radius: 5px; }\n"
    "QComboBox QScrollBar:vertical { border: none; background: transparent; width: 8px; }\n"
    "QComboBox QScrollBar::handle:vertical { background-color: rgb(200, 200, 200); min-height: 30px;"
    " border-radius: 4px; width: 8px; }\n"
    "QComboBox QScrollBar::add-line:vertical { border: none; height: 0px; }\n"
    "QComboBox QScrollBar::sub-line:vertical { border: none; height: 0px; }\n"
    "QComboBox QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent;"
    " border-radius: 4px; }\n";

const char* const kListRules =
    "QListView { font-size: 14px; font-family: Consolas; outline: none; border-radius: 10px;"
    " border: 1px solid rgb(30, 34, 42); padding: 5px; background-color: rgb(30, 34, 42);"
    " selection-background-color: rgb(60, 64, 72); color: rgb(200, 200, 200); }\n"
    "QListView::item { min-height: 35px; }\n"
    "QListView::item:hover { background-color: rgb(60, 64, 72); border-radius: 5px; }\n"
    "QListView::item:selected { background-color: rgb(60, 64, 72); border-radius: 5px; }\n";

const char* const kVScrollRules =
    "QScrollBar:vertical { border: none; background: transparent; width: 8px; }\n"
    "QScrollBar::handle:vertical { background-color: rgb(200, 200, 200); min-height: 30px; border-radius: 4px;"
    " width: 8px; }\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { border: none; height: 0px; }\n"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent;"
    " border-radius: 4px; }\n";

const char* const kHScrollRules =
    "QScrollBar:horizontal { border: none; background: transparent; height: 8px; }\n"
    "QScrollBar::handle:horizontal { background-color: rgb(200, 200, 200); min-width: 30px; border-radius: 4px;"
    " height: 8px; }\n"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { border: none; width: 0px; }\n"
    "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent;"
    " border-radius: 4px; }\n";

}  // namespace

Send_App_Log::Send_App_Log(QWidget* p)
    : Framed_Dialog(p, "Send_App_Log", 600, 600, "錯誤回報", QString(sub_widget::kPanelStyle) + kComboRules),
      parent(p) {
    const QFont title_font = sub_widget::dialog_font(14, true);
    const QFont text_font = sub_widget::dialog_font(12, false);

    btn_send_work = std::make_unique<Send_Error_Log_Worker>(this, logger);
    btn_send_thread = make_worker_thread(this, btn_send_work.get());

    make_text_label("錯誤回報", QRect(20, 20, 100, 30), title_font, Qt::AlignLeft | Qt::AlignVCenter);

    cb_mode_listview = new QListView();
    cb_mode_listview->setCursor(Qt::PointingHandCursor);
    comboBox_mode = new QComboBox(centralwidget);
    comboBox_mode->setView(cb_mode_listview);
    comboBox_mode->addItems({"請選擇", "錯誤記錄"});
    comboBox_mode->setGeometry(20, 60, 200, 35);
    comboBox_mode->setCursor(Qt::PointingHandCursor);
    comboBox_mode->setFont(text_font);
    comboBox_mode->setStyleSheet(kDropDownRules);
    connect(comboBox_mode, &QComboBox::currentIndexChanged, this, &Send_App_Log::comboBox_mode_changed);

    btn_send = new QPushButton(centralwidget);
    btn_send->setText("上傳");
    btn_send->setCursor(Qt::PointingHandCursor);
    btn_send->setGeometry(250, 60, 60, 35);
    btn_send->setFont(text_font);
    btn_send->setStyleSheet(sub_widget::kActionButtonStyle);
    connect(btn_send, &QPushButton::clicked, this, &Send_App_Log::btn_send_clicked);
    btn_send->hide();

    add_exit_button();

    todoView = new QListView(centralwidget);
    todoView->setGeometry(20, 110, 380, 460);
    todoView->setSelectionMode(QAbstractItemView::SingleSelection);
    QFont list_font("Consolas");
    list_font.setPointSize(12);
    todoView->setFont(list_font);
    model = std::make_unique<TodoModel>();
    model->todos = {};
    todoView->setModel(model.get());
    todoView->setStyleSheet(kListRules);
    v_scrollbar = new QScrollBar(todoView);
    v_scrollbar->setStyleSheet(kVScrollRules);
    h_scrollbar = new QScrollBar(todoView);
    h_scrollbar->setStyleSheet(kHScrollRules);
    todoView->setVerticalScrollBar(v_scrollbar);
    todoView->setHorizontalScrollBar(h_scrollbar);
    todoView->hide();

    start_fade_in(500);
}

Send_App_Log::~Send_App_Log() {
    finish_thread(btn_send_thread);
    // The view goes before the model it shows.
    delete todoView;
    todoView = nullptr;
}

void Send_App_Log::comboBox_mode_changed(int idx) {
    switch (idx) {
    case 0:
        btn_send->hide();
        todoView->hide();
        break;
    case 1:
        btn_send->show();
        todoView->hide();
        break;
    case 2:
        btn_send->show();
        todoView->show();
        break;
    default:
        break;
    }
}

void Send_App_Log::btn_send_clicked() {
    bool ready_to_upload = false;
    std::optional<size_t> uploaded_row;
    const int index = comboBox_mode->currentIndex();
    if (index == 1) {
        btn_send_work->set_mode("app_log");
        ready_to_upload = true;
    } else if (index == 2) {
        const QModelIndexList selected = todoView->selectionModel()->selectedIndexes();
        const int row = selected.isEmpty() ? -1 : selected.front().row();
        if (row >= 0 && static_cast<size_t>(row) < model->todos.size()) {
            uploaded_row = static_cast<size_t>(row);
            btn_send_work->set_mode("detect_error_img", model->todos[*uploaded_row].second.toStdString());
            ready_to_upload = true;
        } else {
            logger.info("請至少選一個");
        }
    }
    if (!ready_to_upload || btn_send_thread->isRunning()) return;

    sub_widget::run_under_popup(this, btn_send_thread);
    sub_widget::report_outcome(
        logger, [this] { info_box(this, kFailedTitle, kFailedText); },
        [&] {
            if (comboBox_mode->currentIndex() == 2 && uploaded_row) {
                todoView->clearSelection();
                const QString folder = model->todos[*uploaded_row].second;
                const auto it = std::find(model->todos.begin(), model->todos.end(), TodoModel::Row{false, folder});
                if (it != model->todos.end()) model->todos.erase(it);
                Q_EMIT model->layoutChanged();
            }
            comboBox_mode->setCurrentIndex(0);
            info_box(this, kThanksTitle, kThanksText);
        });
}

void Send_App_Log::closeEvent(QCloseEvent* a0) { QDialog::closeEvent(a0); }
