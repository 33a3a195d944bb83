#include "ui_run_panels/settings_io.h"
#include "common/regular_file_qt.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "game_variables/variables.h"
#include "ui_tables/language_table.h"
#include "ui_tables/settings_table.h"

namespace ui_panels {

namespace {

using Json = nlohmann::ordered_json;
using ui_tables::SettingsRow;
using ui_tables::WidgetKind;

QString qs(const std::string& s) { return QString::fromStdString(s); }

Json default_of(const Variables& v, const std::string& key) {
    const auto it = v.now_default_cfg.find(key);
    return it == v.now_default_cfg.end() ? Json() : *it;
}

// The value the widget of `row` shows; a stored value that does not fit is
// replaced by the default in the settings too, so every reader sees the same.
Json value_for(PanelContext& ctx, const SettingsRow& row) {
    Variables& v = *ctx.vars;
    const Json stored = v.cfg_contains(row.key) ? v.cfg_value(row.key) : Json();
    const ui_tables::LoadValue lv = ui_tables::checked_load_value(row, stored, default_of(v, row.key));
    if (!lv.why.empty()) {
        ctx.logger->warning("load cfg: " + row.key + " " + lv.why + "; default used");
        v.cfg_set(row.key, lv.value);
    }
    return lv.value;
}

void load_row(PanelContext& ctx, const SettingsRow& row) {
    const Json value = value_for(ctx, row);
    QWidget* root = ctx.root;
    switch (row.kind) {
        case WidgetKind::CheckBox: widget<QCheckBox>(root, row.widget)->setChecked(value.get<bool>()); break;
        case WidgetKind::Slider: widget<QSlider>(root, row.widget)->setValue(value.get<int>()); break;
        case WidgetKind::ComboIndex: widget<QComboBox>(root, row.widget)->setCurrentIndex(value.get<int>()); break;
        case WidgetKind::ComboText: {
            QComboBox* box = widget<QComboBox>(root, row.widget);
            const QString text = qs(value.get<std::string>());
            QString shown = text;
            if (box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
                if (ctx.vars->vk_code(value.get<std::string>())) {
                    // A key the engine can press is offered as it is: replacing
                    // it by the first entry could make two keys clash.
                    ctx.logger->warning("load cfg: " + row.key + " holds a key name the selector does not offer: " +
                                        value.get<std::string>());
                    box->addItem(text);
                } else {
                    // One it cannot press would end every run at its first press.
                    const Json dflt = default_of(*ctx.vars, row.key);
                    ctx.logger->warning("load cfg: " + row.key + " holds the key name " + value.get<std::string>() +
                                        ", which cannot be pressed; default " + dflt.dump() + " used");
                    ctx.vars->cfg_set(row.key, dflt);
                    shown = qs(dflt.get<std::string>());
                }
            }
            box->setCurrentText(shown);
            break;
        }
        case WidgetKind::LineEditNumber:
            widget<QLineEdit>(root, row.widget)->setText(QString::number(value.get<long long>()));
            break;
        case WidgetKind::LineEditText: widget<QLineEdit>(root, row.widget)->setText(qs(value.get<std::string>())); break;
    }
    switch (row.after) {
        case ui_tables::AfterLoad::None: break;
        case ui_tables::AfterLoad::Handler: ctx.call_handler(row.handler, std::nullopt); break;
        case ui_tables::AfterLoad::HandlerWithValue: ctx.call_handler(row.handler, value.get<int>()); break;
    }
}

Json read_row(QWidget* root, const SettingsRow& row) {
    switch (row.kind) {
        case WidgetKind::CheckBox: return widget<QCheckBox>(root, row.widget)->isChecked();
        case WidgetKind::Slider: return widget<QSlider>(root, row.widget)->value();
        case WidgetKind::ComboIndex: return widget<QComboBox>(root, row.widget)->currentIndex();
        case WidgetKind::ComboText: return widget<QComboBox>(root, row.widget)->currentText().toStdString();
        case WidgetKind::LineEditNumber:
            return ui_tables::whole_number_or_zero(widget<QLineEdit>(root, row.widget)->text().toStdString());
        case WidgetKind::LineEditText: return widget<QLineEdit>(root, row.widget)->text().toStdString();
    }
    return Json();
}

}  // namespace

void load_cfg_to_widgets(PanelContext& ctx) {
    const auto& table = ui_tables::settings_table();
    load_row(ctx, table.front());

    // Quick slots: the pairs are copied first, because every selector change
    // runs a handler that rewrites item_dict.
    const Json item_dict = ctx.vars->cfg_value("item_dict");
    for (const auto& [selector, index] : ui_tables::quick_slot_assignments(item_dict, ctx.vars->item_combobox_list))
        widget<QComboBox>(ctx.root, selector)->setCurrentIndex(index);

    for (std::size_t i = 1; i < table.size(); ++i) load_row(ctx, table[i]);

    apply_language(ctx, ctx.zh());
}

void save_widgets_to_cfg(PanelContext& ctx, const std::string& version) {
    ctx.logger->info("save cfg file");
    ctx.vars->cfg_set("version", version);
    for (const SettingsRow& row : ui_tables::settings_table()) ctx.vars->cfg_set(row.key, read_row(ctx.root, row));
    ctx.vars->save_cfg();
    ctx.logger->info("save cfg file DONE");
}

void apply_language(PanelContext& ctx, bool zh) {
    for (const ui_tables::LanguageRow& row : ui_tables::language_table()) {
        const QString text = qs(zh ? row.zh : row.en);
        switch (row.property) {
            case ui_tables::TextProperty::Text: {
                QWidget* w = widget<QWidget>(ctx.root, row.widget);
                if (auto* b = qobject_cast<QAbstractButton*>(w))
                    b->setText(text);
                else if (auto* l = qobject_cast<QLabel*>(w))
                    l->setText(text);
                else
                    throw std::runtime_error("widget " + row.widget + " has no text");
                break;
            }
            case ui_tables::TextProperty::Title: widget<QGroupBox>(ctx.root, row.widget)->setTitle(text); break;
            case ui_tables::TextProperty::Rerender:
                if (row.slider.empty())
                    ctx.call_handler(row.handler, std::nullopt);
                else
                    ctx.call_handler(row.handler, widget<QSlider>(ctx.root, row.slider)->value());
                break;
        }
    }
}

LanguageButton::LanguageButton(PanelContext& ctx, QAbstractButton* button) : ctx_(ctx), button_(button) {
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, button_, [this] { timeout(); });
}

void LanguageButton::clicked() {
    button_->setEnabled(false);
    button_->setIcon(regular_file::icon(QString::fromStdString(ctx_.vars->abs_path("data/icons/check.png").string())));
    const ui_tables::LanguageToggle t = ui_tables::toggle_language(ctx_.zh() ? "zh-TW" : "en-US");
    ctx_.vars->cfg_set("now_language", t.new_language);
    apply_language(ctx_, !t.to_english);
    ctx_.message_box(qs(t.title), qs(t.message));
    timer_.start();
}

void LanguageButton::timeout() {
    timer_.stop();
    button_->setIcon(
        regular_file::icon(QString::fromStdString(ctx_.vars->abs_path("data/icons/translate.png").string())));
    button_->setEnabled(true);
}

}  // namespace ui_panels
