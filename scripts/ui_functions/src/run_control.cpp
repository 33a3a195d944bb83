// Run control, status panels and the background-mode panel (first, minimal
// form: every slot exists and does nothing yet).
#include "ui_functions/ui_functions.h"

void UIFunctions::btn_open_log_viewer_clicked() {}
void UIFunctions::open_url(QMouseEvent*) {}
void UIFunctions::open_version_log() {}
void UIFunctions::btn_feedback_clicked() {}
void UIFunctions::btn_send_app_log_clicked() {}
void UIFunctions::set_label_img_show() {}
void UIFunctions::set_label_img_HP() {}
void UIFunctions::set_label_cpu_usage(const QString&) {}
void UIFunctions::set_label_HP(const QString&) {}
void UIFunctions::_bring_selected_window_to_foreground(int, const std::vector<std::int64_t>&, QComboBox*,
                                                       const QString&, const QString&) {}
void UIFunctions::comboBox_select_window_activated(int) {}
void UIFunctions::enum_all_visible_windows(std::int64_t, std::vector<std::string>&) {}
void UIFunctions::btn_reload_window_list_clicked() {}
void UIFunctions::set_bg_setting_ui_to_disable() {}
void UIFunctions::set_bg_setting_ui_to_start() {}
void UIFunctions::btn_bg_setting_check_init_clicked() {}
void UIFunctions::append_text_to_textEdit_bg_setting(const QString&) {}
void UIFunctions::set_comboBox_bg_setting_list_windows() {}
void UIFunctions::comboBox_bg_setting_list_windows_activated(int) {}
void UIFunctions::btn_bg_setting_bind_clicked() {}
void UIFunctions::set_btn_bg_setting_check_bg_screen_enabled() {}
void UIFunctions::btn_bg_setting_check_bg_screen_clicked() {}
void UIFunctions::set_label_bg_setting_check_bg_screen() {}
void UIFunctions::set_label_status(const QString&) {}
void UIFunctions::set_label_log(const QString&) {}
void UIFunctions::set_label_HP_detect(const QString&) {}
void UIFunctions::set_label_1_detect(const QString&) {}
void UIFunctions::set_label_2_detect(const QString&) {}
void UIFunctions::set_label_3_detect(const QString&) {}
void UIFunctions::set_label_4_detect(const QString&) {}
void UIFunctions::set_label_5_detect(const QString&) {}
void UIFunctions::set_label_6_detect(const QString&) {}
void UIFunctions::set_label_7_detect(const QString&) {}
void UIFunctions::set_label_8_detect(const QString&) {}
void UIFunctions::update_widget_enable_to_start() {}
void UIFunctions::update_widget_enable_to_stop() {}
void UIFunctions::all_widget_enable() {}
void UIFunctions::all_widget_disable() {}
void UIFunctions::trigger_stop_game(const QString&, const QString&) {}
void UIFunctions::btn_start_clicked() {}
void UIFunctions::btn_stop_clicked() {}
void UIFunctions::btn_bg_return_base_clicked() {}
void UIFunctions::set_log_viewer_html() {}
void UIFunctions::set_btn_stop_enabled() {}
void UIFunctions::set_bg_setting_bind_ui_to_enable() {}
