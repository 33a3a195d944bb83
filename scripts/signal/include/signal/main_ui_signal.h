#pragma once
// The engine's only channel to the main window. Each signal has one emitter
// (a plain method, callable from any thread, that emits and returns at once)
// and one slot of the main window (UIFunctions), which runs on the GUI thread.
//
// Pairing rule: emitter X emits X_Signal, connected to UIFunctions::X; the
// exceptions are
//   send_stop_signal            -> stop_signal            -> trigger_stop_game
//   set_widget_enable_to_start  -> widget_enable_to_start -> update_widget_enable_to_start
//   set_widget_enable_to_stop   -> widget_enable_to_stop  -> update_widget_enable_to_stop
//
// The image notices (set_label_img_show, set_label_img_HP,
// set_label_bg_setting_check_bg_screen) carry no data: store the new image in
// its field of my_var first, then emit; the slot reads the newest image.
#include <QObject>
#include <QString>
#include <functional>

#include "signal/signal_text.h"

class Main_UI_Signal : public QObject {
    Q_OBJECT
public:
    Main_UI_Signal() : QObject(nullptr) {}

    // The 26 emitters, in signal declaration order.
    void trigger_QMessageBox(const SignalText& title, const SignalText& my_str);
    void send_stop_signal(const SignalText& my_str, const SignalText& notification_str = SignalText());
    void set_widget_enable_to_start();
    void set_widget_enable_to_stop();
    void set_label_status(const SignalText& my_str);
    void set_label_log(const SignalText& my_str);
    void set_label_HP_detect(const SignalText& my_str);
    void set_label_1_detect(const SignalText& my_str);
    void set_label_2_detect(const SignalText& my_str);
    void set_label_3_detect(const SignalText& my_str);
    void set_label_4_detect(const SignalText& my_str);
    void set_label_5_detect(const SignalText& my_str);
    void set_label_6_detect(const SignalText& my_str);
    void set_label_7_detect(const SignalText& my_str);
    void set_label_8_detect(const SignalText& my_str);
    void set_label_img_show();
    void set_label_img_HP();
    void set_label_cpu_usage(const SignalText& my_str);
    void set_label_HP(const SignalText& my_str);
    void activate_loading_win();
    void set_bg_setting_ui_to_disable();
    void set_bg_setting_ui_to_start();
    void append_text_to_textEdit_bg_setting(const SignalText& my_str);
    void set_comboBox_bg_setting_list_windows();
    void set_btn_bg_setting_check_bg_screen_enabled();
    void set_label_bg_setting_check_bg_screen();

    // Quick-slot count label by slot number 1..8 (any other number is ignored).
    void set_label_n_detect(int slot, const SignalText& my_str);

    // Two window changes the engine needs that have no signal of the table
    // above; delivered the same queued way, slots of the same stem.
    // Enables the Stop button while a delayed run start counts down.
    void set_btn_stop_enabled();
    // Re-enables the background-mode window selector and bind button.
    void set_bg_setting_bind_ui_to_enable();

    static constexpr int kTableSignalCount = 26;

    // Runs on the emitting thread just before activate_loading_win_Signal is
    // emitted (set once, before any worker starts): the main window marks
    // there which close requests belong to the pop-up being requested.
    std::function<void()> before_activate_loading_win;

Q_SIGNALS:
    void trigger_QMessageBox_Signal(const QString& title, const QString& my_str);
    void stop_signal(const QString& my_str, const QString& notification_str);
    void widget_enable_to_start();
    void widget_enable_to_stop();
    void set_label_status_Signal(const QString& my_str);
    void set_label_log_Signal(const QString& my_str);
    void set_label_HP_detect_Signal(const QString& my_str);
    void set_label_1_detect_Signal(const QString& my_str);
    void set_label_2_detect_Signal(const QString& my_str);
    void set_label_3_detect_Signal(const QString& my_str);
    void set_label_4_detect_Signal(const QString& my_str);
    void set_label_5_detect_Signal(const QString& my_str);
    void set_label_6_detect_Signal(const QString& my_str);
    void set_label_7_detect_Signal(const QString& my_str);
    void set_label_8_detect_Signal(const QString& my_str);
    void set_label_img_show_Signal();
    void set_label_img_HP_Signal();
    void set_label_cpu_usage_Signal(const QString& my_str);
    void set_label_HP_Signal(const QString& my_str);
    void activate_loading_win_Signal();
    void set_bg_setting_ui_to_disable_Signal();
    void set_bg_setting_ui_to_start_Signal();
    void append_text_to_textEdit_bg_setting_Signal(const QString& my_str);
    void set_comboBox_bg_setting_list_windows_Signal();
    void set_btn_bg_setting_check_bg_screen_enabled_Signal();
    void set_label_bg_setting_check_bg_screen_Signal();

    // Beyond the table (see the emitters above).
    void set_btn_stop_enabled_Signal();
    void set_bg_setting_bind_ui_to_enable_Signal();
};
