// Loading_UI: construction, closing, dragging, frame display, account prompt.
#include <QCloseEvent>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include "ui_loading/frame_files.h"
#include "ui_loading/loading_ui.h"

namespace {
const char* const kOpenSet = "/open_small";
}

Loading_UI::Loading_UI() : Loading_UI(Options{}) {}

Loading_UI::Loading_UI(Options options)
    : QMainWindow(nullptr), logger(dmlog::get_logger("Loading_UI")), options_(std::move(options)) {
    if (!options_.prompter) options_.prompter = std::make_shared<AccountPrompter>();
    ui.setupUi(this);
    setWindowTitle(options_.loading_title);
    ui.BG->setStyleSheet("background-color: rgb(34, 39, 53); border-radius: 20px;");
    ui.img_label->setStyleSheet("background-color: transparent; border-radius: 20px;");
    QIcon icon;
    icon.addFile(options_.close_icon_file, QSize(), QIcon::Normal, QIcon::Off);
    ui.btn_close->setIcon(icon);
    ui.btn_close->setIconSize(QSize(18, 18));
    ui.label->setStyleSheet("background: transparent; color: rgb(85, 85, 85);");
    ui.btn_close->setStyleSheet(
        "QPushButton {background-color : rgb(34, 39, 53);border: none;}"
        "QPushButton::hover {background-color : rgb(54, 59, 73);border-style: solid;border-radius: 4px;}"
        "QPushButton::pressed {background-color : rgb(100, 100, 100);border-style: solid;border-radius: 4px;}");
    connect(ui.btn_close, &QPushButton::clicked, this, [this] { close_window("MANUAL_CLOSE"); });
    ui.btn_close->hide();

    now_opacity = 0.0;
    setWindowOpacity(now_opacity);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui.img_label->installEventFilter(this);

    // Opening frames are read here so the first one is in place before the
    // window is shown. A missing or empty set leaves the picture empty.
    try {
        all_frames[0] = loading_frames::read_frame_set(options_.animation_dir + kOpenSet);
    } catch (const std::exception& e) {
        logger.error(std::string("opening frames unreadable: ") + e.what());
        all_frames[0].clear();
    }
    if (all_frames[0].empty()) {
        logger.warning("no opening frames in " + options_.animation_dir + kOpenSet);
    } else {
        display_img(all_frames[0][0]);
    }

    open_anim_timer = new QTimer(this);
    connect(open_anim_timer, &QTimer::timeout, this, &Loading_UI::open_anim);
    start_timer(open_anim_timer, 15);
    loop_anim_timer = new QTimer(this);
    connect(loop_anim_timer, &QTimer::timeout, this, &Loading_UI::loop_anim);
    close_anim_timer = new QTimer(this);
    connect(close_anim_timer, &QTimer::timeout, this, &Loading_UI::close_anim);

    load_img_worker = std::make_unique<Load_img_worker>(this);
    load_img_thread = new QThread();
    load_img_worker->moveToThread(load_img_thread);
    connect(load_img_thread, &QThread::started, load_img_worker.get(), &Load_img_worker::run);
    load_img_thread->start();
}

Loading_UI::~Loading_UI() {
    if (load_img_thread) {
        load_img_thread->quit();
        load_img_thread->wait();
    }
    load_img_worker.reset();
    delete load_img_thread;
    load_img_thread = nullptr;
}

void Loading_UI::start_timer(QTimer* t, int ms) {
    if (!t) return;
    t->setInterval(ms);
    armed_timer_ = t;
    if (options_.run_timers) t->start();
}

void Loading_UI::drop_timer(QTimer*& t) {
    if (!t) return;
    if (armed_timer_ == t) armed_timer_ = nullptr;
    t->stop();
    t->deleteLater();
    t = nullptr;
}

bool Loading_UI::tick_for_test() {
    if (armed_timer_ == nullptr) return false;
    if (armed_timer_ == open_anim_timer) {
        open_anim();
    } else if (armed_timer_ == loop_anim_timer) {
        loop_anim();
    } else if (armed_timer_ == close_anim_timer) {
        close_anim();
    } else {
        return false;
    }
    return true;
}

void Loading_UI::close_window(const QString& trigger) {
    close_window_trigger_str = trigger;
    close();
}

void Loading_UI::closeEvent(QCloseEvent* event) {
    // A close from outside (the window manager, Alt+F4) comes without a
    // trigger. It is the user's close, at whatever stage start-up is: it does
    // what the close button does, so the loading loop ends the program
    // instead of running start-up on (an update download included) with no
    // window left. Before the account prompt has answered it also answers
    // the prompt as cancelled, so start-up waits for nothing.
    if (close_window_trigger_str.isEmpty()) {
        if (account_result().first.isEmpty()) set_account_result(account_prompt::kCancelled, QString());
        close_window_trigger_str = "MANUAL_CLOSE";
    }
    logger.info("close loading window (" + close_window_trigger_str.toStdString() + ")");
    drop_timer(open_anim_timer);
    drop_timer(loop_anim_timer);
    drop_timer(close_anim_timer);
    if (load_img_thread && load_img_thread->isRunning()) {
        load_img_thread->quit();
        load_img_thread->wait();
        load_img_worker.reset();
        delete load_img_thread;
        load_img_thread = nullptr;
    }
    app_finish = true;
    if (close_window_trigger_str == "MANUAL_CLOSE") manual_close = true;
    QMainWindow::closeEvent(event);
    event->accept();
}

void Loading_UI::mousePressEvent(QMouseEvent* event) {
    dragPos = event->globalPosition().toPoint();
    QMainWindow::mousePressEvent(event);
}

bool Loading_UI::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui.img_label && event->type() == QEvent::MouseMove) {
        moveWindow(static_cast<QMouseEvent*>(event));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Loading_UI::moveWindow(QMouseEvent* event) {
    if (event->buttons() == Qt::LeftButton) {
        const QPoint global = event->globalPosition().toPoint();
        move(pos() + global - dragPos);
        dragPos = global;
        event->accept();
    }
}

void Loading_UI::display_img(const QByteArray& frame) {
    QImage img;
    img.loadFromData(frame);
    ui.img_label->setPixmap(QPixmap::fromImage(img));
}

void Loading_UI::update_label_Text(const QString& text) { ui.label->setText(text); }

void Loading_UI::hide_btn() { ui.btn_close->hide(); }

std::pair<QString, QString> Loading_UI::account_result() const {
    std::lock_guard<std::mutex> lk(account_mutex_);
    return {user_name_valid_, user_name_};
}

void Loading_UI::set_account_result(const QString& code, const QString& name) {
    std::lock_guard<std::mutex> lk(account_mutex_);
    user_name_ = name;
    user_name_valid_ = code;
}

void Loading_UI::run_account_prompt() {
    using namespace account_prompt;
    const QString prefill = read_prefill(options_.recent_account_file);
    const std::optional<QString> answer = options_.prompter->get_text(
        this, "Account", QString::fromUtf8("請輸入帳號 (Please enter your account) :"), prefill);
    if (!answer) {
        set_account_result(kCancelled, QString());
        close_window("MANUAL_CLOSE");
        return;
    }
    const QString name = *answer;
    const QString code = validate_account_name(name);
    if (code == kBadLength) {
        options_.prompter->information(this, "Error", QString::fromUtf8("帳號長度必須在 3 ~ 20 之間"));
    } else if (code == kBadChar) {
        options_.prompter->information(
            this, "Error",
            QString::fromUtf8("帳號只能是英文, 數字, 底線, 其他符號 ( 空格, 加減乘除號...等 ) 都不行"));
    }
    set_account_result(code, name);
    if (code != kPass) {
        close_window("MANUAL_CLOSE");
        return;
    }
    ui.btn_close->show();
    start_timer(loop_anim_timer, 20);
}
