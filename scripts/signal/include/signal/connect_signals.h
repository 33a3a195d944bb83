#pragma once
// Wiring of the signal objects to their windows: every signal to the slot of
// its stem, with Qt's automatic connection type (queued when emitted from a
// worker thread). Templates, so any window class with slots of these names
// (the main window, the loading window, a test recorder) can be wired.
#include <QObject>

#include "signal/loading_window_signal.h"
#include "signal/main_ui_signal.h"

// The 26 connections of the table; returns how many were made.
template <class Window>
int connect_main_ui_signal(Main_UI_Signal* s, Window* w) {
    int n = 0;
    auto c = [&n](bool ok) { n += ok ? 1 : 0; };
    using S = Main_UI_Signal;
    c(QObject::connect(s, &S::trigger_QMessageBox_Signal, w, &Window::trigger_QMessageBox));
    c(QObject::connect(s, &S::stop_signal, w, &Window::trigger_stop_game));
    c(QObject::connect(s, &S::widget_enable_to_start, w, &Window::update_widget_enable_to_start));
    c(QObject::connect(s, &S::widget_enable_to_stop, w, &Window::update_widget_enable_to_stop));
    c(QObject::connect(s, &S::set_label_status_Signal, w, &Window::set_label_status));
    c(QObject::connect(s, &S::set_label_log_Signal, w, &Window::set_label_log));
    c(QObject::connect(s, &S::set_label_HP_detect_Signal, w, &Window::set_label_HP_detect));
    c(QObject::connect(s, &S::set_label_1_detect_Signal, w, &Window::set_label_1_detect));
    c(QObject::connect(s, &S::set_label_2_detect_Signal, w, &Window::set_label_2_detect));
    c(QObject::connect(s, &S::set_label_3_detect_Signal, w, &Window::set_label_3_detect));
    c(QObject::connect(s, &S::set_label_4_detect_Signal, w, &Window::set_label_4_detect));
    c(QObject::connect(s, &S::set_label_5_detect_Signal, w, &Window::set_label_5_detect));
    c(QObject::connect(s, &S::set_label_6_detect_Signal, w, &Window::set_label_6_detect));
    c(QObject::connect(s, &S::set_label_7_detect_Signal, w, &Window::set_label_7_detect));
    c(QObject::connect(s, &S::set_label_8_detect_Signal, w, &Window::set_label_8_detect));
    c(QObject::connect(s, &S::set_label_img_show_Signal, w, &Window::set_label_img_show));
    c(QObject::connect(s, &S::set_label_img_HP_Signal, w, &Window::set_label_img_HP));
    c(QObject::connect(s, &S::set_label_cpu_usage_Signal, w, &Window::set_label_cpu_usage));
    c(QObject::connect(s, &S::set_label_HP_Signal, w, &Window::set_label_HP));
    c(QObject::connect(s, &S::activate_loading_win_Signal, w, &Window::activate_loading_win));
    c(QObject::connect(s, &S::set_bg_setting_ui_to_disable_Signal, w, &Window::set_bg_setting_ui_to_disable));
    c(QObject::connect(s, &S::set_bg_setting_ui_to_start_Signal, w, &Window::set_bg_setting_ui_to_start));
    c(QObject::connect(s, &S::append_text_to_textEdit_bg_setting_Signal, w,
                       &Window::append_text_to_textEdit_bg_setting));
    c(QObject::connect(s, &S::set_comboBox_bg_setting_list_windows_Signal, w,
                       &Window::set_comboBox_bg_setting_list_windows));
    c(QObject::connect(s, &S::set_btn_bg_setting_check_bg_screen_enabled_Signal, w,
                       &Window::set_btn_bg_setting_check_bg_screen_enabled));
    c(QObject::connect(s, &S::set_label_bg_setting_check_bg_screen_Signal, w,
                       &Window::set_label_bg_setting_check_bg_screen));
    return n;
}

// The two signals beyond the table (Stop button during a delayed start; the
// background-mode window selector and bind button); returns how many.
template <class Window>
int connect_main_ui_signal_extras(Main_UI_Signal* s, Window* w) {
    int n = 0;
    n += QObject::connect(s, &Main_UI_Signal::set_btn_stop_enabled_Signal, w, &Window::set_btn_stop_enabled) ? 1 : 0;
    n += QObject::connect(s, &Main_UI_Signal::set_bg_setting_bind_ui_to_enable_Signal, w,
                          &Window::set_bg_setting_bind_ui_to_enable)
             ? 1
             : 0;
    return n;
}

// The loading window's two connections; returns how many were made.
template <class Window>
int connect_loading_window_signal(Loading_Window_Signal* s, Window* w) {
    int n = 0;
    n += QObject::connect(s, &Loading_Window_Signal::loading_window_label, w, &Window::update_label_Text) ? 1 : 0;
    n += QObject::connect(s, &Loading_Window_Signal::hide_btn_Signal, w, &Window::hide_btn) ? 1 : 0;
    return n;
}
