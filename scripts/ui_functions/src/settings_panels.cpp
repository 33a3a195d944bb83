// Settings panel handlers and the farm-point map editor (first, minimal
// form: every handler exists and does nothing yet).
#include "ui_functions/ui_functions.h"

void UIFunctions::delete_item_dict_key(const QString&) {}
void UIFunctions::clear_other_select(const QString&, const QString&) {}
QString UIFunctions::combobox_idx_to_item_name(int) { return QString(); }
void UIFunctions::checkBox_auto_atk_enemy_clicked() {}
void UIFunctions::checkBox_detect_warning_escape_clicked() {}
void UIFunctions::comboBox_1_activated(int) {}
void UIFunctions::comboBox_2_activated(int) {}
void UIFunctions::comboBox_3_activated(int) {}
void UIFunctions::comboBox_4_activated(int) {}
void UIFunctions::comboBox_5_activated(int) {}
void UIFunctions::comboBox_6_activated(int) {}
void UIFunctions::comboBox_7_activated(int) {}
void UIFunctions::comboBox_8_activated(int) {}
void UIFunctions::comboBox_expanded_1_activated(int) {}
void UIFunctions::comboBox_expanded_2_activated(int) {}
void UIFunctions::comboBox_expanded_3_activated(int) {}
void UIFunctions::comboBox_expanded_4_activated(int) {}
void UIFunctions::checkBox_delay_start_clicked() {}
void UIFunctions::lineEdit_delay_start_min_textChanged(const QString&) {}
void UIFunctions::lineEdit_delay_start_sec_textChanged(const QString&) {}
void UIFunctions::comboBox_bf_map_activated(const QString&) {}
void UIFunctions::comboBox_bf_map_mode_activated(int) {}
void UIFunctions::comboBox_bf_map_level_activated(int) {}
void UIFunctions::update_bf_map_point(std::optional<QPoint>, std::optional<QString>, std::optional<int>) {}
void UIFunctions::label_bf_map_img_mousePressEvent(QMouseEvent*) {}
void UIFunctions::label_bf_map_img_mouseReleaseEvent(QMouseEvent*) {}
void UIFunctions::label_bf_map_img_mouseMoveEvent(QMouseEvent*) {}
std::optional<std::pair<QString, int>> UIFunctions::bf_map_setting_find_nearest_point(const QPoint&, int) {
    return std::nullopt;
}
bool UIFunctions::bf_map_setting_is_nearest_point(const QPoint&, int, double) { return false; }
void UIFunctions::bf_map_setting_delete_nearest_point(const QPoint&) {}
void UIFunctions::btn_hotkey_reset_clicked() {}
void UIFunctions::comboBox_hotkey_activated(QComboBox*, const QString&, const QString&) {}
void UIFunctions::slider_timeout_value_changed(int) {}
void UIFunctions::checkBox_is_bg_mode_clicked() {}
void UIFunctions::checkBox_more_debug_info_clicked() {}
void UIFunctions::checkBox_extend_loading_time_clicked() {}
void UIFunctions::checkBox_telegram_id_clicked() {}
void UIFunctions::lineEdit_telegram_id_changed(const QString&) {}
void UIFunctions::btn_telegram_test_clicked() {}
void UIFunctions::lineEdit_telegram_name_changed(const QString&) {}
void UIFunctions::telegram_test_timer_timeout() {}
void UIFunctions::checkBox_search_zuve_clicked() {}
void UIFunctions::checkBox_detect_dead_clicked() {}
void UIFunctions::slider_resurrect_limit_valueChanged(int) {}
void UIFunctions::comboBox_resurrect_click_num_activated(int) {}
void UIFunctions::checkBox_detect_HP_clicked() {}
void UIFunctions::comboBox_escape_method_activated(int) {}
void UIFunctions::slider_escape_HP_valueChanged(int) {}
void UIFunctions::checkBox_return_to_afk_clicked() {}
void UIFunctions::checkBox_detect_atk_escape_clicked() {}
void UIFunctions::slider_escape_limit_valueChanged(int) {}
void UIFunctions::slider_escape_return_delay_valueChanged(int) {}
void UIFunctions::comboBox_cancel_fly_method_activated(int) {}
void UIFunctions::checkBox_auto_buy_water_clicked() {}
void UIFunctions::slider_HP_min_valueChanged(int) {}
void UIFunctions::slider_blue_min_valueChanged(int) {}
void UIFunctions::slider_white_min_valueChanged(int) {}
void UIFunctions::slider_tp_min_valueChanged(int) {}
void UIFunctions::slider_home_min_valueChanged(int) {}
void UIFunctions::checkBox_group_monster_clicked() {}
void UIFunctions::checkBox_is_orb_clicked() {}
void UIFunctions::checkBox_HP_low_click_num_clicked() {}
void UIFunctions::comboBox_HP_low_click_num_activated(int) {}
void UIFunctions::slider_HP_low_click_num_valueChanged(int) {}
void UIFunctions::checkBox_HP_low_click_num_2_clicked() {}
void UIFunctions::comboBox_HP_low_click_num_2_activated(int) {}
void UIFunctions::slider_HP_low_click_num_2_valueChanged(int) {}
void UIFunctions::checkBox_fixed_interval_click_num_clicked() {}
void UIFunctions::comboBox_fixed_interval_click_num_activated(int) {}
void UIFunctions::slider_fixed_interval_click_num_valueChanged(int) {}
void UIFunctions::checkBox_fixed_interval_click_num_2_clicked() {}
void UIFunctions::comboBox_fixed_interval_click_num_2_activated(int) {}
void UIFunctions::slider_fixed_interval_click_num_2_valueChanged(int) {}
void UIFunctions::comboBox_ai_infer_speed_activated(int) {}
void UIFunctions::comboBox_server_type_activated(int) {}
void UIFunctions::btn_ai_speed_test_clicked() {}
void UIFunctions::comboBox_zuve_area_activated(int) {}
void UIFunctions::comboBox_zuve_area_in_out_activated(int) {}
void UIFunctions::comboBox_zuve_dist_activated(int) {}
void UIFunctions::checkBox_bf_farm_clicked() {}
void UIFunctions::comboBox_bf_farm_activated(int) {}
void UIFunctions::update_bf_farm_total_num_label() {}
void UIFunctions::checkBox_bf_farm_start_directly_clicked() {}
void UIFunctions::checkBox_quellspire_farm_clicked() {}
void UIFunctions::checkBox_EPIC_farm_clicked() {}
void UIFunctions::comboBox_EPIC_area_activated(int) {}
void UIFunctions::checkBox_auto_dismantle_clicked() {}
void UIFunctions::comboBox_auto_dismantle_activated(int) {}
void UIFunctions::slider_dismantle_time_valueChanged(int) {}
