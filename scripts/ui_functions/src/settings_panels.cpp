// Settings panel handlers: action hotkeys, quick-slot items, hotkey timers,
// Telegram, farming modes and detection, survival, supply, dismantle and the
// general switches. Each handler writes its settings key at once, in memory
// (the file is written when the window closes), and sets the widgets that
// depend on it. Texts built from values come from label_texts.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "game_variables/variables.h"
#include "common/regular_file_qt.h"
#include "settings_panels/item_slots.h"
#include "settings_panels/label_texts.h"
#include "settings_panels/settings_tables.h"
#include "sub_widget/ai_model_speed_test.h"
#include "ui_functions/message_service.h"
#include "ui_functions/page_tables.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"

namespace {

using nlohmann::ordered_json;
namespace st = settings_tables;

bool cfg_zh(Variables& v) {
    const ordered_json j = v.cfg_contains("now_language") ? v.cfg_value("now_language") : ordered_json();
    return j.is_string() && j.get<std::string>() == "zh-TW";
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A switch: stores its state and sets its dependants to it, in order.
void apply_switch(Variables& v, const char* key, QCheckBox* box, std::initializer_list<QWidget*> dependants) {
    const bool on = box->isChecked();
    v.cfg_set(key, on);
    for (QWidget* w : dependants) w->setEnabled(on);
}

}  // namespace

// ============================================================ action hotkeys

void UIFunctions::comboBox_hotkey_activated(QComboBox* comboBox_obj, const QString& cfg_key, const QString& now_str) {
    const std::string key = cfg_key.toStdString();
    const std::string chosen = now_str.toStdString();
    std::vector<std::string> actions;
    for (const auto& row : page_tables::hotkey_configs()) actions.push_back(row.cfg_key);
    const auto holder = st::hotkey_holder(vars().cfg_snapshot(), actions, key, chosen);
    if (holder) {
        trigger_QMessageBox("ERROR", qs(st::hotkey_taken_message(chosen)));
        const ordered_json kept = vars().cfg_value(key);
        comboBox_obj->setCurrentText(kept.is_string() ? qs(kept.get<std::string>()) : QString());
        return;
    }
    vars().cfg_set(key, chosen);
}

void UIFunctions::btn_hotkey_reset_clicked() {
    // No is the default: Enter alone must not undo all 26 bindings.
    const auto answer = messages().question(this, QString::fromUtf8("確認"),
                                            QString::fromUtf8("確定要重置熱鍵為遊戲內預設值嗎？"), QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    for (const auto& row : page_tables::hotkey_configs())
        vars().cfg_set(row.cfg_key, vars().now_default_cfg.value(row.cfg_key, row.default_key));
    for (const auto& row : page_tables::hotkey_configs()) {
        if (auto* box = findChild<QComboBox*>(qs(row.selector)))
            box->setCurrentText(qs(vars().cfg_value(row.cfg_key).get<std::string>()));
    }
    trigger_QMessageBox("INFO", QString::fromUtf8("熱鍵已重置為遊戲內預設值 (Hotkeys have been reset to in-game default values)"));
}

// =============================================================== quick slots

QString UIFunctions::combobox_idx_to_item_name(int now_idx) {
    std::vector<std::string> kinds;
    for (const auto& k : item_combobox_list) kinds.push_back(k.toStdString());
    const auto kind = item_slots::kind_at(kinds, now_idx);
    if (!kind) {
        logger.info("ERROR, combobox_idx_to_item_name() now_idx error");
        return QString();
    }
    return qs(*kind);
}

void UIFunctions::delete_item_dict_key(const QString& value) {
    vars().cfg_update([&](ordered_json& cfg) { item_slots::delete_slot(cfg["item_dict"], value.toStdString()); });
}

void UIFunctions::clear_other_select(const QString& combobox_id, const QString& key) {
    const auto slot = item_slots::slot_of(vars().cfg_value("item_dict"), key.toStdString());
    if (!slot || *slot == combobox_id.toStdString()) return;
    const auto* q = st::find_quick_slot(*slot);
    if (!q) {
        logger.info("ERROR, clear_other_select() value error");
        return;
    }
    // The combo's own handler (index 0) removes the old entry and its icon.
    if (auto* box = findChild<QComboBox*>(qs(q->combo))) box->setCurrentIndex(0);
}

void UIFunctions::quick_slot_changed(const QString& slot, int now_idx) {
    const auto* q = st::find_quick_slot(slot.toStdString());
    auto* label = q ? findChild<QLabel*>(qs(q->icon_label)) : nullptr;
    if (!q || !label) return;
    if (now_idx == 0) {
        delete_item_dict_key(slot);
        label->clear();
        label->setText(qs(q->empty_text));
        return;
    }
    const QString item_name = combobox_idx_to_item_name(now_idx);
    clear_other_select(slot, item_name);
    delete_item_dict_key(slot);
    vars().cfg_update([&](ordered_json& cfg) { cfg["item_dict"][item_name.toStdString()] = slot.toStdString(); });
    label->setPixmap(regular_file::pixmap(data_path(qs(st::item_icon_path(item_name.toStdString())))));
}

void UIFunctions::comboBox_1_activated(int now_idx) { quick_slot_changed("1", now_idx); }
void UIFunctions::comboBox_2_activated(int now_idx) { quick_slot_changed("2", now_idx); }
void UIFunctions::comboBox_3_activated(int now_idx) { quick_slot_changed("3", now_idx); }
void UIFunctions::comboBox_4_activated(int now_idx) { quick_slot_changed("4", now_idx); }
void UIFunctions::comboBox_5_activated(int now_idx) { quick_slot_changed("5", now_idx); }
void UIFunctions::comboBox_6_activated(int now_idx) { quick_slot_changed("6", now_idx); }
void UIFunctions::comboBox_7_activated(int now_idx) { quick_slot_changed("7", now_idx); }
void UIFunctions::comboBox_8_activated(int now_idx) { quick_slot_changed("8", now_idx); }
void UIFunctions::comboBox_expanded_1_activated(int now_idx) { quick_slot_changed("expanded_1", now_idx); }
void UIFunctions::comboBox_expanded_2_activated(int now_idx) { quick_slot_changed("expanded_2", now_idx); }
void UIFunctions::comboBox_expanded_3_activated(int now_idx) { quick_slot_changed("expanded_3", now_idx); }
void UIFunctions::comboBox_expanded_4_activated(int now_idx) { quick_slot_changed("expanded_4", now_idx); }

// ============================================================= hotkey timers

void UIFunctions::checkBox_HP_low_click_num_clicked() {
    apply_switch(vars(), "is_HP_low_click_num", ui->checkBox_HP_low_click_num,
                 {ui->comboBox_HP_low_click_num, ui->slider_HP_low_click_num, ui->label_HP_low_click_num});
}
void UIFunctions::checkBox_HP_low_click_num_2_clicked() {
    apply_switch(vars(), "is_HP_low_click_num_2", ui->checkBox_HP_low_click_num_2,
                 {ui->comboBox_HP_low_click_num_2, ui->slider_HP_low_click_num_2, ui->label_HP_low_click_num_2});
}
void UIFunctions::checkBox_fixed_interval_click_num_clicked() {
    apply_switch(vars(), "is_fixed_interval_click_num", ui->checkBox_fixed_interval_click_num,
                 {ui->comboBox_fixed_interval_click_num, ui->slider_fixed_interval_click_num,
                  ui->label_fixed_interval_click_num});
}
void UIFunctions::checkBox_fixed_interval_click_num_2_clicked() {
    apply_switch(vars(), "is_fixed_interval_click_num_2", ui->checkBox_fixed_interval_click_num_2,
                 {ui->comboBox_fixed_interval_click_num_2, ui->slider_fixed_interval_click_num_2,
                  ui->label_fixed_interval_click_num_2});
}

void UIFunctions::comboBox_HP_low_click_num_activated(int) {
    vars().cfg_set("HP_low_click_hotkey", ui->comboBox_HP_low_click_num->currentText().toStdString());
}
void UIFunctions::comboBox_HP_low_click_num_2_activated(int) {
    vars().cfg_set("HP_low_click_hotkey_2", ui->comboBox_HP_low_click_num_2->currentText().toStdString());
}
void UIFunctions::comboBox_fixed_interval_click_num_activated(int) {
    vars().cfg_set("fixed_interval_click_hotkey", ui->comboBox_fixed_interval_click_num->currentText().toStdString());
}
void UIFunctions::comboBox_fixed_interval_click_num_2_activated(int) {
    vars().cfg_set("fixed_interval_click_hotkey_2",
                   ui->comboBox_fixed_interval_click_num_2->currentText().toStdString());
}

void UIFunctions::slider_HP_low_click_num_valueChanged(int value) {
    vars().cfg_set("HP_low_click_num_percent", value);
    ui->label_HP_low_click_num->setText(qs(label_texts::hp_threshold(value, cfg_zh(vars()))));
}
void UIFunctions::slider_HP_low_click_num_2_valueChanged(int value) {
    vars().cfg_set("HP_low_click_num_percent_2", value);
    ui->label_HP_low_click_num_2->setText(qs(label_texts::hp_threshold(value, cfg_zh(vars()))));
}
void UIFunctions::slider_fixed_interval_click_num_valueChanged(int value) {
    vars().cfg_set("fixed_interval_click_num_time", value);
    ui->label_fixed_interval_click_num->setText(qs(label_texts::fixed_interval(value, cfg_zh(vars()))));
}
void UIFunctions::slider_fixed_interval_click_num_2_valueChanged(int value) {
    vars().cfg_set("fixed_interval_click_num_2_time", value);
    ui->label_fixed_interval_click_num_2->setText(qs(label_texts::fixed_interval(value, cfg_zh(vars()))));
}

// ================================================================== Telegram

void UIFunctions::checkBox_telegram_id_clicked() {
    apply_switch(vars(), "is_telegram_id", ui->checkBox_telegram_id,
                 {ui->lineEdit_telegram_id, ui->lineEdit_telegram_name, ui->btn_telegram_test,
                  ui->label_telegram_name});
}

void UIFunctions::lineEdit_telegram_id_changed(const QString& my_str) {
    vars().cfg_set("telegram_id", my_str.toStdString());
}

void UIFunctions::lineEdit_telegram_name_changed(const QString& my_str) {
    vars().cfg_set("telegram_msg_name", my_str.toStdString());
}

void UIFunctions::btn_telegram_test_clicked() {
    // One count-down at a time: a click while one runs (the button can be
    // enabled again by the switch or by the run controls) restarts it
    // instead of leaving a second timer running.
    if (telegram_test_timer) {
        telegram_test_timer->stop();
        telegram_test_timer->deleteLater();
        telegram_test_timer = nullptr;
    }
    // The count is set before the request is raised: the test worker may
    // answer a refused or failed test (count 0) at once, and that answer
    // must not be overwritten.
    vars().telegram_test_remaining_time = 60;
    vars().light_func_start_flag = true;
    ui->btn_telegram_test->setEnabled(false);
    telegram_test_timer = new QTimer(this);
    QObject::connect(telegram_test_timer, &QTimer::timeout, this, [this] { telegram_test_timer_timeout(); });
    telegram_test_timer->start(1000);
}

void UIFunctions::telegram_test_timer_timeout() {
    const int left = --vars().telegram_test_remaining_time;
    if (left <= 0) {
        ui->btn_telegram_test->setText("Test");
        if (telegram_test_timer) telegram_test_timer->stop();
        ui->btn_telegram_test->setEnabled(true);
    } else {
        ui->btn_telegram_test->setText(QString::number(left));
    }
}

// ============================================ farming modes and detection

void UIFunctions::farm_mode_clicked(int mode) {
    const auto& modes = st::farm_modes();
    const auto& m = modes[std::size_t(mode)];
    auto* box = findChild<QCheckBox*>(qs(m.check_box));
    QWidget* level = m.level_combo.empty() ? nullptr : findChild<QWidget*>(qs(m.level_combo));
    if (!box) return;
    if (!box->isChecked()) {
        vars().cfg_set(m.cfg_key, false);
        if (level) level->setEnabled(false);
        return;
    }
    vars().cfg_set(m.cfg_key, true);
    if (level) level->setEnabled(true);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (int(i) == mode) continue;
        auto* other = findChild<QCheckBox*>(qs(modes[i].check_box));
        if (other && other->isChecked()) {
            other->setChecked(false);
            farm_mode_clicked(int(i));
        }
    }
    ui->comboBox_escape_method->setCurrentIndex(m.escape_preset);
    comboBox_escape_method_activated(m.escape_preset);
}

void UIFunctions::checkBox_bf_farm_clicked() { farm_mode_clicked(0); }
void UIFunctions::checkBox_quellspire_farm_clicked() { farm_mode_clicked(1); }
void UIFunctions::checkBox_EPIC_farm_clicked() { farm_mode_clicked(2); }

void UIFunctions::comboBox_escape_method_activated(int now_idx) { vars().cfg_set("escape_method", now_idx); }

void UIFunctions::comboBox_bf_farm_activated(int now_idx) {
    vars().cfg_set("bf_farm_area", now_idx);
    update_bf_farm_total_num_label();
}

void UIFunctions::comboBox_EPIC_area_activated(int now_idx) { vars().cfg_set("EPIC_area", now_idx); }

void UIFunctions::checkBox_bf_farm_start_directly_clicked() {
    vars().cfg_set("is_bf_farm_start_directly", ui->checkBox_bf_farm_start_directly->isChecked());
}

void UIFunctions::checkBox_search_zuve_clicked() {
    apply_switch(vars(), "is_search_zuve", ui->checkBox_search_zuve,
                 {ui->comboBox_zuve_area, ui->comboBox_zuve_area_in_out, ui->label_zuve_dist, ui->comboBox_zuve_dist});
    if (!ui->checkBox_search_zuve->isChecked()) return;
    if (cfg_zh(vars()))
        trigger_QMessageBox(QString::fromUtf8("提醒"), QString::fromUtf8("激戰尋王功能目前無法使用, 請勿勾選此功能"));
    else
        trigger_QMessageBox("Warning", "BF boss search function is currently unavailable, please do not select this mode");
}

void UIFunctions::comboBox_zuve_area_activated(int now_idx) { vars().cfg_set("zuve_area", now_idx); }
void UIFunctions::comboBox_zuve_area_in_out_activated(int now_idx) { vars().cfg_set("zuve_area_in_out", now_idx); }
void UIFunctions::comboBox_zuve_dist_activated(int now_idx) { vars().cfg_set("zuve_dist", now_idx); }
void UIFunctions::comboBox_ai_infer_speed_activated(int now_idx) {
    vars().cfg_set("ai_infer_speed", now_idx);
    publish_main_app_view();
}

void UIFunctions::btn_ai_speed_test_clicked() {
    const bool zh = cfg_zh(vars());
    if (vars().start_flag) {
        messages().information(this, zh ? QString::fromUtf8("錯誤") : QStringLiteral("ERROR"),
                               zh ? QString::fromUtf8("請先 停止掛機, 再按此按鈕") : QStringLiteral("Please stop running"));
        return;
    }
    vars().ai_speed_test_start = true;
    run_ai_speed_test_dialog();
    vars().ai_speed_test_start = false;
}

void UIFunctions::run_ai_speed_test_dialog() {
    // The window deletes itself when it closes.
    auto* dialog = new AI_MODEL_SPEED_TEST(this);
    dialog->exec();
}

// ================================================================== survival

void UIFunctions::checkBox_detect_dead_clicked() {
    apply_switch(vars(), "is_detect_dead", ui->checkBox_detect_dead,
                 {ui->label_resurrect_limit, ui->slider_resurrect_limit, ui->label_resurrect_click_num,
                  ui->comboBox_resurrect_click_num});
}

void UIFunctions::checkBox_detect_HP_clicked() {
    apply_switch(vars(), "is_detect_HP", ui->checkBox_detect_HP,
                 {ui->comboBox_escape_method, ui->label_escape_HP, ui->slider_escape_HP, ui->label_escape_limit,
                  ui->slider_escape_limit, ui->label_escape_return_delay, ui->slider_escape_return_delay});
}

void UIFunctions::checkBox_return_to_afk_clicked() {
    vars().cfg_set("is_return_to_afk", ui->checkBox_return_to_afk->isChecked());
}
void UIFunctions::checkBox_detect_atk_escape_clicked() {
    vars().cfg_set("is_detect_atk_escape", ui->checkBox_detect_atk_escape->isChecked());
}
void UIFunctions::checkBox_detect_warning_escape_clicked() {
    vars().cfg_set("is_detect_warning_escape", ui->checkBox_detect_warning_escape->isChecked());
}

void UIFunctions::slider_resurrect_limit_valueChanged(int value) {
    vars().cfg_set("slider_resurrect_limit", value);
    ui->label_resurrect_limit->setText(qs(label_texts::resurrect_limit(value, cfg_zh(vars()))));
}
void UIFunctions::slider_escape_HP_valueChanged(int value) {
    vars().cfg_set("slider_escape_HP", value);
    ui->label_escape_HP->setText(qs(label_texts::hp_threshold(value, cfg_zh(vars()))));
}
void UIFunctions::slider_escape_limit_valueChanged(int value) {
    vars().cfg_set("slider_escape_limit", value);
    ui->label_escape_limit->setText(qs(label_texts::escape_limit(value, cfg_zh(vars()))));
}
void UIFunctions::slider_escape_return_delay_valueChanged(int value) {
    vars().cfg_set("slider_escape_return_delay", value);
    ui->label_escape_return_delay->setText(qs(label_texts::escape_return_delay(value, cfg_zh(vars()))));
}

void UIFunctions::comboBox_resurrect_click_num_activated(int) {
    vars().cfg_set("resurrect_click_hotkey", ui->comboBox_resurrect_click_num->currentText().toStdString());
}
void UIFunctions::comboBox_cancel_fly_method_activated(int now_idx) { vars().cfg_set("cancel_fly_method", now_idx); }

// ================================================ supply, dismantle, general

void UIFunctions::slider_HP_min_valueChanged(int value) {
    vars().cfg_set("slider_HP_min", value);
    ui->label_HP_min->setText(qs(label_texts::restock_threshold(value)));
}
void UIFunctions::slider_blue_min_valueChanged(int value) {
    vars().cfg_set("slider_blue_min", value);
    ui->label_blue_min->setText(qs(label_texts::restock_threshold(value)));
}
void UIFunctions::slider_white_min_valueChanged(int value) {
    vars().cfg_set("slider_white_min", value);
    ui->label_white_min->setText(qs(label_texts::restock_threshold(value)));
}
void UIFunctions::slider_tp_min_valueChanged(int value) {
    vars().cfg_set("slider_tp_min", value);
    ui->label_tp_min->setText(qs(label_texts::restock_threshold(value)));
}
void UIFunctions::slider_home_min_valueChanged(int value) {
    vars().cfg_set("slider_home_min", value);
    ui->label_home_min->setText(qs(label_texts::restock_threshold(value)));
}

void UIFunctions::checkBox_auto_buy_water_clicked() {
    vars().cfg_set("is_auto_buy_water", ui->checkBox_auto_buy_water->isChecked());
}

void UIFunctions::checkBox_auto_dismantle_clicked() {
    apply_switch(vars(), "is_dismantle", ui->checkBox_auto_dismantle,
                 {ui->comboBox_auto_dismantle, ui->label_dismantle_time, ui->slider_dismantle_time});
}
void UIFunctions::comboBox_auto_dismantle_activated(int now_idx) { vars().cfg_set("dismantle_IR", now_idx); }
void UIFunctions::slider_dismantle_time_valueChanged(int value) {
    vars().cfg_set("dismantle_time", value);
    ui->label_dismantle_time->setText(qs(label_texts::dismantle_interval(value, cfg_zh(vars()))));
}

void UIFunctions::checkBox_group_monster_clicked() {
    vars().cfg_set("is_group_monster", ui->checkBox_group_monster->isChecked());
}
void UIFunctions::checkBox_is_orb_clicked() { vars().cfg_set("is_orb", ui->checkBox_is_orb->isChecked()); }
void UIFunctions::checkBox_auto_atk_enemy_clicked() {
    vars().cfg_set("is_auto_atk_enemy", ui->checkBox_auto_atk_enemy->isChecked());
}

void UIFunctions::checkBox_delay_start_clicked() {
    apply_switch(vars(), "is_delay_start", ui->checkBox_delay_start,
                 {ui->lineEdit_delay_start_min, ui->lineEdit_delay_start_sec});
}

namespace {
int whole_number_or_zero(const QString& s) {
    bool ok = false;
    const int n = s.toInt(&ok, 10);
    return ok ? n : 0;
}
}  // namespace

void UIFunctions::lineEdit_delay_start_min_textChanged(const QString& my_str) {
    vars().cfg_set("delay_start_min", whole_number_or_zero(my_str));
}
void UIFunctions::lineEdit_delay_start_sec_textChanged(const QString& my_str) {
    vars().cfg_set("delay_start_sec", whole_number_or_zero(my_str));
}

void UIFunctions::slider_timeout_value_changed(int value) {
    vars().cfg_set("slider_timeout", value);
    ui->label_slider_timeout->setText(qs(label_texts::timeout_seconds(value)));
}

void UIFunctions::checkBox_is_bg_mode_clicked() {
    vars().cfg_set("is_bg_mode", ui->checkBox_is_bg_mode->isChecked());
    publish_main_app_view();
    if (!ui->checkBox_is_bg_mode->isChecked()) return;
    trigger_QMessageBox(
        "WARNING",
        QString::fromUtf8("警告! 使用背景執行請自行承擔任何遊戲風險, 因為背景執行不是人為操控方式, 因此不能保證不被抓到 "
                          "(Using background mode may involve risks. Since it is not human-controlled, we cannot "
                          "guarantee that you will not be caught)"));
}

void UIFunctions::checkBox_more_debug_info_clicked() {
    vars().cfg_set("is_more_debug_info", ui->checkBox_more_debug_info->isChecked());
}
void UIFunctions::checkBox_extend_loading_time_clicked() {
    vars().cfg_set("is_extend_loading_time", ui->checkBox_extend_loading_time->isChecked());
}
