// Geometry, size limits, slider ranges, grid cells, fonts and input settings
// of the main window's widgets.
#include "layout_fixture.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGridLayout>
#include <QSlider>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace ui_main_test;

namespace {

constexpr int N = 16777215;  // no limit

QWidget* widget(const char* name)
{
    return qobject_cast<QWidget*>(find(name));
}

// Widgets at a fixed place: x, y, width, height. (The pages' content widgets
// are sized by their resizable scroll areas; their minimum sizes are checked below.)
struct GeoRow {
    const char* name;
    int x, y, w, h;
};
const GeoRow kGeometry[] = {
    {"topLogo", 10, 5, 42, 42}, {"titleLeftApp", 70, 8, 160, 20}, {"titleLeftDescription", 70, 27, 160, 16},
    // home
    {"btn_start", 0, 60, 120, 35}, {"btn_stop", 130, 60, 120, 35},
    {"label_img_show", 0, 390, 580, 320}, {"label_log", 0, 0, 600, 50}, {"label_cpu_usage", 320, 100, 180, 30},
    {"label_img_HP", 0, 110, 140, 15}, {"label_HP", 150, 103, 180, 30}, {"label_select_window", 0, 150, 250, 30},
    {"comboBox_select_window", 320, 150, 181, 30}, {"checkBox_bf_farm_start_directly", 0, 230, 200, 30},
    {"checkBox_return_to_afk", 0, 270, 200, 30}, {"checkBox_detect_atk_escape", 0, 310, 200, 30},
    {"checkBox_auto_buy_water", 0, 350, 250, 30}, {"checkBox_delay_start", 0, 190, 160, 30},
    {"checkBox_auto_atk_enemy", 320, 270, 250, 30}, {"checkBox_detect_warning_escape", 320, 310, 250, 30},
    {"btn_open_log_viewer", 320, 60, 220, 35}, {"lineEdit_delay_start_min", 320, 190, 60, 30},
    {"label_min", 390, 190, 40, 30}, {"lineEdit_delay_start_sec", 440, 190, 60, 30}, {"label_sec", 510, 190, 40, 30},
    {"btn_reload_window_list", 510, 150, 30, 30}, {"btn_bg_return_base", 270, 60, 30, 30},
    // about
    {"btn_version", 0, 320, 150, 30}, {"about_label", 0, 100, 400, 200},
    {"btn_send_app_log", 0, 420, 150, 30}, {"btn_feedback", 0, 370, 150, 30},
    // hotkeys (rows are checked by formula below)
    {"btn_hotkey_reset", 0, 0, 200, 35},
    // background mode
    {"btn_bg_setting_check_init", 0, 210, 180, 35},
    {"textEdit_bg_setting", 0, 0, 580, 200}, {"label_bg_setting_list_windows", 0, 300, 200, 30},
    {"comboBox_bg_setting_list_windows", 210, 300, 280, 30}, {"btn_bg_setting_bind", 500, 300, 80, 30},
    {"btn_bg_setting_check_bg_screen", 0, 340, 180, 35}, {"label_bg_setting_check_bg_screen", 0, 380, 580, 320},
    // farm points
    {"label_choose_map", 0, 0, 150, 30},
    {"comboBox_bf_map", 160, 0, 180, 30}, {"label_bf_map_mode", 0, 40, 150, 30}, {"comboBox_bf_map_mode", 160, 40, 180, 30},
    {"label_bf_map_img", 0, 80, 1280, 720}, {"label_bf_map_level", 370, 40, 70, 30},
    {"comboBox_bf_map_level", 440, 40, 200, 30}, {"label_bf_map_mask_left", 0, 80, 30, 720},
    {"label_bf_map_mask_top", 30, 80, 1200, 90}, {"label_bf_map_mask_right", 1230, 80, 50, 720},
    {"label_bf_map_mask_broadcast", 30, 230, 1200, 75},
    // settings page map
    {"label_slider_timeout", 0, 0, 250, 30}, {"checkBox_is_bg_mode", 10, 0, 250, 30}, {"slider_timeout", 260, 0, 180, 25},
    {"btn_translate", 530, 0, 30, 30}, {"checkBox_telegram_id", 10, 40, 250, 30}, {"lineEdit_telegram_id", 270, 40, 180, 30},
    {"btn_telegram_test", 460, 40, 100, 30}, {"label_telegram_name", 40, 80, 221, 30},
    {"lineEdit_telegram_name", 270, 80, 180, 30}, {"label_ai_infer_speed", 10, 120, 250, 30},
    {"comboBox_ai_infer_speed", 270, 120, 180, 30}, {"btn_ai_speed_test", 460, 120, 100, 30},
    {"label_server_type", 10, 160, 250, 30}, {"comboBox_server_type", 270, 160, 180, 30},
    {"group_mode", 0, 220, 600, 250}, {"group_feature", 0, 500, 600, 550}, {"group_auto_buy_suplies", 0, 1080, 600, 321},
    {"group_hotkey_setting", 0, 1430, 600, 301}, {"group_expanded_hotkey_setting", 0, 1760, 600, 160},
    {"widget", 90, 1880, 120, 80}, {"group_macro", 0, 1950, 601, 350}, {"checkBox_more_debug_info", 0, 2320, 250, 30},
    {"checkBox_extend_loading_time", 0, 2360, 250, 30},
};

TEST(MainWindowGeometry, FixedPlaces)
{
    for (const GeoRow& r : kGeometry) {
        QWidget* w = widget(r.name);
        ASSERT_NE(w, nullptr) << r.name;
        EXPECT_EQ(w->geometry(), QRect(r.x, r.y, r.w, r.h)) << r.name;
    }
    // Hotkey rows: label at (0, y), selector at (310, y), y = 50 + 40 i.
    const char* keys[] = {"jump", "move_forward", "move_backward", "move_left", "move_right", "shortcut_1",
                          "shortcut_2", "shortcut_3", "shortcut_4", "shortcut_5", "shortcut_6", "shortcut_7",
                          "shortcut_8", "expanded_shortcut_1", "expanded_shortcut_2", "expanded_shortcut_3",
                          "expanded_shortcut_4", "auto_combat", "change_target", "attack", "designate_attacker",
                          "radar", "bag", "map", "ride_mount", "sleep_mode"};
    for (int i = 0; i < 26; ++i) {
        const int y = 50 + 40 * i;
        const QString key = QStringLiteral("hotkey_") + keys[i];
        QWidget* label = widget(("label_" + key).toUtf8().constData());
        auto* combo = qobject_cast<QComboBox*>(widget(("comboBox_" + key).toUtf8().constData()));
        ASSERT_TRUE(label && combo) << key.toStdString();
        EXPECT_EQ(label->geometry(), QRect(0, y, 300, 30)) << key.toStdString();
        EXPECT_EQ(combo->geometry(), QRect(310, y, 150, 30)) << key.toStdString();
        EXPECT_EQ(combo->focusPolicy(), Qt::ClickFocus);
        EXPECT_EQ(combo->maxVisibleItems(), 10);
    }
}

// Minimum and maximum sizes.
struct SizeRow {
    const char* name;
    int minW, minH, maxW, maxH;
};
const SizeRow kSizes[] = {
    {"leftMenuBg", 60, 0, 60, N}, {"topLogoInfo", 0, 50, N, 50}, {"topLogo", 42, 42, 42, 42},
    {"titleLeftDescription", 0, 0, N, 16}, {"toggleBox", 0, 0, N, 45}, {"toggleButton", 0, 45, N, N},
    {"btn_home", 0, 45, N, N}, {"btn_setting", 0, 45, N, N},
    {"contentTopBg", 0, 50, N, 50}, {"titleRightInfo", 0, 0, N, 45}, {"rightButtons", 0, 28, N, N},
    {"minimizeAppBtn", 28, 28, 28, 28}, {"maximizeRestoreAppBtn", 28, 28, 28, 28}, {"closeAppBtn", 28, 28, 28, 28},
    {"bottomBar", 0, 30, N, 999999}, {"label_status", 0, 0, N, N}, {"label_username", 0, 0, 350, N},
    {"version", 0, 0, 100, N}, {"frame_size_grip", 30, 0, 30, N},
    {"scrollAreaWidget_home", 860, 700, N, N}, {"scrollAreaWidget_about", 860, 730, N, N},
    {"scrollAreaWidget_hotkey_setting", 600, 1200, N, N}, {"scrollAreaWidget_bg_setting", 800, 700, N, N},
    {"scrollAreaWidgetContents_afk_point_setting", 1500, 1200, N, N}, {"scrollAreaWidget_setting", 860, 2500, N, N},
    {"label_guide_title", 0, 30, N, N}, {"comboBox_bg_setting_list_windows", 0, 0, 9999, 9999},
    {"label_choose_map", 0, 30, 200, 30}, {"comboBox_bf_map_level", 0, 30, 200, 30},
    {"label_bf_map_img", 1280, 720, 1280, 720}, {"label_bf_map_mask_left", 30, 720, 30, 720},
    {"label_bf_map_mask_top", 1200, 90, 1200, 90}, {"label_bf_map_mask_right", 50, 720, 50, 720},
    {"label_bf_map_mask_broadcast", 1200, 75, 1200, 90},
    {"checkBox_more_debug_info", 250, 30, 250, 30}, {"checkBox_extend_loading_time", 250, 30, 250, 30},
    // mode group
    {"comboBox_bf_farm", 200, 30, N, 30}, {"label_zuve_dist", 220, 30, 220, 30}, {"comboBox_zuve_area_in_out", 120, 30, N, 30},
    {"checkBox_search_zuve", 250, 30, 250, 30}, {"label_bf_farm_total_num", 120, 30, N, 30},
    // macro group
    {"checkBox_HP_low_click_num", 250, 30, 250, 30}, {"comboBox_HP_low_click_num", 200, 30, N, 30},
    {"label_fixed_interval_click_num_2", 220, 30, 220, 30}, {"slider_fixed_interval_click_num", 200, 30, N, 30},
    // quick slots and expanded slots
    {"comboBox_1", 90, 25, 90, 25}, {"comboBox_HP_size", 90, 25, 90, 25}, {"label_img_8", 50, 50, 50, 50},
    {"label_img_HP_size", 50, 50, 50, 50}, {"label_8_detect", 90, 25, 90, 25}, {"label_HP_detect", 90, 25, 90, 25},
    {"comboBox_expanded_4", 90, 25, 90, 25}, {"label_img_expanded_1", 50, 50, 50, 50},
    {"label_expanded_3_detect", 90, 25, 90, 25},
    // supplies
    {"label_img_tp", 50, 50, 50, 50}, {"label_HP_min", 200, 30, 200, 30}, {"slider_HP_min", 200, 30, N, 30},
    // features
    {"label_cancel_fly_method", 250, 30, 250, 30}, {"label_escape_HP", 220, 30, 220, 30},
    {"checkBox_is_orb", 250, 30, 250, 30}, {"comboBox_resurrect_click_num", 200, 30, N, 30},
    {"slider_escape_return_delay", 200, 30, N, 30},
};

TEST(MainWindowGeometry, SizeLimits)
{
    const QMainWindow& win = built().window;
    EXPECT_EQ(win.size(), QSize(800, 900));
    EXPECT_EQ(win.minimumSize(), QSize(600, 500));
    for (const SizeRow& r : kSizes) {
        QWidget* w = widget(r.name);
        ASSERT_NE(w, nullptr) << r.name;
        EXPECT_EQ(w->minimumSize(), QSize(r.minW, r.minH)) << r.name;
        EXPECT_EQ(w->maximumSize(), QSize(r.maxW, r.maxH)) << r.name;
    }
}

struct SliderRow {
    const char* name;
    int min, max, single, page, value;
    Qt::CursorShape cursor;
};
const SliderRow kSliders[] = {
    {"slider_timeout", 60, 120, 10, 20, 90, Qt::SizeHorCursor},
    {"slider_HP_low_click_num", 77, 95, 1, 5, 77, Qt::SizeHorCursor},
    {"slider_HP_low_click_num_2", 77, 95, 1, 5, 77, Qt::SizeHorCursor},
    {"slider_fixed_interval_click_num", 0, 69, 1, 5, 0, Qt::SizeHorCursor},
    {"slider_fixed_interval_click_num_2", 0, 69, 1, 5, 0, Qt::SizeHorCursor},
    {"slider_HP_min", 10, 99, 1, 10, 10, Qt::SizeHorCursor},
    {"slider_blue_min", 5, 29, 1, 5, 5, Qt::SizeHorCursor},
    {"slider_white_min", 5, 29, 1, 5, 5, Qt::SizeHorCursor},
    {"slider_tp_min", 5, 29, 1, 5, 5, Qt::SizeHorCursor},
    {"slider_home_min", 5, 29, 1, 5, 5, Qt::SizeHorCursor},
    {"slider_dismantle_time", 0, 3, 1, 1, 1, Qt::SizeHorCursor},
    {"slider_resurrect_limit", 5, 15, 1, 1, 5, Qt::SizeHorCursor},
    {"slider_escape_HP", 77, 95, 1, 5, 77, Qt::SizeHorCursor},
    {"slider_escape_limit", 5, 15, 1, 1, 5, Qt::SizeHorCursor},
    {"slider_escape_return_delay", 0, 10, 1, 1, 0, Qt::SizeHorCursor},
};

TEST(MainWindowGeometry, SliderRanges)
{
    EXPECT_EQ(built().window.findChildren<QSlider*>().size(), int(std::size(kSliders)));
    for (const SliderRow& r : kSliders) {
        auto* s = qobject_cast<QSlider*>(find(r.name));
        ASSERT_NE(s, nullptr) << r.name;
        EXPECT_EQ(s->orientation(), Qt::Horizontal) << r.name;
        EXPECT_EQ(s->minimum(), r.min) << r.name;
        EXPECT_EQ(s->maximum(), r.max) << r.name;
        EXPECT_EQ(s->singleStep(), r.single) << r.name;
        EXPECT_EQ(s->pageStep(), r.page) << r.name;
        EXPECT_EQ(s->value(), r.value) << r.name;
        EXPECT_EQ(s->sliderPosition(), r.value) << r.name;
        EXPECT_EQ(s->cursor().shape(), r.cursor) << r.name;
        EXPECT_EQ(s->focusPolicy(), Qt::ClickFocus) << r.name;
    }
}

// Grid cells: row, column, row span, column span.
struct CellRow {
    const char* grid;
    const char* item;  // widget or spacer
    int row, col, rs, cs;
};
const CellRow kCells[] = {
    {"gridLayout", "checkBox_search_zuve", 0, 0, 1, 2}, {"gridLayout", "comboBox_zuve_area", 0, 2, 1, 1},
    {"gridLayout", "comboBox_zuve_area_in_out", 0, 3, 1, 1}, {"gridLayout", "horizontalSpacer_2", 1, 0, 1, 1},
    {"gridLayout", "label_zuve_dist", 1, 1, 1, 1}, {"gridLayout", "comboBox_zuve_dist", 1, 2, 1, 1},
    {"gridLayout", "horizontalSpacer", 1, 3, 1, 1}, {"gridLayout", "checkBox_bf_farm", 2, 0, 1, 2},
    {"gridLayout", "comboBox_bf_farm", 2, 2, 1, 1}, {"gridLayout", "label_bf_farm_total_num", 2, 3, 1, 1},
    {"gridLayout", "checkBox_quellspire_farm", 3, 0, 1, 2}, {"gridLayout", "checkBox_EPIC_farm", 4, 0, 1, 2},
    {"gridLayout", "comboBox_EPIC_area", 4, 2, 1, 1},
    {"gridLayout_3", "checkBox_HP_low_click_num", 0, 0, 1, 2}, {"gridLayout_3", "comboBox_HP_low_click_num", 0, 2, 1, 1},
    {"gridLayout_3", "horizontalSpacer_4", 0, 3, 1, 1}, {"gridLayout_3", "horizontalSpacer_3", 1, 0, 1, 1},
    {"gridLayout_3", "label_HP_low_click_num", 1, 1, 1, 1}, {"gridLayout_3", "slider_HP_low_click_num", 1, 2, 1, 1},
    {"gridLayout_3", "checkBox_HP_low_click_num_2", 2, 0, 1, 2}, {"gridLayout_3", "comboBox_HP_low_click_num_2", 2, 2, 1, 1},
    {"gridLayout_3", "label_HP_low_click_num_2", 3, 1, 1, 1}, {"gridLayout_3", "slider_HP_low_click_num_2", 3, 2, 1, 1},
    {"gridLayout_3", "checkBox_fixed_interval_click_num", 4, 0, 1, 2},
    {"gridLayout_3", "comboBox_fixed_interval_click_num", 4, 2, 1, 1},
    {"gridLayout_3", "label_fixed_interval_click_num", 5, 1, 1, 1},
    {"gridLayout_3", "slider_fixed_interval_click_num", 5, 2, 1, 1},
    {"gridLayout_3", "checkBox_fixed_interval_click_num_2", 6, 0, 1, 2},
    {"gridLayout_3", "comboBox_fixed_interval_click_num_2", 6, 2, 1, 1},
    {"gridLayout_3", "label_fixed_interval_click_num_2", 7, 1, 1, 1},
    {"gridLayout_3", "slider_fixed_interval_click_num_2", 7, 2, 1, 1},
    {"gridLayout_2", "horizontalSpacer_5", 0, 4, 1, 1}, {"gridLayout_2", "horizontalSpacer_6", 1, 4, 1, 1},
    {"gridLayout_2", "horizontalSpacer_7", 2, 4, 1, 1}, {"gridLayout_2", "comboBox_HP_size", 3, 4, 1, 1},
    {"gridLayout_2", "label_img_HP_size", 4, 4, 1, 1}, {"gridLayout_2", "label_HP_detect", 5, 4, 1, 1},
    {"gridLayout_4", "label_img_HP_water", 0, 0, 1, 1}, {"gridLayout_4", "horizontalSpacer_8", 0, 1, 1, 1},
    {"gridLayout_4", "label_HP_min", 0, 2, 1, 1}, {"gridLayout_4", "slider_HP_min", 0, 3, 1, 1},
    {"gridLayout_4", "horizontalSpacer_9", 0, 4, 1, 1}, {"gridLayout_4", "label_img_blue", 1, 0, 1, 1},
    {"gridLayout_4", "label_blue_min", 1, 2, 1, 1}, {"gridLayout_4", "slider_blue_min", 1, 3, 1, 1},
    {"gridLayout_4", "label_img_white", 2, 0, 1, 1}, {"gridLayout_4", "label_white_min", 2, 2, 1, 1},
    {"gridLayout_4", "slider_white_min", 2, 3, 1, 1}, {"gridLayout_4", "label_img_tp", 3, 0, 1, 1},
    {"gridLayout_4", "label_tp_min", 3, 2, 1, 1}, {"gridLayout_4", "slider_tp_min", 3, 3, 1, 1},
    {"gridLayout_4", "label_img_home", 4, 0, 1, 1}, {"gridLayout_4", "label_home_min", 4, 2, 1, 1},
    {"gridLayout_4", "slider_home_min", 4, 3, 1, 1},
    {"gridLayout_5", "checkBox_auto_dismantle", 0, 0, 1, 2}, {"gridLayout_5", "comboBox_auto_dismantle", 0, 2, 1, 1},
    {"gridLayout_5", "horizontalSpacer_11", 0, 3, 1, 1}, {"gridLayout_5", "horizontalSpacer_10", 1, 0, 1, 1},
    {"gridLayout_5", "label_dismantle_time", 1, 1, 1, 1}, {"gridLayout_5", "slider_dismantle_time", 1, 2, 1, 1},
    {"gridLayout_5", "checkBox_detect_dead", 2, 0, 1, 2}, {"gridLayout_5", "label_resurrect_limit", 3, 1, 1, 1},
    {"gridLayout_5", "slider_resurrect_limit", 3, 2, 1, 1}, {"gridLayout_5", "label_resurrect_click_num", 4, 1, 1, 1},
    {"gridLayout_5", "comboBox_resurrect_click_num", 4, 2, 1, 1}, {"gridLayout_5", "checkBox_detect_HP", 5, 0, 1, 2},
    {"gridLayout_5", "comboBox_escape_method", 5, 2, 1, 1}, {"gridLayout_5", "label_escape_HP", 6, 1, 1, 1},
    {"gridLayout_5", "slider_escape_HP", 6, 2, 1, 1}, {"gridLayout_5", "label_escape_limit", 7, 1, 1, 1},
    {"gridLayout_5", "slider_escape_limit", 7, 2, 1, 1}, {"gridLayout_5", "label_escape_return_delay", 8, 1, 1, 1},
    {"gridLayout_5", "slider_escape_return_delay", 8, 2, 1, 1}, {"gridLayout_5", "checkBox_group_monster", 9, 0, 1, 2},
    {"gridLayout_5", "label_cancel_fly_method", 12, 0, 1, 2}, {"gridLayout_5", "comboBox_cancel_fly_method", 12, 2, 1, 1},
    {"gridLayout_5", "checkBox_is_orb", 13, 0, 1, 2},
    {"gridLayout_6", "horizontalSpacer_12", 0, 4, 1, 1}, {"gridLayout_6", "horizontalSpacer_13", 1, 4, 1, 1},
    {"gridLayout_6", "horizontalSpacer_14", 2, 4, 1, 1},
};

// Index of a widget or of a named spacer in a grid.
int grid_index(QGridLayout* g, const Ui_MainWindow& ui, const QString& item)
{
    const std::pair<const char*, QSpacerItem*> spacers[] = {
        {"horizontalSpacer", ui.horizontalSpacer}, {"horizontalSpacer_2", ui.horizontalSpacer_2},
        {"horizontalSpacer_3", ui.horizontalSpacer_3}, {"horizontalSpacer_4", ui.horizontalSpacer_4},
        {"horizontalSpacer_5", ui.horizontalSpacer_5}, {"horizontalSpacer_6", ui.horizontalSpacer_6},
        {"horizontalSpacer_7", ui.horizontalSpacer_7}, {"horizontalSpacer_8", ui.horizontalSpacer_8},
        {"horizontalSpacer_9", ui.horizontalSpacer_9}, {"horizontalSpacer_10", ui.horizontalSpacer_10},
        {"horizontalSpacer_11", ui.horizontalSpacer_11}, {"horizontalSpacer_12", ui.horizontalSpacer_12},
        {"horizontalSpacer_13", ui.horizontalSpacer_13}, {"horizontalSpacer_14", ui.horizontalSpacer_14},
    };
    for (auto [name, sp] : spacers)
        if (item == QLatin1String(name))
            return g->indexOf(sp);
    QWidget* w = qobject_cast<QWidget*>(find(item.toUtf8().constData()));
    return w ? g->indexOf(w) : -1;
}

TEST(MainWindowGeometry, GridCells)
{
    const Ui_MainWindow& ui = built().ui;
    for (const CellRow& r : kCells) {
        SCOPED_TRACE(r.item);
        auto* g = qobject_cast<QGridLayout*>(find(r.grid));
        ASSERT_NE(g, nullptr);
        const int i = grid_index(g, ui, QString::fromUtf8(r.item));
        ASSERT_GE(i, 0);
        int row = -1, col = -1, rs = -1, cs = -1;
        g->getItemPosition(i, &row, &col, &rs, &cs);
        EXPECT_EQ(std::tie(row, col, rs, cs), std::tie(r.row, r.col, r.rs, r.cs));
    }
    // Quick slot N: column (N-1) mod 4; selector, picture, count in rows 0-2 (slots 1-4) or 3-5 (slots 5-8),
    // centred in their cells. Expanded slot N: column N-1, rows 0-2.
    auto check_slot = [&](const char* grid, const QString& combo, const QString& img, const QString& count, int r0, int c) {
        auto* g = qobject_cast<QGridLayout*>(find(grid));
        const QString names[] = {combo, img, count};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(names[k].toStdString());
            const int i = grid_index(g, ui, names[k]);
            ASSERT_GE(i, 0);
            int row, col, rs, cs;
            g->getItemPosition(i, &row, &col, &rs, &cs);
            EXPECT_EQ(row, r0 + k);
            EXPECT_EQ(col, c);
            EXPECT_EQ(g->itemAt(i)->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
        }
    };
    for (int n = 1; n <= 8; ++n)
        check_slot("gridLayout_2", QStringLiteral("comboBox_%1").arg(n), QStringLiteral("label_img_%1").arg(n),
                   QStringLiteral("label_%1_detect").arg(n), n <= 4 ? 0 : 3, (n - 1) % 4);
    for (int n = 1; n <= 4; ++n)
        check_slot("gridLayout_6", QStringLiteral("comboBox_expanded_%1").arg(n),
                   QStringLiteral("label_img_expanded_%1").arg(n), QStringLiteral("label_expanded_%1_detect").arg(n), 0,
                   n - 1);
    // Spacer size hints and policies that shape the columns.
    EXPECT_EQ(ui.horizontalSpacer->sizeHint(), QSize(100, 20));
    EXPECT_EQ(ui.horizontalSpacer_2->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(ui.horizontalSpacer_10->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(ui.horizontalSpacer_11->sizeHint(), QSize(100, 20));
    EXPECT_EQ(ui.horizontalSpacer_12->sizeHint(), QSize(90, 20));
    EXPECT_EQ(ui.horizontalSpacer_5->sizeHint(), QSize(20, 20));
    EXPECT_EQ(ui.horizontalSpacer_4->sizeHint(), QSize(120, 20));
}

// Font families set on a widget (empty: inherited) and point size.
struct FontRow {
    const char* name;
    const char* family;  // what the widget's font asks for, after inheritance
    int points;
    bool bold;
};
const FontRow kFonts[] = {
    {"styleSheet", "Rockwell", 10, false}, {"label_status", "Consolas", 13, true},
    {"label_username", "Consolas", 13, true}, {"version", "Consolas", 13, true},
    {"titleLeftApp", "Segoe UI Semibold", 12, false}, {"titleLeftDescription", "Segoe UI", 8, false},
    {"titleRightInfo", "Courier New", 10, false}, {"maximizeRestoreAppBtn", "Segoe UI", 10, false},
    {"toggleButton", "Arial", 10, false}, {"btn_guide", "Arial", 10, false}, {"btn_home", "Rockwell", 10, false},
    {"btn_bg_setting", "Rockwell", 10, false}, {"btn_hotkey_setting", "Rockwell", 10, false},
    {"btn_start", "Consolas", 12, false}, {"label_log", "Rockwell", 12, false},
    {"lineEdit_delay_start_min", "Consolas", 11, true}, {"label_img_show", "Rockwell", 10, false},
    {"label_guide_title", "Rockwell", 14, false}, {"textEdit_guide", "Rockwell", 10, false},
    {"btn_version", "Consolas", 14, false}, {"label_hotkey_jump", "Rockwell", 12, false},
    {"textEdit_bg_setting", "Consolas", 10, false}, {"comboBox_bg_setting_list_windows", "Rockwell", 10, false},
    {"label_slider_timeout", "微軟正黑體", 12, false}, {"btn_telegram_test", "Microsoft JhengHei UI", 12, false},
    {"lineEdit_telegram_id", "Consolas", 11, true}, {"label_HP_min", "微軟正黑體", 12, false},
    {"group_macro", "Rockwell", 12, false},
};

TEST(MainWindowGeometry, FontsAskForTheirFamilyAndSize)
{
    for (const FontRow& r : kFonts) {
        QWidget* w = widget(r.name);
        ASSERT_NE(w, nullptr) << r.name;
        const QFont f = w->font();
        EXPECT_EQ(f.families().value(0), QString::fromUtf8(r.family)) << r.name;
        EXPECT_EQ(f.pointSize(), r.points) << r.name;
        EXPECT_EQ(f.bold(), r.bold) << r.name;
    }
}

TEST(MainWindowGeometry, InputSettings)
{
    // Text edits: read-only; the background-mode log shows an I-beam in its viewport.
    auto* bg = qobject_cast<QAbstractScrollArea*>(find("textEdit_bg_setting"));
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->viewport()->cursor().shape(), Qt::IBeamCursor);
    EXPECT_TRUE(bg->property("readOnly").toBool());
    QObject* guide = find("textEdit_guide");
    EXPECT_TRUE(guide->property("readOnly").toBool());
    EXPECT_FALSE(guide->property("undoRedoEnabled").toBool());
    // Delay fields hold at most four characters.
    EXPECT_EQ(find("lineEdit_delay_start_min")->property("maxLength").toInt(), 4);
    EXPECT_EQ(find("lineEdit_delay_start_sec")->property("maxLength").toInt(), 4);
    // Delayed start is checkable and starts unticked; nothing starts hidden or disabled.
    EXPECT_TRUE(find("checkBox_delay_start")->property("checkable").toBool());
    EXPECT_FALSE(find("checkBox_delay_start")->property("checked").toBool());
    for (QWidget* w : built().window.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        EXPECT_TRUE(w->isEnabledTo(&built().window)) << w->objectName().toStdString();
        EXPECT_FALSE(w->isHidden() && w->parentWidget() && !qobject_cast<QStackedWidget*>(w->parentWidget()))
            << w->objectName().toStdString();
    }
    // Selectors that take focus by click only.
    for (const char* n : {"comboBox_select_window", "comboBox_ai_infer_speed", "comboBox_bf_farm",
                          "comboBox_escape_method", "comboBox_HP_low_click_num"})
        EXPECT_EQ(widget(n)->focusPolicy(), Qt::ClickFocus) << n;
    EXPECT_EQ(qobject_cast<QComboBox*>(widget("comboBox_bf_farm"))->maxVisibleItems(), 10);
    EXPECT_EQ(qobject_cast<QComboBox*>(widget("comboBox_resurrect_click_num"))->maxVisibleItems(), 10);
    EXPECT_EQ(qobject_cast<QComboBox*>(widget("comboBox_escape_method"))->maxVisibleItems(), 5);
    EXPECT_EQ(qobject_cast<QComboBox*>(widget("comboBox_1"))->maxVisibleItems(), 5);
}

}  // namespace
