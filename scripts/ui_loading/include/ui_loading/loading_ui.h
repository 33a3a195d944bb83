#pragma once
// Loading_UI: the frameless 400 x 320 window shown while the program starts.
// It fades in, asks for the account name, loops an animation while start-up
// runs, plays its end animation, fades out and closes. It reports how it
// closed through its flags (manual_close, app_finish) and
// close_window_trigger_str ("MANUAL_CLOSE", "ERROR_CLOSE",
// "SUCCESSFUL_CLOSE"). Everything runs on the GUI thread except the frame
// loader and the account-result getters, which any thread may call.
#include <QByteArray>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QThread>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/logging.h"
#include "ui_loading/account_prompt.h"
#include "ui_loading/load_img_worker.h"
#include "ui_loading/ui_loading_window.h"

class Loading_UI : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        QString loading_title = "Loading";
        // Folder holding open_small/, loop_small/, end_small/.
        std::string animation_dir = "data/images/open_app_animation";
        QString close_icon_file = "data/icons/window_close.png";
        QString recent_account_file = "data/recent_account.txt";
        // Dialogs of the account prompt; the toolkit's own when null.
        std::shared_ptr<AccountPrompter> prompter;
        // Test hook: when false no timer is started by the window itself;
        // the caller drives open_anim / loop_anim / close_anim directly.
        bool run_timers = true;
    };

    static constexpr int kLoopLast = 160;  // loop positions 0..160
    static constexpr int kLoopMid = 80;
    static constexpr int kEndLast = 40;    // end positions 0..40

    Loading_UI();
    explicit Loading_UI(Options options);
    ~Loading_UI() override;

    void close_window(const QString& trigger);
    void display_img(const QByteArray& frame);

    // Account result, safe from any thread: (USER_NAME_valid, USER_NAME),
    // read together; the name is complete whenever the code is "PASS".
    std::pair<QString, QString> account_result() const;
    QString USER_NAME_valid() const { return account_result().first; }
    QString USER_NAME() const { return account_result().second; }

    // Test hook for run_timers == false: runs one tick of the animation
    // timer that would be running now; false when none would be.
    bool tick_for_test();

    // Blocks until the loader has finished both sets (tests, shutdown).
    bool wait_frames_loaded(int timeout_ms) const;

    Ui_Loading_Window ui;
    dmlog::Logger& logger;
    double now_opacity = 0.0;
    // Three fixed positions: opening, loop, end. Position 1 is read only
    // after load_loop_img_finish, position 2 only after load_end_img_finish.
    std::array<std::vector<QByteArray>, 3> all_frames;
    bool loop_anim_finish_flag = false;
    bool app_finish = false;
    bool manual_close = false;
    std::atomic<bool> load_loop_img_finish{false};
    std::atomic<bool> load_end_img_finish{false};
    QString close_window_trigger_str;
    int loop_cou = 0;
    int end_cou = 0;
    QTimer* open_anim_timer = nullptr;
    QTimer* loop_anim_timer = nullptr;
    QTimer* close_anim_timer = nullptr;
    std::unique_ptr<Load_img_worker> load_img_worker;
    QThread* load_img_thread = nullptr;
    QPoint dragPos;

    const Options& options() const { return options_; }

public Q_SLOTS:
    void update_label_Text(const QString& text);
    void hide_btn();
    void open_anim();
    void loop_anim();
    void close_anim();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Load_img_worker;
    void moveWindow(QMouseEvent* event);
    void run_account_prompt();
    void finish_loop();
    void set_account_result(const QString& code, const QString& name);
    void start_timer(QTimer* t, int ms);
    void drop_timer(QTimer*& t);

    Options options_;
    QTimer* armed_timer_ = nullptr;  // the phase timer started last (test hook)
    mutable std::mutex account_mutex_;
    QString user_name_valid_;
    QString user_name_;
};
