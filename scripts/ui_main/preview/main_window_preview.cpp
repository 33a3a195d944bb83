// Renders the main window layout to a PNG, dressed the way the window looks
// when the program has started (frameless chrome with its shadow, page home
// with its menu button selected, the start-up texts and states), without the
// engine behind it. tools/screenshot-main-window runs it under a private Xvfb.
//
//   dm_main_window_preview OUT.png [page]     page: an object name, default home
#include <ui_main/main_window_layout.h>

#include <QApplication>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QImageReader>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

void dress(QMainWindow& win, Ui_MainWindow& ui, const QString& page)
{
    win.setWindowFlags(Qt::FramelessWindowHint);
    win.setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(&win);
    shadow->setBlurRadius(17);
    shadow->setXOffset(0);
    shadow->setYOffset(0);
    shadow->setColor(QColor(0, 0, 0, 150));
    ui.bgApp->setGraphicsEffect(shadow);

    win.setWindowTitle(QStringLiteral("Duskmere AUTO"));
    ui.titleRightInfo->setText(QStringLiteral("Duskmere AUTO"));
    ui.label_username->setText(QStringLiteral("USER NAME: player_one"));
    ui.version->setText(QStringLiteral("v1.0.3"));
    ui.label_status->setStyleSheet(QStringLiteral("color: rgb(235, 90, 135);"));

    // Menu: every page button at rest, the shown page's button pressed.
    QWidget* shown = win.findChild<QWidget*>(page);
    if (!shown)
        shown = ui.home;
    ui.stackedWidget->setCurrentWidget(shown);
    const std::pair<QPushButton*, QWidget*> buttons[] = {
        {ui.btn_home, ui.home}, {ui.btn_guide, ui.guide}, {ui.btn_about, ui.about},
        {ui.btn_afk_point_setting, ui.afk_point_setting}, {ui.btn_hotkey_setting, ui.hotkey_setting},
        {ui.btn_bg_setting, ui.bg_setting}, {ui.btn_setting, ui.setting}};
    for (auto [btn, pg] : buttons)
        btn->setStyleSheet(btn->styleSheet() + (pg == shown ? QStringLiteral("background-color: #3e4249;")
                                                             : QStringLiteral("background-color: #252930;")));

    // Start-up state of the home page.
    ui.btn_stop->setEnabled(false);
    ui.btn_bg_return_base->hide();
    ui.checkBox_auto_atk_enemy->hide();
    ui.label_bf_map_level->hide();
    ui.comboBox_bf_map_level->hide();
    ui.slider_timeout->hide();
    ui.label_slider_timeout->hide();
    ui.comboBox_HP_size->hide();
    ui.comboBox_select_window->addItem(QStringLiteral("Duskmere (1)"));
    ui.lineEdit_delay_start_min->setText(QStringLiteral("0"));
    ui.lineEdit_delay_start_sec->setText(QStringLiteral("10"));
    ui.checkBox_return_to_afk->setChecked(true);
    ui.checkBox_detect_atk_escape->setChecked(true);
    ui.label_img_HP_size->setPixmap(QPixmap(QStringLiteral(":/images/data/images/HP_0.png")));
    // The long logo (9385 x 4725) is larger than the image reader's default limit.
    QImageReader::setAllocationLimit(512);
    if (QPixmap logo(QStringLiteral(":/images/data/images/app_logo_long.png")); !logo.isNull())
        ui.about_label->setPixmap(logo.scaledToHeight(ui.about_label->height() - 8, Qt::SmoothTransformation));

    // Settings page selectors with their first entries.
    const std::pair<QComboBox*, QStringList> combos[] = {
        {ui.comboBox_ai_infer_speed, {QStringLiteral("短 (short)"), QStringLiteral("中 (medium)"), QStringLiteral("長 (long)")}},
        {ui.comboBox_server_type, {QStringLiteral("Global"), QStringLiteral("Private")}},
        {ui.comboBox_zuve_area, {QStringLiteral("全區域")}},
        {ui.comboBox_zuve_area_in_out, {QStringLiteral("內圈")}},
        {ui.comboBox_zuve_dist, {QStringLiteral("20")}},
        {ui.comboBox_bf_farm, {QStringLiteral("BF1 Lv.1")}},
        {ui.comboBox_EPIC_area, {QStringLiteral("HS_90")}},
        {ui.comboBox_auto_dismantle, {QStringLiteral("一般")}},
        {ui.comboBox_resurrect_click_num, {QStringLiteral(" ")}},
        {ui.comboBox_escape_method, {QStringLiteral("回村")}},
        {ui.comboBox_cancel_fly_method, {QStringLiteral("取消飛行")}},
        {ui.comboBox_bf_map, {QStringLiteral("-")}},
        {ui.comboBox_bf_map_mode, {QStringLiteral("-")}},
    };
    for (const auto& [combo, items] : combos)
        combo->addItems(items);
    const char* keys[] = {"SPACE", "W", "S", "A", "D", "1", "2", "3", "4", "5", "6", "7", "8", "NUMPAD1", "NUMPAD2",
                          "NUMPAD3", "NUMPAD4", "Q", "TAB", "F", "E", "U", "I", "M", "Z", "L"};
    const char* names[] = {"jump", "move_forward", "move_backward", "move_left", "move_right", "shortcut_1",
                           "shortcut_2", "shortcut_3", "shortcut_4", "shortcut_5", "shortcut_6", "shortcut_7",
                           "shortcut_8", "expanded_shortcut_1", "expanded_shortcut_2", "expanded_shortcut_3",
                           "expanded_shortcut_4", "auto_combat", "change_target", "attack", "designate_attacker",
                           "radar", "bag", "map", "ride_mount", "sleep_mode"};
    for (int i = 0; i < 26; ++i)
        if (auto* c = win.findChild<QComboBox*>(QStringLiteral("comboBox_hotkey_") + QLatin1String(names[i])))
            c->addItem(QString::fromLatin1(keys[i]));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [page]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    ui_main::use_window_font();
    QMainWindow win;
    Ui_MainWindow ui;
    ui.setupUi(&win);
    const QString out = QString::fromLocal8Bit(argv[1]);
    dress(win, ui, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("home"));
    win.resize(1000, 900);
    win.show();
    int rc = 1;
    // Let the window map and lay out before it is rendered.
    QTimer::singleShot(500, &app, [&] {
        rc = win.grab().save(out) ? 0 : 1;
        if (rc != 0)
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
        app.quit();
    });
    app.exec();
    return rc;
}
