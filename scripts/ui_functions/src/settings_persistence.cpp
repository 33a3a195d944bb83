// Settings load/save and the language switch: thin slots over the settings
// table and the language table (dm_ui_run_panels / dm_ui_tables).
#include <map>

#include "common/identity.h"
#include "game_variables/variables.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"
#include "ui_run_panels/run_panels.h"
#include "ui_run_panels/settings_io.h"

namespace {

using Handler = void (*)(UIFunctions&, std::optional<int>);

// The settings handlers that loading and the language switch call by name.
const std::map<std::string, Handler>& settings_handlers() {
    static const std::map<std::string, Handler> m = {
        {"checkBox_delay_start_clicked", [](UIFunctions& w, std::optional<int>) { w.checkBox_delay_start_clicked(); }},
        {"checkBox_telegram_id_clicked", [](UIFunctions& w, std::optional<int>) { w.checkBox_telegram_id_clicked(); }},
        {"checkBox_search_zuve_clicked", [](UIFunctions& w, std::optional<int>) { w.checkBox_search_zuve_clicked(); }},
        {"checkBox_bf_farm_clicked", [](UIFunctions& w, std::optional<int>) { w.checkBox_bf_farm_clicked(); }},
        {"update_bf_farm_total_num_label",
         [](UIFunctions& w, std::optional<int>) { w.update_bf_farm_total_num_label(); }},
        {"checkBox_quellspire_farm_clicked",
         [](UIFunctions& w, std::optional<int>) { w.checkBox_quellspire_farm_clicked(); }},
        {"checkBox_EPIC_farm_clicked", [](UIFunctions& w, std::optional<int>) { w.checkBox_EPIC_farm_clicked(); }},
        {"checkBox_auto_dismantle_clicked",
         [](UIFunctions& w, std::optional<int>) { w.checkBox_auto_dismantle_clicked(); }},
        {"checkBox_detect_dead_clicked",
         [](UIFunctions& w, std::optional<int>) { w.checkBox_detect_dead_clicked(); }},
        {"checkBox_detect_HP_clicked", [](UIFunctions& w, std::optional<int>) { w.checkBox_detect_HP_clicked(); }},
        {"checkBox_HP_low_click_num_clicked",
         [](UIFunctions& w, std::optional<int>) { w.checkBox_HP_low_click_num_clicked(); }},
        {"checkBox_HP_low_click_num_2_clicked",
         [](UIFunctions& w, std::optional<int>) { w.checkBox_HP_low_click_num_2_clicked(); }},
        {"checkBox_fixed_interval_click_num_clicked",
         [](UIFunctions& w, std::optional<int>) { w.checkBox_fixed_interval_click_num_clicked(); }},
        {"checkBox_fixed_interval_click_num_2_clicked",
         [](UIFunctions& w, std::optional<int>) { w.checkBox_fixed_interval_click_num_2_clicked(); }},
        {"slider_fixed_interval_click_num_valueChanged",
         [](UIFunctions& w, std::optional<int> v) { w.slider_fixed_interval_click_num_valueChanged(v.value_or(0)); }},
        {"slider_fixed_interval_click_num_2_valueChanged",
         [](UIFunctions& w, std::optional<int> v) { w.slider_fixed_interval_click_num_2_valueChanged(v.value_or(0)); }},
        {"slider_dismantle_time_valueChanged",
         [](UIFunctions& w, std::optional<int> v) { w.slider_dismantle_time_valueChanged(v.value_or(0)); }},
        {"slider_resurrect_limit_valueChanged",
         [](UIFunctions& w, std::optional<int> v) { w.slider_resurrect_limit_valueChanged(v.value_or(0)); }},
        {"slider_escape_HP_valueChanged",
         [](UIFunctions& w, std::optional<int> v) { w.slider_escape_HP_valueChanged(v.value_or(0)); }},
        {"slider_escape_limit_valueChanged",
         [](UIFunctions& w, std::optional<int> v) { w.slider_escape_limit_valueChanged(v.value_or(0)); }},
        {"slider_escape_return_delay_valueChanged",
         [](UIFunctions& w, std::optional<int> v) { w.slider_escape_return_delay_valueChanged(v.value_or(0)); }},
        {"slider_HP_low_click_num_valueChanged",
         [](UIFunctions& w, std::optional<int> v) { w.slider_HP_low_click_num_valueChanged(v.value_or(0)); }},
        {"slider_HP_low_click_num_2_valueChanged",
         [](UIFunctions& w, std::optional<int> v) { w.slider_HP_low_click_num_2_valueChanged(v.value_or(0)); }},
    };
    return m;
}

}  // namespace

void UIFunctions::call_settings_handler(const std::string& name, std::optional<int> value) {
    const auto& m = settings_handlers();
    const auto it = m.find(name);
    if (it == m.end()) throw std::runtime_error("no settings handler " + name);
    it->second(*this, value);
}

ui_panels::PanelContext& UIFunctions::panel_context() {
    if (!panel_ctx_) {
        auto ctx = std::make_shared<ui_panels::PanelContext>();
        ctx->root = this;
        ctx->vars = &vars();
        ctx->logger = &logger;
        ctx->message_box = [this](const QString& title, const QString& text) { trigger_QMessageBox(title, text); };
        ctx->call_handler = [this](const std::string& name, std::optional<int> value) {
            call_settings_handler(name, value);
        };
        panel_ctx_ = std::move(ctx);
    }
    return *panel_ctx_;
}

ui_panels::LanguageButton& UIFunctions::language_button() {
    if (!language_button_) {
        language_button_ = std::make_shared<ui_panels::LanguageButton>(panel_context(), ui->btn_translate);
        translate_timer = &language_button_->timer();
    }
    return *language_button_;
}

void UIFunctions::load_default_value_to_ui() {}

void UIFunctions::load_cfg_to_ui() { ui_panels::load_cfg_to_widgets(panel_context()); }

void UIFunctions::save_ui_to_cfg() { ui_panels::save_widgets_to_cfg(panel_context(), vars().version()); }

void UIFunctions::trans_to_zh_TW() { ui_panels::apply_language(panel_context(), true); }

void UIFunctions::trans_to_en_US() { ui_panels::apply_language(panel_context(), false); }

// The two slots let no error go further than themselves.
void UIFunctions::btn_translate_clicked() {
    try {
        language_button().clicked();
    } catch (const std::exception& e) {
        logger.exception(std::string("btn_translate_clicked: ") + e.what());
    }
}

void UIFunctions::translate_timer_timeout() {
    try {
        language_button().timeout();
    } catch (const std::exception& e) {
        logger.exception(std::string("translate_timer_timeout: ") + e.what());
    }
}
