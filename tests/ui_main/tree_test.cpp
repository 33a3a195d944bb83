// The widget tree of the main window: names, classes and parents that the
// rest of the program addresses, the layouts of the frame, the page stack,
// and the style-sheet bindings by object name.
#include "layout_fixture.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace ui_main_test;

namespace {

struct TreeRow {
    const char* name;
    const char* cls;
    const char* parent;  // nearest named ancestor
};

// Every widget of the window, in creation order.
const TreeRow kTree[] = {
    {"styleSheet", "QWidget", "MainWindow"},
    {"bgApp", "QFrame", "styleSheet"},
    {"leftMenuBg", "QFrame", "bgApp"},
    {"topLogoInfo", "QFrame", "leftMenuBg"},
    {"topLogo", "QFrame", "topLogoInfo"},
    {"titleLeftApp", "QLabel", "topLogoInfo"},
    {"titleLeftDescription", "QLabel", "topLogoInfo"},
    {"leftMenuFrame", "QFrame", "leftMenuBg"},
    {"toggleBox", "QFrame", "leftMenuFrame"},
    {"toggleButton", "QPushButton", "toggleBox"},
    {"topMenu", "QFrame", "leftMenuFrame"},
    {"btn_home", "QPushButton", "topMenu"},
    {"btn_guide", "QPushButton", "topMenu"},
    {"bottomMenu", "QFrame", "leftMenuFrame"},
    {"btn_about", "QPushButton", "bottomMenu"},
    {"btn_afk_point_setting", "QPushButton", "bottomMenu"},
    {"btn_hotkey_setting", "QPushButton", "bottomMenu"},
    {"btn_bg_setting", "QPushButton", "bottomMenu"},
    {"btn_setting", "QPushButton", "bottomMenu"},
    {"contentBox", "QFrame", "bgApp"},
    {"contentTopBg", "QFrame", "contentBox"},
    {"leftBox", "QFrame", "contentTopBg"},
    {"titleRightInfo", "QLabel", "leftBox"},
    {"rightButtons", "QFrame", "contentTopBg"},
    {"minimizeAppBtn", "QPushButton", "rightButtons"},
    {"maximizeRestoreAppBtn", "QPushButton", "rightButtons"},
    {"closeAppBtn", "QPushButton", "rightButtons"},
    {"contentBottom", "QFrame", "contentBox"},
    {"content", "QFrame", "contentBottom"},
    {"pagesContainer", "QFrame", "content"},
    {"stackedWidget", "QStackedWidget", "pagesContainer"},
    {"home", "QWidget", "stackedWidget"},
    {"scrollArea_home", "QScrollArea", "home"},
    {"scrollAreaWidget_home", "QWidget", "scrollArea_home"},
    {"btn_start", "QPushButton", "scrollAreaWidget_home"},
    {"btn_stop", "QPushButton", "scrollAreaWidget_home"},
    {"label_img_show", "QLabel", "scrollAreaWidget_home"},
    {"label_log", "QLabel", "scrollAreaWidget_home"},
    {"label_cpu_usage", "QLabel", "scrollAreaWidget_home"},
    {"label_img_HP", "QLabel", "scrollAreaWidget_home"},
    {"label_HP", "QLabel", "scrollAreaWidget_home"},
    {"label_select_window", "QLabel", "scrollAreaWidget_home"},
    {"comboBox_select_window", "QComboBox", "scrollAreaWidget_home"},
    {"checkBox_bf_farm_start_directly", "QCheckBox", "scrollAreaWidget_home"},
    {"checkBox_return_to_afk", "QCheckBox", "scrollAreaWidget_home"},
    {"checkBox_detect_atk_escape", "QCheckBox", "scrollAreaWidget_home"},
    {"checkBox_auto_buy_water", "QCheckBox", "scrollAreaWidget_home"},
    {"checkBox_delay_start", "QCheckBox", "scrollAreaWidget_home"},
    {"checkBox_auto_atk_enemy", "QCheckBox", "scrollAreaWidget_home"},
    {"checkBox_detect_warning_escape", "QCheckBox", "scrollAreaWidget_home"},
    {"btn_open_log_viewer", "QPushButton", "scrollAreaWidget_home"},
    {"lineEdit_delay_start_min", "QLineEdit", "scrollAreaWidget_home"},
    {"label_min", "QLabel", "scrollAreaWidget_home"},
    {"lineEdit_delay_start_sec", "QLineEdit", "scrollAreaWidget_home"},
    {"label_sec", "QLabel", "scrollAreaWidget_home"},
    {"btn_reload_window_list", "QPushButton", "scrollAreaWidget_home"},
    {"btn_bg_return_base", "QPushButton", "scrollAreaWidget_home"},
    {"guide", "QWidget", "stackedWidget"},
    {"label_guide_title", "QLabel", "guide"},
    {"textEdit_guide", "QTextEdit", "guide"},
    {"about", "QWidget", "stackedWidget"},
    {"scrollArea_about", "QScrollArea", "about"},
    {"scrollAreaWidget_about", "QWidget", "scrollArea_about"},
    {"btn_version", "QPushButton", "scrollAreaWidget_about"},
    {"about_label", "QLabel", "scrollAreaWidget_about"},
    {"btn_send_app_log", "QPushButton", "scrollAreaWidget_about"},
    {"btn_feedback", "QPushButton", "scrollAreaWidget_about"},
    {"hotkey_setting", "QWidget", "stackedWidget"},
    {"scrollArea_hotkey_setting", "QScrollArea", "hotkey_setting"},
    {"scrollAreaWidget_hotkey_setting", "QWidget", "scrollArea_hotkey_setting"},
    {"comboBox_hotkey_jump", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_jump", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_shortcut_1", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_shortcut_1", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_shortcut_2", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_shortcut_2", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_shortcut_3", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_shortcut_3", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_shortcut_4", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_shortcut_4", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_shortcut_5", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_shortcut_5", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_shortcut_6", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_shortcut_6", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_shortcut_7", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_shortcut_7", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_shortcut_8", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_shortcut_8", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_expanded_shortcut_1", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_expanded_shortcut_1", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_expanded_shortcut_2", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_expanded_shortcut_2", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_expanded_shortcut_3", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_expanded_shortcut_3", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_expanded_shortcut_4", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_expanded_shortcut_4", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_auto_combat", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_auto_combat", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_change_target", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_change_target", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_attack", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_attack", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_designate_attacker", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_designate_attacker", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_radar", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_radar", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_bag", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_bag", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_move_forward", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_move_forward", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_move_backward", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_move_backward", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_move_left", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_move_left", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_move_right", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_move_right", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_map", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_map", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_ride_mount", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_ride_mount", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"label_hotkey_sleep_mode", "QLabel", "scrollAreaWidget_hotkey_setting"},
    {"comboBox_hotkey_sleep_mode", "QComboBox", "scrollAreaWidget_hotkey_setting"},
    {"btn_hotkey_reset", "QPushButton", "scrollAreaWidget_hotkey_setting"},
    {"bg_setting", "QWidget", "stackedWidget"},
    {"scrollArea_bg_setting", "QScrollArea", "bg_setting"},
    {"scrollAreaWidget_bg_setting", "QWidget", "scrollArea_bg_setting"},
    {"btn_bg_setting_check_init", "QPushButton", "scrollAreaWidget_bg_setting"},
    {"textEdit_bg_setting", "QTextEdit", "scrollAreaWidget_bg_setting"},
    {"label_bg_setting_list_windows", "QLabel", "scrollAreaWidget_bg_setting"},
    {"comboBox_bg_setting_list_windows", "QComboBox", "scrollAreaWidget_bg_setting"},
    {"btn_bg_setting_bind", "QPushButton", "scrollAreaWidget_bg_setting"},
    {"btn_bg_setting_check_bg_screen", "QPushButton", "scrollAreaWidget_bg_setting"},
    {"label_bg_setting_check_bg_screen", "QLabel", "scrollAreaWidget_bg_setting"},
    {"afk_point_setting", "QWidget", "stackedWidget"},
    {"scrollArea_afk_point_setting", "QScrollArea", "afk_point_setting"},
    {"scrollAreaWidgetContents_afk_point_setting", "QWidget", "scrollArea_afk_point_setting"},
    {"label_choose_map", "QLabel", "scrollAreaWidgetContents_afk_point_setting"},
    {"comboBox_bf_map", "QComboBox", "scrollAreaWidgetContents_afk_point_setting"},
    {"label_bf_map_mode", "QLabel", "scrollAreaWidgetContents_afk_point_setting"},
    {"comboBox_bf_map_mode", "QComboBox", "scrollAreaWidgetContents_afk_point_setting"},
    {"label_bf_map_img", "QLabel", "scrollAreaWidgetContents_afk_point_setting"},
    {"label_bf_map_level", "QLabel", "scrollAreaWidgetContents_afk_point_setting"},
    {"comboBox_bf_map_level", "QComboBox", "scrollAreaWidgetContents_afk_point_setting"},
    {"label_bf_map_mask_left", "QLabel", "scrollAreaWidgetContents_afk_point_setting"},
    {"label_bf_map_mask_top", "QLabel", "scrollAreaWidgetContents_afk_point_setting"},
    {"label_bf_map_mask_right", "QLabel", "scrollAreaWidgetContents_afk_point_setting"},
    {"label_bf_map_mask_broadcast", "QLabel", "scrollAreaWidgetContents_afk_point_setting"},
    {"setting", "QWidget", "stackedWidget"},
    {"scrollArea_setting", "QScrollArea", "setting"},
    {"scrollAreaWidget_setting", "QWidget", "scrollArea_setting"},
    {"slider_timeout", "QSlider", "scrollAreaWidget_setting"},
    {"label_slider_timeout", "QLabel", "scrollAreaWidget_setting"},
    {"comboBox_ai_infer_speed", "QComboBox", "scrollAreaWidget_setting"},
    {"label_ai_infer_speed", "QLabel", "scrollAreaWidget_setting"},
    {"lineEdit_telegram_id", "QLineEdit", "scrollAreaWidget_setting"},
    {"btn_telegram_test", "QPushButton", "scrollAreaWidget_setting"},
    {"label_telegram_name", "QLabel", "scrollAreaWidget_setting"},
    {"lineEdit_telegram_name", "QLineEdit", "scrollAreaWidget_setting"},
    {"btn_translate", "QPushButton", "scrollAreaWidget_setting"},
    {"btn_ai_speed_test", "QPushButton", "scrollAreaWidget_setting"},
    {"checkBox_telegram_id", "QCheckBox", "scrollAreaWidget_setting"},
    {"group_mode", "QGroupBox", "scrollAreaWidget_setting"},
    {"comboBox_bf_farm", "QComboBox", "group_mode"},
    {"label_zuve_dist", "QLabel", "group_mode"},
    {"comboBox_zuve_area_in_out", "QComboBox", "group_mode"},
    {"comboBox_zuve_area", "QComboBox", "group_mode"},
    {"comboBox_zuve_dist", "QComboBox", "group_mode"},
    {"comboBox_EPIC_area", "QComboBox", "group_mode"},
    {"checkBox_search_zuve", "QCheckBox", "group_mode"},
    {"checkBox_bf_farm", "QCheckBox", "group_mode"},
    {"checkBox_quellspire_farm", "QCheckBox", "group_mode"},
    {"checkBox_EPIC_farm", "QCheckBox", "group_mode"},
    {"label_bf_farm_total_num", "QLabel", "group_mode"},
    {"widget", "QWidget", "scrollAreaWidget_setting"},
    {"group_macro", "QGroupBox", "scrollAreaWidget_setting"},
    {"slider_fixed_interval_click_num", "QSlider", "group_macro"},
    {"comboBox_fixed_interval_click_num_2", "QComboBox", "group_macro"},
    {"label_HP_low_click_num", "QLabel", "group_macro"},
    {"slider_fixed_interval_click_num_2", "QSlider", "group_macro"},
    {"comboBox_HP_low_click_num", "QComboBox", "group_macro"},
    {"label_HP_low_click_num_2", "QLabel", "group_macro"},
    {"checkBox_HP_low_click_num_2", "QCheckBox", "group_macro"},
    {"slider_HP_low_click_num_2", "QSlider", "group_macro"},
    {"comboBox_fixed_interval_click_num", "QComboBox", "group_macro"},
    {"comboBox_HP_low_click_num_2", "QComboBox", "group_macro"},
    {"label_fixed_interval_click_num", "QLabel", "group_macro"},
    {"label_fixed_interval_click_num_2", "QLabel", "group_macro"},
    {"checkBox_HP_low_click_num", "QCheckBox", "group_macro"},
    {"checkBox_fixed_interval_click_num", "QCheckBox", "group_macro"},
    {"slider_HP_low_click_num", "QSlider", "group_macro"},
    {"checkBox_fixed_interval_click_num_2", "QCheckBox", "group_macro"},
    {"group_hotkey_setting", "QGroupBox", "scrollAreaWidget_setting"},
    {"comboBox_HP_size", "QComboBox", "group_hotkey_setting"},
    {"label_img_4", "QLabel", "group_hotkey_setting"},
    {"label_HP_detect", "QLabel", "group_hotkey_setting"},
    {"comboBox_2", "QComboBox", "group_hotkey_setting"},
    {"label_5_detect", "QLabel", "group_hotkey_setting"},
    {"label_img_5", "QLabel", "group_hotkey_setting"},
    {"label_img_1", "QLabel", "group_hotkey_setting"},
    {"label_img_8", "QLabel", "group_hotkey_setting"},
    {"comboBox_6", "QComboBox", "group_hotkey_setting"},
    {"label_img_3", "QLabel", "group_hotkey_setting"},
    {"label_img_6", "QLabel", "group_hotkey_setting"},
    {"label_img_HP_size", "QLabel", "group_hotkey_setting"},
    {"label_img_7", "QLabel", "group_hotkey_setting"},
    {"label_2_detect", "QLabel", "group_hotkey_setting"},
    {"label_8_detect", "QLabel", "group_hotkey_setting"},
    {"comboBox_1", "QComboBox", "group_hotkey_setting"},
    {"label_img_2", "QLabel", "group_hotkey_setting"},
    {"label_3_detect", "QLabel", "group_hotkey_setting"},
    {"label_6_detect", "QLabel", "group_hotkey_setting"},
    {"label_7_detect", "QLabel", "group_hotkey_setting"},
    {"label_4_detect", "QLabel", "group_hotkey_setting"},
    {"comboBox_5", "QComboBox", "group_hotkey_setting"},
    {"comboBox_8", "QComboBox", "group_hotkey_setting"},
    {"comboBox_7", "QComboBox", "group_hotkey_setting"},
    {"comboBox_4", "QComboBox", "group_hotkey_setting"},
    {"label_1_detect", "QLabel", "group_hotkey_setting"},
    {"comboBox_3", "QComboBox", "group_hotkey_setting"},
    {"group_auto_buy_suplies", "QGroupBox", "scrollAreaWidget_setting"},
    {"label_img_tp", "QLabel", "group_auto_buy_suplies"},
    {"label_blue_min", "QLabel", "group_auto_buy_suplies"},
    {"slider_home_min", "QSlider", "group_auto_buy_suplies"},
    {"label_HP_min", "QLabel", "group_auto_buy_suplies"},
    {"slider_white_min", "QSlider", "group_auto_buy_suplies"},
    {"label_img_white", "QLabel", "group_auto_buy_suplies"},
    {"slider_HP_min", "QSlider", "group_auto_buy_suplies"},
    {"slider_tp_min", "QSlider", "group_auto_buy_suplies"},
    {"label_img_HP_water", "QLabel", "group_auto_buy_suplies"},
    {"label_white_min", "QLabel", "group_auto_buy_suplies"},
    {"slider_blue_min", "QSlider", "group_auto_buy_suplies"},
    {"label_img_blue", "QLabel", "group_auto_buy_suplies"},
    {"label_img_home", "QLabel", "group_auto_buy_suplies"},
    {"label_home_min", "QLabel", "group_auto_buy_suplies"},
    {"label_tp_min", "QLabel", "group_auto_buy_suplies"},
    {"group_feature", "QGroupBox", "scrollAreaWidget_setting"},
    {"comboBox_auto_dismantle", "QComboBox", "group_feature"},
    {"label_resurrect_click_num", "QLabel", "group_feature"},
    {"label_resurrect_limit", "QLabel", "group_feature"},
    {"comboBox_resurrect_click_num", "QComboBox", "group_feature"},
    {"checkBox_group_monster", "QCheckBox", "group_feature"},
    {"checkBox_detect_dead", "QCheckBox", "group_feature"},
    {"label_escape_return_delay", "QLabel", "group_feature"},
    {"slider_escape_HP", "QSlider", "group_feature"},
    {"label_cancel_fly_method", "QLabel", "group_feature"},
    {"label_escape_HP", "QLabel", "group_feature"},
    {"checkBox_auto_dismantle", "QCheckBox", "group_feature"},
    {"slider_resurrect_limit", "QSlider", "group_feature"},
    {"slider_escape_limit", "QSlider", "group_feature"},
    {"comboBox_cancel_fly_method", "QComboBox", "group_feature"},
    {"label_escape_limit", "QLabel", "group_feature"},
    {"slider_escape_return_delay", "QSlider", "group_feature"},
    {"label_dismantle_time", "QLabel", "group_feature"},
    {"checkBox_detect_HP", "QCheckBox", "group_feature"},
    {"slider_dismantle_time", "QSlider", "group_feature"},
    {"comboBox_escape_method", "QComboBox", "group_feature"},
    {"checkBox_is_orb", "QCheckBox", "group_feature"},
    {"label_server_type", "QLabel", "scrollAreaWidget_setting"},
    {"comboBox_server_type", "QComboBox", "scrollAreaWidget_setting"},
    {"group_expanded_hotkey_setting", "QGroupBox", "scrollAreaWidget_setting"},
    {"label_img_expanded_3", "QLabel", "group_expanded_hotkey_setting"},
    {"label_img_expanded_4", "QLabel", "group_expanded_hotkey_setting"},
    {"comboBox_expanded_4", "QComboBox", "group_expanded_hotkey_setting"},
    {"label_img_expanded_2", "QLabel", "group_expanded_hotkey_setting"},
    {"comboBox_expanded_1", "QComboBox", "group_expanded_hotkey_setting"},
    {"comboBox_expanded_3", "QComboBox", "group_expanded_hotkey_setting"},
    {"label_expanded_1_detect", "QLabel", "group_expanded_hotkey_setting"},
    {"label_expanded_3_detect", "QLabel", "group_expanded_hotkey_setting"},
    {"label_expanded_4_detect", "QLabel", "group_expanded_hotkey_setting"},
    {"label_img_expanded_1", "QLabel", "group_expanded_hotkey_setting"},
    {"label_expanded_2_detect", "QLabel", "group_expanded_hotkey_setting"},
    {"comboBox_expanded_2", "QComboBox", "group_expanded_hotkey_setting"},
    {"checkBox_is_bg_mode", "QCheckBox", "scrollAreaWidget_setting"},
    {"checkBox_more_debug_info", "QCheckBox", "scrollAreaWidget_setting"},
    {"checkBox_extend_loading_time", "QCheckBox", "scrollAreaWidget_setting"},
    {"bottomBar", "QFrame", "contentBottom"},
    {"label_status", "QLabel", "bottomBar"},
    {"label_username", "QLabel", "bottomBar"},
    {"version", "QLabel", "bottomBar"},
    {"frame_size_grip", "QFrame", "bottomBar"},
};

TEST(MainWindowTree, EveryWidgetHasItsNameClassAndParent)
{
    int checked = 0;
    for (const TreeRow& r : kTree) {
        SCOPED_TRACE(r.name);
        const auto all = built().window.findChildren<QWidget*>(QString::fromUtf8(r.name));
        ASSERT_EQ(all.size(), 1) << "object name must be unique";
        QWidget* w = all.front();
        EXPECT_STREQ(w->metaObject()->className(), r.cls);
        EXPECT_EQ(named_parent(w), QString::fromUtf8(r.parent));
        ++checked;
    }
    EXPECT_EQ(checked, 280);
    EXPECT_EQ(built().window.objectName(), "MainWindow");
    EXPECT_EQ(built().window.centralWidget(), built().ui.styleSheet);
}

TEST(MainWindowTree, SiblingsInCreationOrder)
{
    // Creation order decides which of two overlapping siblings is drawn on top
    // and the default focus order (the quick-slot selectors take focus as
    // comboBox_2, _6, _1, _5, _8, _7, _4, _3); kTree lists it.
    QHash<QObject*, int> last;
    for (const TreeRow& r : kTree) {
        QObject* o = find(r.name);
        ASSERT_NE(o, nullptr) << r.name;
        QObject* p = o->parent();
        if (qobject_cast<QStackedWidget*>(p))
            continue;  // showing a page raises it; the stack's own order is checked by index
        const int at = p->children().indexOf(o);
        if (last.contains(p)) {
            EXPECT_GT(at, last.value(p)) << r.name;
        }
        last.insert(p, at);
    }
    QStringList combos;
    for (QObject* o : built().ui.group_hotkey_setting->children())
        if (o->objectName().startsWith(QLatin1String("comboBox_")) && o->objectName() != QLatin1String("comboBox_HP_size"))
            combos << o->objectName();
    EXPECT_EQ(combos.join(' '), "comboBox_2 comboBox_6 comboBox_1 comboBox_5 comboBox_8 comboBox_7 comboBox_4 comboBox_3");
}

struct LayoutRow {
    const char* name;
    const char* cls;
    const char* owner;
    int spacing;                        // -1: left at the toolkit's default
    int left, top, right, bottom;       // -1: left at the toolkit's default
};

const LayoutRow kLayouts[] = {
    {"appMargins", "QVBoxLayout", "styleSheet", 0, 10, 10, 10, 10},
    {"appLayout", "QHBoxLayout", "bgApp", 0, 0, 0, 0, 0},
    {"verticalLayout_3", "QVBoxLayout", "leftMenuBg", 0, 0, 0, 0, 0},
    {"verticalMenuLayout", "QVBoxLayout", "leftMenuFrame", 0, 0, 0, 0, 0},
    {"verticalLayout_4", "QVBoxLayout", "toggleBox", 0, 0, 0, 0, 0},
    {"verticalLayout_8", "QVBoxLayout", "topMenu", 0, 0, 0, 0, 0},
    {"verticalLayout_9", "QVBoxLayout", "bottomMenu", 0, 0, 0, 0, 0},
    {"verticalLayout_2", "QVBoxLayout", "contentBox", 0, 0, 0, 0, 0},
    {"horizontalLayout", "QHBoxLayout", "contentTopBg", 0, 0, 0, 10, 0},
    {"horizontalLayout_3", "QHBoxLayout", "leftBox", 0, 0, 0, 0, 0},
    {"horizontalLayout_2", "QHBoxLayout", "rightButtons", 5, 0, 0, 0, 0},
    {"verticalLayout_6", "QVBoxLayout", "contentBottom", 0, 0, 0, 0, 0},
    {"horizontalLayout_4", "QHBoxLayout", "content", 0, 0, 0, 0, 0},
    {"verticalLayout_15", "QVBoxLayout", "pagesContainer", 0, 10, 10, 10, 10},
    {"horizontalLayout_5", "QHBoxLayout", "bottomBar", 0, 0, 0, 0, 0},
    {"verticalLayout_5", "QVBoxLayout", "home", -1, -1, -1, -1, -1},
    {"verticalLayout", "QVBoxLayout", "guide", 10, 10, 10, 10, 10},
    {"verticalLayout_7", "QVBoxLayout", "about", -1, -1, -1, -1, -1},
    {"verticalLayout_13", "QVBoxLayout", "hotkey_setting", -1, -1, -1, -1, -1},
    {"verticalLayout_14", "QVBoxLayout", "bg_setting", -1, -1, -1, -1, -1},
    {"verticalLayout_11", "QVBoxLayout", "afk_point_setting", -1, -1, -1, -1, -1},
    {"verticalLayout_10", "QVBoxLayout", "setting", -1, -1, -1, -1, -1},
    {"gridLayout", "QGridLayout", "group_mode", 10, 10, 10, 10, 10},
    {"gridLayout_5", "QGridLayout", "group_feature", 10, 10, 10, 10, 10},
    {"gridLayout_4", "QGridLayout", "group_auto_buy_suplies", 10, 10, 10, 10, 10},
    {"gridLayout_2", "QGridLayout", "group_hotkey_setting", 10, 10, 10, 10, 10},
    {"gridLayout_6", "QGridLayout", "group_expanded_hotkey_setting", 10, 10, 10, 10, 10},
    {"gridLayout_3", "QGridLayout", "group_macro", 10, 10, 10, 10, 10},
};

TEST(MainWindowTree, LayoutsHaveTheirOwnerSpacingAndMargins)
{
    // A fresh layout of the same kind tells the toolkit's defaults.
    for (const LayoutRow& r : kLayouts) {
        SCOPED_TRACE(r.name);
        auto* l = qobject_cast<QLayout*>(find(r.name));
        ASSERT_NE(l, nullptr);
        EXPECT_STREQ(l->metaObject()->className(), r.cls);
        ASSERT_NE(l->parentWidget(), nullptr);
        EXPECT_EQ(l->parentWidget()->objectName(), r.owner);
        EXPECT_EQ(l->parentWidget()->layout(), l);
        if (r.spacing >= 0) {
            EXPECT_EQ(l->spacing(), r.spacing);
        }
        if (r.left >= 0) {
            EXPECT_EQ(l->contentsMargins(), QMargins(r.left, r.top, r.right, r.bottom));
        }
    }
    auto* grid = qobject_cast<QGridLayout*>(find("gridLayout"));
    EXPECT_EQ(grid->sizeConstraint(), QLayout::SetDefaultConstraint);
}

TEST(MainWindowTree, PagesInOrderWithSettingCurrent)
{
    const char* pages[] = {"home", "guide", "about", "hotkey_setting", "bg_setting", "afk_point_setting", "setting"};
    QStackedWidget* stack = built().ui.stackedWidget;
    ASSERT_EQ(stack->count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(stack->widget(i)->objectName(), pages[i]) << "index " << i;
    EXPECT_EQ(stack->currentIndex(), 6);
    EXPECT_EQ(stack->currentWidget(), built().ui.setting);
    EXPECT_EQ(stack->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(stack->styleSheet(), "background: transparent;");
}

TEST(MainWindowTree, BoxItemsInOrderWithTheirAlignment)
{
    struct Item {
        const char* layout;
        int index;
        const char* widget;
        Qt::Alignment align;
    };
    const Item items[] = {
        {"appLayout", 0, "leftMenuBg", {}},           {"appLayout", 1, "contentBox", {}},
        {"verticalLayout_2", 0, "contentTopBg", {}},  {"verticalLayout_2", 1, "contentBottom", {}},
        {"verticalLayout_6", 0, "content", {}},       {"verticalLayout_6", 1, "bottomBar", {}},
        {"verticalMenuLayout", 0, "toggleBox", {}},   {"verticalMenuLayout", 1, "topMenu", Qt::AlignTop},
        {"verticalMenuLayout", 2, "bottomMenu", Qt::AlignBottom},
        {"verticalLayout_8", 0, "btn_home", {}},      {"verticalLayout_8", 1, "btn_guide", {}},
        {"verticalLayout_9", 0, "btn_about", {}},     {"verticalLayout_9", 1, "btn_afk_point_setting", {}},
        {"verticalLayout_9", 2, "btn_hotkey_setting", {}}, {"verticalLayout_9", 3, "btn_bg_setting", {}},
        {"verticalLayout_9", 4, "btn_setting", {}},
        {"horizontalLayout", 0, "leftBox", {}},       {"horizontalLayout", 1, "rightButtons", Qt::AlignRight},
        {"horizontalLayout_2", 0, "minimizeAppBtn", {}}, {"horizontalLayout_2", 1, "maximizeRestoreAppBtn", {}},
        {"horizontalLayout_2", 2, "closeAppBtn", {}},
        {"horizontalLayout_5", 0, "label_status", {}}, {"horizontalLayout_5", 1, "label_username", {}},
        {"horizontalLayout_5", 2, "version", {}},     {"horizontalLayout_5", 3, "frame_size_grip", {}},
    };
    for (const Item& it : items) {
        SCOPED_TRACE(it.widget);
        auto* l = qobject_cast<QLayout*>(find(it.layout));
        ASSERT_NE(l, nullptr);
        QLayoutItem* li = l->itemAt(it.index);
        ASSERT_NE(li, nullptr);
        ASSERT_NE(li->widget(), nullptr);
        EXPECT_EQ(li->widget()->objectName(), it.widget);
        EXPECT_EQ(li->alignment(), it.align);
    }
}

TEST(MainWindowTree, LaterSiblingIsDrawnAboveWhereWidgetsOverlap)
{
    // below, above: both children of one parent; the one created later is on top.
    const std::pair<const char*, const char*> pairs[] = {
        {"label_slider_timeout", "checkBox_is_bg_mode"},
        {"label_cpu_usage", "label_HP"},
        {"label_bf_map_img", "label_bf_map_mask_left"},
        {"label_bf_map_img", "label_bf_map_mask_broadcast"},
        {"widget", "group_expanded_hotkey_setting"},
        {"widget", "group_macro"},
    };
    for (auto [below, above] : pairs) {
        SCOPED_TRACE(std::string(below) + " / " + above);
        QObject* b = find(below);
        QObject* a = find(above);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->parent(), b->parent());
        const auto& kids = a->parent()->children();
        EXPECT_LT(kids.indexOf(b), kids.indexOf(a));
    }
}

TEST(MainWindowTree, EveryComboBoxStartsEmpty)
{
    const auto combos = built().window.findChildren<QComboBox*>();
    EXPECT_EQ(combos.size(), 59);
    for (QComboBox* c : combos) {
        EXPECT_EQ(c->count(), 0) << c->objectName().toStdString();
        EXPECT_EQ(c->currentIndex(), -1) << c->objectName().toStdString();
    }
}

TEST(MainWindowStyle, ObjectNamesInTheApplicationSheetAllExist)
{
    const QString sheet = built().ui.styleSheet->styleSheet();
    EXPECT_EQ(sheet.count(QLatin1Char('{')), 46);
    QRegularExpression id(QStringLiteral("#([A-Za-z_][A-Za-z0-9_]*)"));
    QSet<QString> names;
    for (const auto& m : id.globalMatch(sheet))
        names.insert(m.captured(1));
    EXPECT_EQ(names.size(), 13);
    for (const QString& n : names)
        EXPECT_NE(find(n.toUtf8().constData()), nullptr) << n.toStdString();
    EXPECT_TRUE(built().ui.bgApp->styleSheet().isEmpty());
    EXPECT_TRUE(built().ui.pagesContainer->styleSheet().isEmpty());
}

TEST(MainWindowStyle, SixPageScrollAreasShareOneSheet)
{
    const auto areas = built().window.findChildren<QScrollArea*>();
    ASSERT_EQ(areas.size(), 6);
    const QString sheet = built().ui.scrollArea_home->styleSheet();
    EXPECT_EQ(sheet.count(QLatin1Char('{')), 11);
    EXPECT_TRUE(sheet.contains("QScrollBar::handle:vertical"));
    for (QScrollArea* a : areas) {
        EXPECT_EQ(a->styleSheet(), sheet) << a->objectName().toStdString();
        EXPECT_TRUE(a->widgetResizable()) << a->objectName().toStdString();
    }
}

TEST(MainWindowStyle, MenuButtonsCarryOnlyTheirIcon)
{
    const std::pair<const char*, const char*> buttons[] = {
        {"toggleButton", "menu"}, {"btn_home", "home"}, {"btn_guide", "help-circle"}, {"btn_about", "info"},
        {"btn_afk_point_setting", "map"}, {"btn_hotkey_setting", "keyboard"}, {"btn_bg_setting", "layers"},
        {"btn_setting", "settings"},
    };
    for (auto [name, icon] : buttons) {
        auto* w = qobject_cast<QWidget*>(find(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(w->styleSheet(), QStringLiteral("background-image: url(:/icons/data/icons/%1.png);").arg(icon));
        EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor) << name;
    }
}

}  // namespace
