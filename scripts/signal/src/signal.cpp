#include "signal/loading_window_signal.h"
#include "signal/main_ui_signal.h"

void Loading_Window_Signal::set_loading_window_label(const SignalText& my_str) {
    Q_EMIT loading_window_label(my_str.str());
}
void Loading_Window_Signal::hide_btn() { Q_EMIT hide_btn_Signal(); }

void Main_UI_Signal::trigger_QMessageBox(const SignalText& title, const SignalText& my_str) {
    Q_EMIT trigger_QMessageBox_Signal(title.str(), my_str.str());
}
void Main_UI_Signal::send_stop_signal(const SignalText& my_str, const SignalText& notification_str) {
    Q_EMIT stop_signal(my_str.str(), notification_str.str());
}
void Main_UI_Signal::set_widget_enable_to_start() { Q_EMIT widget_enable_to_start(); }
void Main_UI_Signal::set_widget_enable_to_stop() { Q_EMIT widget_enable_to_stop(); }
void Main_UI_Signal::set_label_status(const SignalText& s) { Q_EMIT set_label_status_Signal(s.str()); }
void Main_UI_Signal::set_label_log(const SignalText& s) { Q_EMIT set_label_log_Signal(s.str()); }
void Main_UI_Signal::set_label_HP_detect(const SignalText& s) { Q_EMIT set_label_HP_detect_Signal(s.str()); }
void Main_UI_Signal::set_label_1_detect(const SignalText& s) { Q_EMIT set_label_1_detect_Signal(s.str()); }
void Main_UI_Signal::set_label_2_detect(const SignalText& s) { Q_EMIT set_label_2_detect_Signal(s.str()); }
void Main_UI_Signal::set_label_3_detect(const SignalText& s) { Q_EMIT set_label_3_detect_Signal(s.str()); }
void Main_UI_Signal::set_label_4_detect(const SignalText& s) { Q_EMIT set_label_4_detect_Signal(s.str()); }
void Main_UI_Signal::set_label_5_detect(const SignalText& s) { Q_EMIT set_label_5_detect_Signal(s.str()); }
void Main_UI_Signal::set_label_6_detect(const SignalText& s) { Q_EMIT set_label_6_detect_Signal(s.str()); }
void Main_UI_Signal::set_label_7_detect(const SignalText& s) { Q_EMIT set_label_7_detect_Signal(s.str()); }
void Main_UI_Signal::set_label_8_detect(const SignalText& s) { Q_EMIT set_label_8_detect_Signal(s.str()); }
void Main_UI_Signal::set_label_img_show() { Q_EMIT set_label_img_show_Signal(); }
void Main_UI_Signal::set_label_img_HP() { Q_EMIT set_label_img_HP_Signal(); }
void Main_UI_Signal::set_label_cpu_usage(const SignalText& s) { Q_EMIT set_label_cpu_usage_Signal(s.str()); }
void Main_UI_Signal::set_label_HP(const SignalText& s) { Q_EMIT set_label_HP_Signal(s.str()); }
void Main_UI_Signal::activate_loading_win() {
    if (before_activate_loading_win) before_activate_loading_win();
    Q_EMIT activate_loading_win_Signal();
}
void Main_UI_Signal::set_bg_setting_ui_to_disable() { Q_EMIT set_bg_setting_ui_to_disable_Signal(); }
void Main_UI_Signal::set_bg_setting_ui_to_start() { Q_EMIT set_bg_setting_ui_to_start_Signal(); }
void Main_UI_Signal::append_text_to_textEdit_bg_setting(const SignalText& s) {
    Q_EMIT append_text_to_textEdit_bg_setting_Signal(s.str());
}
void Main_UI_Signal::set_comboBox_bg_setting_list_windows() { Q_EMIT set_comboBox_bg_setting_list_windows_Signal(); }
void Main_UI_Signal::set_btn_bg_setting_check_bg_screen_enabled() {
    Q_EMIT set_btn_bg_setting_check_bg_screen_enabled_Signal();
}
void Main_UI_Signal::set_label_bg_setting_check_bg_screen() { Q_EMIT set_label_bg_setting_check_bg_screen_Signal(); }

void Main_UI_Signal::set_label_n_detect(int slot, const SignalText& s) {
    switch (slot) {
    case 1: set_label_1_detect(s); break;
    case 2: set_label_2_detect(s); break;
    case 3: set_label_3_detect(s); break;
    case 4: set_label_4_detect(s); break;
    case 5: set_label_5_detect(s); break;
    case 6: set_label_6_detect(s); break;
    case 7: set_label_7_detect(s); break;
    case 8: set_label_8_detect(s); break;
    default: break;
    }
}

void Main_UI_Signal::set_btn_stop_enabled() { Q_EMIT set_btn_stop_enabled_Signal(); }
void Main_UI_Signal::set_bg_setting_bind_ui_to_enable() { Q_EMIT set_bg_setting_bind_ui_to_enable_Signal(); }
