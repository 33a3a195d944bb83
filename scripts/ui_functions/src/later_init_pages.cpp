// The page set-ups of the second construction step: fonts, fixed selector
// items, hidden and disabled widgets, validators, replaced event handlers and
// the connection of every widget to its handler. Items always go in before
// a selector is connected, so filling a selector never runs its slot.
#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImageReader>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <filesystem>
#include <stdexcept>

#include "sub_widget/animations.h"
#include "common/regular_file_qt.h"
#include "sub_widget/loading_popup.h"
#include "sub_widget/version_log.h"
#include "game_variables/variables.h"
#include "ui_functions/guide_document.h"
#include "ui_functions/page_tables.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"

namespace {

// A widget of the layout by object name; a layout without it is an error
// that names the widget.
template <class T>
T* widget(QObject* root, const QString& name) {
    T* w = root->findChild<T*>(name);
    if (!w) throw std::runtime_error("main window layout has no widget '" + name.toStdString() + "'");
    return w;
}

QStringList to_qt(const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& s : items) out << QString::fromStdString(s);
    return out;
}

}  // namespace

// ----------------------------------------------------------------- home

void UIFunctions::setup_home_page() {
    auto click = [this](QAbstractButton* b, void (UIFunctions::*slot)()) {
        connect(b, &QAbstractButton::clicked, this, guarded_slot(slot));
    };
    auto check = [&](QCheckBox* b, void (UIFunctions::*slot)()) {
        b->setFont(change_font("version_log"));
        click(b, slot);
    };
    ui->label_log->setFont(change_font("label_log"));
    ui->btn_start->setFont(change_font("normal_btn"));
    click(ui->btn_start, &UIFunctions::btn_start_clicked);
    ui->btn_stop->setFont(change_font("normal_btn"));
    click(ui->btn_stop, &UIFunctions::btn_stop_clicked);
    ui->btn_stop->setEnabled(false);
    click(ui->btn_bg_return_base, &UIFunctions::btn_bg_return_base_clicked);
    ui->btn_bg_return_base->hide();
    ui->label_select_window->setFont(change_font("label_log"));
    ui->comboBox_select_window->addItem(" ");
    setup_selector(ui->comboBox_select_window);
    connect(ui->comboBox_select_window, &QComboBox::activated, this,
            guarded_slot(&UIFunctions::comboBox_select_window_activated));
    ui->btn_reload_window_list->setFont(change_font("normal_btn_ch"));
    click(ui->btn_reload_window_list, &UIFunctions::btn_reload_window_list_clicked);
    ui->label_cpu_usage->setFont(change_font("label_log"));
    ui->label_HP->setFont(change_font("label_log"));
    check(ui->checkBox_delay_start, &UIFunctions::checkBox_delay_start_clicked);
    delay_min_validator_ = std::make_unique<QIntValidator>(0, 9999);
    delay_sec_validator_ = std::make_unique<QIntValidator>(0, 9999);
    ui->lineEdit_delay_start_min->setValidator(delay_min_validator_.get());
    ui->lineEdit_delay_start_sec->setValidator(delay_sec_validator_.get());
    connect(ui->lineEdit_delay_start_min, &QLineEdit::textChanged, this,
            guarded_slot(&UIFunctions::lineEdit_delay_start_min_textChanged));
    connect(ui->lineEdit_delay_start_sec, &QLineEdit::textChanged, this,
            guarded_slot(&UIFunctions::lineEdit_delay_start_sec_textChanged));
    check(ui->checkBox_bf_farm_start_directly, &UIFunctions::checkBox_bf_farm_start_directly_clicked);
    check(ui->checkBox_return_to_afk, &UIFunctions::checkBox_return_to_afk_clicked);
    check(ui->checkBox_detect_atk_escape, &UIFunctions::checkBox_detect_atk_escape_clicked);
    check(ui->checkBox_auto_buy_water, &UIFunctions::checkBox_auto_buy_water_clicked);
    check(ui->checkBox_auto_atk_enemy, &UIFunctions::checkBox_auto_atk_enemy_clicked);
    ui->checkBox_auto_atk_enemy->hide();
    check(ui->checkBox_detect_warning_escape, &UIFunctions::checkBox_detect_warning_escape_clicked);
}

// ------------------------------------------------------ guide and about

void UIFunctions::setup_guide_about_pages() {
    ui->label_guide_title->setStyleSheet("color: rgb(200, 200, 200);");
    ui->label_guide_title->setFont(change_font("version_log_title", true));
    // The guide's pictures are named relative to the working folder.
    ui->textEdit_guide->document()->setBaseUrl(
        QUrl::fromLocalFile(QString::fromStdString((std::filesystem::absolute(vars().work_dir) / "").string())));
    ui->textEdit_guide->setHtml(guide_document::html());
    ui->textEdit_guide->setStyleSheet(guide_document::style_sheet());
    ui->textEdit_guide->setFont(change_font("version_log"));

    // The logo is large: it is decoded straight to the label's height.
    const QString logo = data_path("data/images/app_logo_long.png");
    std::string why;
    QByteArray bytes = regular_file::read_bytes(logo, &why);
    if (!why.empty()) throw std::runtime_error("about-page logo missing or unreadable: " + why);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    const int h = std::max(1, ui->about_label->height());
    if (full.isValid() && full.height() > 0) {
        reader.setScaledSize(QSize(std::max(1, qRound(double(full.width()) * h / full.height())), h));
    }
    temp_img = reader.read();  // bytes that are no picture leave an empty image
    about_label_img = QPixmap::fromImage(temp_img);
    if (!about_label_img.isNull()) {
        ui->about_label->setPixmap(about_label_img.scaledToHeight(h, Qt::SmoothTransformation));
    }
    route_mouse(ui->about_label, [this](QMouseEvent* e) { open_url(e); }, nullptr, nullptr);

    connect(ui->btn_version, &QPushButton::clicked, this, guarded_slot(&UIFunctions::open_version_log));
    ui->btn_version->setFont(change_font("normal_btn"));
    ui->btn_feedback->setFont(change_font("normal_btn_ch"));
    connect(ui->btn_feedback, &QPushButton::clicked, this, guarded_slot(&UIFunctions::btn_feedback_clicked));
    ui->btn_send_app_log->setFont(change_font("normal_btn_ch"));
    connect(ui->btn_send_app_log, &QPushButton::clicked, this, guarded_slot(&UIFunctions::btn_send_app_log_clicked));

    version_log_win = std::make_unique<Version_Log>();
    version_log_win->text_label->setFont(change_font("version_log_title", true));
    version_log_win->text_edit->setFont(change_font("version_log"));
}

// ---------------------------------------------------- farm-point editor

void UIFunctions::setup_farm_point_page() {
    bf_level_list = to_qt(page_tables::bf_level_list());
    epic_hs_level_list = to_qt(page_tables::epic_hs_level_list());
    epic_ts_level_list = to_qt(page_tables::epic_ts_level_list());

    ui->label_choose_map->setFont(change_font("version_log"));
    ui->comboBox_bf_map->addItems(to_qt(page_tables::bf_map_items()));
    setup_selector(ui->comboBox_bf_map);
    connect(ui->comboBox_bf_map, &QComboBox::currentTextChanged, this,
            guarded_slot(&UIFunctions::comboBox_bf_map_activated));

    ui->label_bf_map_mode->setFont(change_font("version_log"));
    ui->comboBox_bf_map_mode->addItems(to_qt(page_tables::bf_map_mode_items()));
    setup_selector(ui->comboBox_bf_map_mode);
    connect(ui->comboBox_bf_map_mode, &QComboBox::currentIndexChanged, this,
            guarded_slot(&UIFunctions::comboBox_bf_map_mode_activated));

    ui->label_bf_map_level->setFont(change_font("version_log"));
    ui->label_bf_map_level->hide();
    ui->comboBox_bf_map_level->addItems(bf_level_list + epic_hs_level_list + epic_ts_level_list);
    setup_selector(ui->comboBox_bf_map_level);
    connect(ui->comboBox_bf_map_level, &QComboBox::currentIndexChanged, this,
            guarded_slot(&UIFunctions::comboBox_bf_map_level_activated));
    ui->comboBox_bf_map_level->hide();

    ui->label_bf_map_img->setMouseTracking(true);
    route_mouse(
        ui->label_bf_map_img, [this](QMouseEvent* e) { label_bf_map_img_mousePressEvent(e); },
        [this](QMouseEvent* e) { label_bf_map_img_mouseReleaseEvent(e); },
        [this](QMouseEvent* e) { label_bf_map_img_mouseMoveEvent(e); });
    // The shaded masks lie over the picture and only shade it: the mouse
    // goes through them to the picture, so a point can be picked, dragged
    // or refused under a mask like anywhere else.
    for (QLabel* mask : {ui->label_bf_map_mask_left, ui->label_bf_map_mask_top, ui->label_bf_map_mask_right,
                         ui->label_bf_map_mask_broadcast})
        mask->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragging_point_index.reset();
}

// ---------------------------------------------------------------- hotkeys

void UIFunctions::setup_hotkey_page() {
    connect(ui->btn_hotkey_reset, &QPushButton::clicked, this, guarded_slot(&UIFunctions::btn_hotkey_reset_clicked));
    const QStringList keys = to_qt(vars().valid_hotkey_list);
    for (const auto& row : page_tables::hotkey_configs()) {
        widget<QLabel>(this, QString::fromStdString(row.label))->setFont(change_font("version_log"));
        auto* box = widget<QComboBox>(this, QString::fromStdString(row.selector));
        box->addItems(keys);
        setup_selector(box);
        const QString key = QString::fromStdString(row.cfg_key);
        connect(box, &QComboBox::activated, this,
                [this, box, key](int) {
                    run_guarded([&] { comboBox_hotkey_activated(box, key, box->currentText()); });
                });
    }
}

// ------------------------------------------------------- background mode

void UIFunctions::setup_bg_setting_page() {
    connect(ui->btn_bg_setting_check_init, &QPushButton::clicked, this,
            guarded_slot(&UIFunctions::btn_bg_setting_check_init_clicked));
    ui->textEdit_bg_setting->setStyleSheet(page_tables::bg_setting_text_style());
    setup_selector(ui->comboBox_bg_setting_list_windows);
    connect(ui->comboBox_bg_setting_list_windows, &QComboBox::activated, this,
            guarded_slot(&UIFunctions::comboBox_bg_setting_list_windows_activated));
    ui->comboBox_bg_setting_list_windows->setEnabled(false);
    connect(ui->btn_bg_setting_bind, &QPushButton::clicked, this, guarded_slot(&UIFunctions::btn_bg_setting_bind_clicked));
    ui->btn_bg_setting_bind->setEnabled(false);
    connect(ui->btn_bg_setting_check_bg_screen, &QPushButton::clicked, this,
            guarded_slot(&UIFunctions::btn_bg_setting_check_bg_screen_clicked));
    ui->btn_bg_setting_check_bg_screen->setEnabled(false);
}

// ------------------------------------------------ settings page: general

void UIFunctions::setup_general_options() {
    auto check = [this](QCheckBox* b, const char* font, void (UIFunctions::*slot)()) {
        b->setFont(change_font(font));
        connect(b, &QAbstractButton::clicked, this, guarded_slot(slot));
    };
    auto selector = [this](QComboBox* box, const std::vector<std::string>& items, void (UIFunctions::*slot)(int)) {
        box->addItems(to_qt(items));
        setup_selector(box);
        connect(box, &QComboBox::activated, this, guarded_slot(slot));
    };

    connect(ui->slider_timeout, &QSlider::valueChanged, this, guarded_slot(&UIFunctions::slider_timeout_value_changed));
    route_wheel(ui->slider_timeout);
    ui->slider_timeout->setEnabled(false);
    ui->slider_timeout->hide();
    ui->label_slider_timeout->setFont(change_font("version_log"));
    ui->label_slider_timeout->hide();

    check(ui->checkBox_is_bg_mode, "version_log", &UIFunctions::checkBox_is_bg_mode_clicked);
    check(ui->checkBox_more_debug_info, "version_log", &UIFunctions::checkBox_more_debug_info_clicked);
    check(ui->checkBox_extend_loading_time, "version_log", &UIFunctions::checkBox_extend_loading_time_clicked);
    connect(ui->btn_translate, &QPushButton::clicked, this, guarded_slot(&UIFunctions::btn_translate_clicked));
    check(ui->checkBox_telegram_id, "label_log", &UIFunctions::checkBox_telegram_id_clicked);
    connect(ui->lineEdit_telegram_id, &QLineEdit::textChanged, this,
            guarded_slot(&UIFunctions::lineEdit_telegram_id_changed));
    ui->btn_telegram_test->setFont(change_font("normal_btn_ch"));
    connect(ui->btn_telegram_test, &QPushButton::clicked, this, guarded_slot(&UIFunctions::btn_telegram_test_clicked));
    ui->label_telegram_name->setFont(change_font("label_log"));
    connect(ui->lineEdit_telegram_name, &QLineEdit::textChanged, this,
            guarded_slot(&UIFunctions::lineEdit_telegram_name_changed));
    ui->label_ai_infer_speed->setFont(change_font("label_log"));
    selector(ui->comboBox_ai_infer_speed, page_tables::ai_infer_speed_items(),
             &UIFunctions::comboBox_ai_infer_speed_activated);
    ui->btn_ai_speed_test->setFont(change_font("normal_btn_ch"));
    connect(ui->btn_ai_speed_test, &QPushButton::clicked, this, guarded_slot(&UIFunctions::btn_ai_speed_test_clicked));
    ui->label_server_type->setFont(change_font("label_log"));
    selector(ui->comboBox_server_type, page_tables::server_type_items(), &UIFunctions::comboBox_server_type_activated);

    ui->group_mode->setFont(change_font("version_log", true));
    check(ui->checkBox_search_zuve, "version_log", &UIFunctions::checkBox_search_zuve_clicked);
    selector(ui->comboBox_zuve_area, page_tables::zuve_area_items(), &UIFunctions::comboBox_zuve_area_activated);
    selector(ui->comboBox_zuve_area_in_out, page_tables::zuve_area_in_out_items(),
             &UIFunctions::comboBox_zuve_area_in_out_activated);
    ui->label_zuve_dist->setFont(change_font("version_log"));
    selector(ui->comboBox_zuve_dist, page_tables::zuve_dist_items(), &UIFunctions::comboBox_zuve_dist_activated);
    check(ui->checkBox_bf_farm, "version_log", &UIFunctions::checkBox_bf_farm_clicked);
    selector(ui->comboBox_bf_farm, page_tables::bf_level_list(), &UIFunctions::comboBox_bf_farm_activated);
    ui->label_bf_farm_total_num->setFont(change_font("version_log"));
    check(ui->checkBox_quellspire_farm, "version_log", &UIFunctions::checkBox_quellspire_farm_clicked);
    check(ui->checkBox_EPIC_farm, "version_log", &UIFunctions::checkBox_EPIC_farm_clicked);
    std::vector<std::string> epic = page_tables::epic_hs_level_list();
    for (const auto& s : page_tables::epic_ts_level_list()) epic.push_back(s);
    selector(ui->comboBox_EPIC_area, epic, &UIFunctions::comboBox_EPIC_area_activated);
}

// ---------------------------------------- settings page: feature and supply

void UIFunctions::setup_feature_supply_groups() {
    auto check = [this](QCheckBox* b, void (UIFunctions::*slot)()) {
        b->setFont(change_font("version_log"));
        connect(b, &QAbstractButton::clicked, this, guarded_slot(slot));
    };
    auto label = [this](QLabel* l) { l->setFont(change_font("version_log")); };
    auto selector = [this](QComboBox* box, const QStringList& items, void (UIFunctions::*slot)(int)) {
        box->addItems(items);
        setup_selector(box);
        connect(box, &QComboBox::activated, this, guarded_slot(slot));
    };
    auto slider = [this](QSlider* s, void (UIFunctions::*slot)(int)) {
        connect(s, &QSlider::valueChanged, this, guarded_slot(slot));
        route_wheel(s);
    };

    ui->group_feature->setFont(change_font("version_log", true));
    check(ui->checkBox_auto_dismantle, &UIFunctions::checkBox_auto_dismantle_clicked);
    selector(ui->comboBox_auto_dismantle, to_qt(page_tables::auto_dismantle_items()),
             &UIFunctions::comboBox_auto_dismantle_activated);
    label(ui->label_dismantle_time);
    slider(ui->slider_dismantle_time, &UIFunctions::slider_dismantle_time_valueChanged);
    check(ui->checkBox_detect_dead, &UIFunctions::checkBox_detect_dead_clicked);
    label(ui->label_resurrect_limit);
    slider(ui->slider_resurrect_limit, &UIFunctions::slider_resurrect_limit_valueChanged);
    label(ui->label_resurrect_click_num);
    selector(ui->comboBox_resurrect_click_num, QStringList{" "} + to_qt(vars().valid_hotkey_list),
             &UIFunctions::comboBox_resurrect_click_num_activated);
    check(ui->checkBox_detect_HP, &UIFunctions::checkBox_detect_HP_clicked);
    selector(ui->comboBox_escape_method, to_qt(page_tables::escape_method_items()),
             &UIFunctions::comboBox_escape_method_activated);
    label(ui->label_escape_HP);
    slider(ui->slider_escape_HP, &UIFunctions::slider_escape_HP_valueChanged);
    label(ui->label_escape_limit);
    slider(ui->slider_escape_limit, &UIFunctions::slider_escape_limit_valueChanged);
    label(ui->label_escape_return_delay);
    slider(ui->slider_escape_return_delay, &UIFunctions::slider_escape_return_delay_valueChanged);
    label(ui->label_cancel_fly_method);
    selector(ui->comboBox_cancel_fly_method, to_qt(page_tables::cancel_fly_method_items()),
             &UIFunctions::comboBox_cancel_fly_method_activated);
    check(ui->checkBox_group_monster, &UIFunctions::checkBox_group_monster_clicked);
    check(ui->checkBox_is_orb, &UIFunctions::checkBox_is_orb_clicked);

    ui->group_auto_buy_suplies->setFont(change_font("version_log", true));
    slider(ui->slider_HP_min, &UIFunctions::slider_HP_min_valueChanged);
    slider(ui->slider_blue_min, &UIFunctions::slider_blue_min_valueChanged);
    slider(ui->slider_white_min, &UIFunctions::slider_white_min_valueChanged);
    slider(ui->slider_tp_min, &UIFunctions::slider_tp_min_valueChanged);
    slider(ui->slider_home_min, &UIFunctions::slider_home_min_valueChanged);
}

// ---------------------------------------------- settings page: quick slots

void UIFunctions::setup_item_groups() {
    using Slot = void (UIFunctions::*)(int);
    auto item_selector = [this](QComboBox* box, Slot slot) {
        box->addItems(item_combobox_list);
        setup_selector(box);
        connect(box, &QComboBox::currentIndexChanged, this, guarded_slot(slot));
    };
    ui->group_hotkey_setting->setFont(change_font("version_log", true));
    item_combobox_list = to_qt(vars().item_combobox_list);
    const std::array<std::pair<QComboBox*, Slot>, 8> slots8{{
        {ui->comboBox_1, &UIFunctions::comboBox_1_activated},
        {ui->comboBox_2, &UIFunctions::comboBox_2_activated},
        {ui->comboBox_3, &UIFunctions::comboBox_3_activated},
        {ui->comboBox_4, &UIFunctions::comboBox_4_activated},
        {ui->comboBox_5, &UIFunctions::comboBox_5_activated},
        {ui->comboBox_6, &UIFunctions::comboBox_6_activated},
        {ui->comboBox_7, &UIFunctions::comboBox_7_activated},
        {ui->comboBox_8, &UIFunctions::comboBox_8_activated},
    }};
    for (const auto& [box, slot] : slots8) item_selector(box, slot);
    ui->comboBox_HP_size->addItems({"S", "M", "L"});
    setup_selector(ui->comboBox_HP_size);
    ui->comboBox_HP_size->hide();
    ui->label_img_HP_size->setPixmap(regular_file::pixmap(data_path("data/images/HP_0.png")));

    ui->group_expanded_hotkey_setting->setFont(change_font("version_log", true));
    const std::array<std::pair<QComboBox*, Slot>, 4> slots4{{
        {ui->comboBox_expanded_1, &UIFunctions::comboBox_expanded_1_activated},
        {ui->comboBox_expanded_2, &UIFunctions::comboBox_expanded_2_activated},
        {ui->comboBox_expanded_3, &UIFunctions::comboBox_expanded_3_activated},
        {ui->comboBox_expanded_4, &UIFunctions::comboBox_expanded_4_activated},
    }};
    for (const auto& [box, slot] : slots4) item_selector(box, slot);
}

// ---------------------------------------------------- settings page: macro

void UIFunctions::setup_macro_group() {
    struct Row {
        QCheckBox* check;
        void (UIFunctions::*check_slot)();
        QComboBox* box;
        void (UIFunctions::*box_slot)(int);
        QLabel* label;
        QSlider* slider;
        void (UIFunctions::*slider_slot)(int);
    };
    const std::array<Row, 4> rows{{
        {ui->checkBox_HP_low_click_num, &UIFunctions::checkBox_HP_low_click_num_clicked, ui->comboBox_HP_low_click_num,
         &UIFunctions::comboBox_HP_low_click_num_activated, ui->label_HP_low_click_num, ui->slider_HP_low_click_num,
         &UIFunctions::slider_HP_low_click_num_valueChanged},
        {ui->checkBox_HP_low_click_num_2, &UIFunctions::checkBox_HP_low_click_num_2_clicked,
         ui->comboBox_HP_low_click_num_2, &UIFunctions::comboBox_HP_low_click_num_2_activated,
         ui->label_HP_low_click_num_2, ui->slider_HP_low_click_num_2,
         &UIFunctions::slider_HP_low_click_num_2_valueChanged},
        {ui->checkBox_fixed_interval_click_num, &UIFunctions::checkBox_fixed_interval_click_num_clicked,
         ui->comboBox_fixed_interval_click_num, &UIFunctions::comboBox_fixed_interval_click_num_activated,
         ui->label_fixed_interval_click_num, ui->slider_fixed_interval_click_num,
         &UIFunctions::slider_fixed_interval_click_num_valueChanged},
        {ui->checkBox_fixed_interval_click_num_2, &UIFunctions::checkBox_fixed_interval_click_num_2_clicked,
         ui->comboBox_fixed_interval_click_num_2, &UIFunctions::comboBox_fixed_interval_click_num_2_activated,
         ui->label_fixed_interval_click_num_2, ui->slider_fixed_interval_click_num_2,
         &UIFunctions::slider_fixed_interval_click_num_2_valueChanged},
    }};
    ui->group_macro->setFont(change_font("version_log", true));
    const QStringList keys = QStringList{" "} + to_qt(vars().valid_hotkey_list);
    for (const Row& r : rows) {
        r.check->setFont(change_font("version_log"));
        auto cs = r.check_slot;
        connect(r.check, &QAbstractButton::clicked, this, guarded_slot(cs));
        r.box->addItems(keys);
        setup_selector(r.box);
        auto bs = r.box_slot;
        connect(r.box, &QComboBox::activated, this, guarded_slot(bs));
        r.label->setFont(change_font("version_log"));
        auto ss = r.slider_slot;
        connect(r.slider, &QSlider::valueChanged, this, guarded_slot(ss));
        route_wheel(r.slider);
    }
}
