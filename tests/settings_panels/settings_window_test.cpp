// The settings panels and the farm-point editor in a real main window
// (offscreen): mouse editing on the map label with synthetic events, hotkey
// clashes, quick-slot interplay, farming-mode exclusivity, slider labels and
// the Telegram test button against a loopback server.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <httplib.h>

#include "game_ctrl/run_report/telegram_notifier.h"
#include "game_variables/variables.h"
#include "settings_panels/settings_tables.h"
#include "ui_functions/message_service.h"
#include "ui_functions/page_tables.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"
#include "ui_tables/settings_table.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Answers every box at once and keeps what it was asked.
class Recorded_Boxes : public MessageService {
public:
    QMessageBox::StandardButton information(QWidget*, const QString& title, const QString& text) override {
        shown.emplace_back(title.toStdString(), text.toStdString());
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
                                         QMessageBox::StandardButton default_button) override {
        shown.emplace_back(title.toStdString(), text.toStdString());
        question_defaults.push_back(default_button);
        return answer == QMessageBox::NoButton ? default_button : answer;
    }
    std::vector<std::pair<std::string, std::string>> shown;
    std::vector<QMessageBox::StandardButton> question_defaults;
    // The button the user clicks in a question; NoButton: the user presses
    // Enter, which answers with the box's default button.
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
};

identity::Tamsell ids() {
    identity::Tamsell t;
    t.VERSION = "2.10.0";
    return t;
}

// A private working folder with a copy of the data folder, its state object
// and a main window built on them (second construction step done).
class Window : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dm_settings_XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::copy(fs::path(DM_SOURCE_DIR) / "data", root / "data", fs::copy_options::recursive);
        fs::remove(root / "data" / "cfg.json");
        if (!stored().empty()) {
            ordered_json file = stored();
            file["version"] = ids().VERSION;
            std::ofstream(root / "data" / "cfg.json") << file.dump(2);
        }
        vars = std::make_unique<Variables>(root, ids());
        boxes = std::make_shared<Recorded_Boxes>();
        UIFunctionsDeps deps;
        deps.vars = vars.get();
        deps.messages = boxes;
        deps.sleep = [](double) {};
        win = std::make_unique<UIFunctions>(deps);
        win->later_init();
        start_boxes = box_texts();
        ui = win->ui.get();
    }
    // Settings in the file before the window starts (none: defaults only).
    virtual ordered_json stored() { return ordered_json::object(); }
    void TearDown() override {
        win.reset();
        vars.reset();
        fs::remove_all(root);
    }

    ordered_json cfg(const std::string& key) { return vars->cfg_value(key); }
    std::vector<std::string> box_texts() {
        std::vector<std::string> out;
        for (auto& b : boxes->shown) out.push_back(b.second);
        boxes->shown.clear();
        return out;
    }
    void open_map(const QString& map, int mode) {
        ui->comboBox_bf_map->setCurrentText(map);
        ui->comboBox_bf_map_mode->setCurrentIndex(mode);
    }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(ui->label_bf_map_img, b, {}, p); }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(ui->label_bf_map_img, b, {}, p); }
    void move(QPoint p) { QTest::mouseMove(ui->label_bf_map_img, p); }
    void move_held(QPoint p) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), ui->label_bf_map_img->mapToGlobal(QPointF(p)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui->label_bf_map_img, &e);
    }
    QColor pixel(QPoint p) { return ui->label_bf_map_img->pixmap().toImage().pixelColor(p); }

    fs::path root;
    std::vector<std::string> start_boxes;
    std::unique_ptr<Variables> vars;
    std::shared_ptr<Recorded_Boxes> boxes;
    std::unique_ptr<UIFunctions> win;
    Ui_MainWindow* ui = nullptr;
};

const char* const kTooClose = "該位置附近已有掛機點 (There is already a farm point near this location)";
const char* const kOutOfRange = "座標超出範圍 (Point is out of range)";
const char* const kWorld = "請勿在 \"世界\" 周圍添加掛機點 (Please do not add farm point around \"World\")";

ordered_json pt(const std::string& map, int x, int y) { return ordered_json::array({map, x, y}); }

// ------------------------------------------------------------ map editor

TEST(MapPictures, EveryMapHasItsPictures) {
    const auto maps = page_tables::bf_map_items();
    ASSERT_EQ(maps.size(), 44u);
    for (std::size_t i = 1; i < maps.size(); ++i) {
        for (int server : {0, 1}) {
            if (server == 1 && settings_tables::private_server_refusal(maps[i])) continue;
            const QImage img(QString::fromStdString(
                (fs::path(DM_SOURCE_DIR) / settings_tables::map_picture_path(maps[i], server)).string()));
            EXPECT_EQ(img.size(), QSize(1280, 720)) << maps[i] << " " << server;
        }
    }
}

TEST_F(Window, MouseAddDragAndDeleteOnTheMap) {
    open_map("BF1_0_0", 1);
    EXPECT_FALSE(ui->comboBox_bf_map_level->isHidden());
    EXPECT_FALSE(ui->label_bf_map_level->isHidden());
    ui->comboBox_bf_map_level->setCurrentText("BF1 - Lv40");
    press({300, 300});
    EXPECT_EQ(cfg("bf_map_points"), (ordered_json{{"BF1 - Lv40", {pt("BF1_0_0", 300, 300)}}}));
    EXPECT_EQ(pixel({300, 300}), QColor(0, 255, 0));
    EXPECT_EQ(pixel({1270, 20}), QImage(QString::fromStdString((root / "data/images/BF1_0_0.png").string())).pixelColor(1270, 20));
    EXPECT_EQ(ui->label_bf_farm_total_num->text(), QString::fromUtf8("共 1 個"));
    press({306, 307});   // 9.2 px from the first point
    press({34, 300});
    press({400, 400}, Qt::RightButton);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{kTooClose, kOutOfRange}));
    EXPECT_EQ(vars->cfg_value("bf_map_points")["BF1 - Lv40"].size(), 1u);

    // Modify: press near the point (10 px), drag, drop.
    ui->comboBox_bf_map_mode->setCurrentIndex(2);
    EXPECT_TRUE(ui->comboBox_bf_map_level->isHidden());
    press({310, 300});
    move_held({400, 350});
    EXPECT_EQ(cfg("bf_map_points")["BF1 - Lv40"][0], pt("BF1_0_0", 300, 300));  // a move never writes
    EXPECT_EQ(pixel({400, 350}), QColor(0, 255, 0));
    EXPECT_NE(pixel({300, 300}), QColor(0, 255, 0));
    release({400, 350});
    EXPECT_EQ(cfg("bf_map_points")["BF1 - Lv40"][0], pt("BF1_0_0", 400, 350));
    EXPECT_FALSE(win->dragging_point_index);

    // A drag into the World button zone ends at the first move there.
    press({400, 350});
    move_held({600, 650});
    EXPECT_EQ(box_texts(), std::vector<std::string>{kWorld});
    EXPECT_FALSE(win->dragging_point_index);
    release({600, 650});
    EXPECT_EQ(cfg("bf_map_points")["BF1 - Lv40"][0], pt("BF1_0_0", 400, 350));
    EXPECT_EQ(pixel({400, 350}), QColor(0, 255, 0));

    // Delete: 12 px away is close enough; away from every point nothing happens.
    ui->comboBox_bf_map_mode->setCurrentIndex(3);
    press({700, 500});
    EXPECT_EQ(cfg("bf_map_points")["BF1 - Lv40"].size(), 1u);
    press({412, 350});
    EXPECT_EQ(cfg("bf_map_points"), (ordered_json{{"BF1 - Lv40", ordered_json::array()}}));
    EXPECT_EQ(ui->label_bf_farm_total_num->text(), QString::fromUtf8("共 0 個"));
    EXPECT_TRUE(box_texts().empty());
}

// The shaded masks lie over the picture; clicks on them reach the editor.
// The mouse goes through the shown window, as a user's does, so whatever
// widget lies on top at a point is the one that gets it.
TEST_F(Window, ClicksOnTheShadedMasksReachTheMap) {
    win->show();
    ui->stackedWidget->setCurrentWidget(ui->afk_point_setting);
    QWindow* window = win->windowHandle();
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window, 60000));
    // Presses of earlier tests sent straight to the picture leave buttons
    // down in the test library's record of the mouse: lift them first, away
    // from the map.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) QTest::mouseRelease(window, b, {}, QPoint(5, 5));
    // The page scrolls: bring the point into view first, as a user would.
    QScrollArea* page = ui->scrollArea_afk_point_setting;
    auto at = [&](QPoint p) {
        const QPoint in_page = ui->label_bf_map_img->mapTo(page->widget(), p);
        page->ensureVisible(in_page.x(), in_page.y(), 20, 20);
        return ui->label_bf_map_img->mapTo(win.get(), p);
    };
    open_map("EPIC_HS_90_0", 1);
    ui->comboBox_bf_map_level->setCurrentText("EPIC_HS_90 - Lv90");
    ASSERT_FALSE(ui->label_bf_map_mask_broadcast->isHidden());
    const std::string band = "此區域會被廣播訊息遮擋 (This area will be blocked by broadcast messages)";
    struct Case {
        QPoint p;
        std::string message;
    };
    for (const Case& c : {Case{{640, 150}, band}, Case{{640, 224}, band}, Case{{15, 400}, kOutOfRange},
                          Case{{640, 40}, kOutOfRange}, Case{{1250, 400}, kOutOfRange}}) {
        QTest::mouseClick(window, Qt::LeftButton, {}, at(c.p));
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.message}) << c.p.x() << "," << c.p.y();
    }
    EXPECT_EQ(cfg("bf_map_points"), ordered_json::object());

    // A point at the edge of the allowed area is picked under the masks.
    QTest::mouseClick(window, Qt::LeftButton, {}, at({1225, 230}));
    ASSERT_EQ(cfg("bf_map_points"), (ordered_json{{"EPIC_HS_90 - Lv90", {pt("EPIC_HS_90_0", 1225, 230)}}}));
    ui->comboBox_bf_map_mode->setCurrentIndex(2);  // Modify: pressed on the right mask, 8 px off
    QTest::mousePress(window, Qt::LeftButton, {}, at({1233, 230}));
    QTest::mouseMove(window, at({1000, 400}));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at({1000, 400}));
    EXPECT_EQ(cfg("bf_map_points")["EPIC_HS_90 - Lv90"][0], pt("EPIC_HS_90_0", 1000, 400));
    QTest::mousePress(window, Qt::LeftButton, {}, at({1000, 400}));
    QTest::mouseMove(window, at({1000, 220}));  // a drag into the band ends there
    EXPECT_EQ(box_texts(), std::vector<std::string>{band});
    QTest::mouseRelease(window, Qt::LeftButton, {}, at({1000, 220}));
    EXPECT_EQ(cfg("bf_map_points")["EPIC_HS_90 - Lv90"][0], pt("EPIC_HS_90_0", 1000, 400));
    ui->comboBox_bf_map_mode->setCurrentIndex(3);  // Delete, pressed on the band's mask
    vars->cfg_set("bf_map_points", ordered_json{{"EPIC_HS_90 - Lv90", {pt("EPIC_HS_90_0", 640, 235)}}});
    QTest::mouseClick(window, Qt::LeftButton, {}, at({640, 224}));
    EXPECT_EQ(cfg("bf_map_points"), (ordered_json{{"EPIC_HS_90 - Lv90", ordered_json::array()}}));
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(Window, PressWithoutModeOrMap) {
    open_map("-", 1);
    press({300, 300});
    EXPECT_TRUE(box_texts().empty());
    open_map("BF1_0_0", 0);
    press({300, 300}, Qt::RightButton);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"請先選擇模式 (Please select mode first)"});
}

// A drag left pending across a server change (or a deletion) must not write
// into the other store or past the end of a list.
TEST_F(Window, PendingDragIsDroppedWhenItsPointIsGone) {
    vars->cfg_set("bf_map_points", ordered_json{{"BF1 - Lv40", {pt("BF1_0_0", 300, 300), pt("BF1_0_0", 500, 300)}}});
    open_map("BF1_0_0", 2);
    press({500, 300});
    ASSERT_TRUE(win->dragging_point_index);
    // The button comes up outside Modify mode: the drag stays pending.
    ui->comboBox_bf_map_mode->setCurrentIndex(0);
    release({500, 300});
    ASSERT_TRUE(win->dragging_point_index);
    win->comboBox_server_type_activated(1);
    open_map("BF1_0_0", 2);
    move({520, 320});
    release({520, 320});
    EXPECT_FALSE(win->dragging_point_index);
    EXPECT_EQ(cfg("bf_map_points_private"), ordered_json::object());
    EXPECT_EQ(cfg("bf_map_points")["BF1 - Lv40"].size(), 2u);
    EXPECT_TRUE(box_texts().empty());

    // Same server, but the dragged point was removed meanwhile.
    win->comboBox_server_type_activated(0);
    open_map("BF1_0_0", 2);
    press({500, 300});
    ASSERT_TRUE(win->dragging_point_index);
    vars->cfg_update([](ordered_json& c) { c["bf_map_points"]["BF1 - Lv40"].erase(1); });
    release({520, 320});
    EXPECT_FALSE(win->dragging_point_index);
    EXPECT_EQ(cfg("bf_map_points")["BF1 - Lv40"], ordered_json::array({pt("BF1_0_0", 300, 300)}));
}

TEST_F(Window, ServerTypeMapsAndRefusals) {
    vars->cfg_set("bf_map_points", ordered_json{{"BF1 - Lv40", {pt("BF1_0_0", 300, 300)}}});
    vars->cfg_set("bf_map_points_private", ordered_json{{"BF1 - Lv40", {pt("BF1_0_0_private", 600, 300)}}});
    open_map("BF1_0_0", 0);
    EXPECT_EQ(pixel({300, 300}), QColor(0, 255, 0));
    EXPECT_NE(pixel({600, 300}), QColor(0, 255, 0));
    win->comboBox_server_type_activated(1);
    EXPECT_EQ(cfg("server_type"), 1);
    EXPECT_EQ(ui->comboBox_bf_map->currentText(), "-");
    EXPECT_EQ(ui->comboBox_bf_map_mode->currentIndex(), 0);
    open_map("BF1_0_0", 0);
    EXPECT_EQ(pixel({600, 300}), QColor(0, 255, 0));
    EXPECT_NE(pixel({300, 300}), QColor(0, 255, 0));
    ui->comboBox_bf_map->setCurrentText("EPIC_TS_86_0");
    EXPECT_EQ(box_texts(), std::vector<std::string>{"目前私服不支援海峽地圖 (Private server does not support Strait map)"});
    EXPECT_FALSE(ui->label_bf_map_mask_broadcast->isHidden());
    EXPECT_EQ(pixel({640, 360}), QColor(0, 0, 0));
    ui->comboBox_bf_map->setCurrentText("BF2_0");
    EXPECT_TRUE(ui->label_bf_map_mask_broadcast->isHidden());
    // Adding on the Private server stores the suffixed map name.
    ui->comboBox_bf_map->setCurrentText("BF1_0_0");
    ui->comboBox_bf_map_mode->setCurrentIndex(1);
    ui->comboBox_bf_map_level->setCurrentText("BF1 - Lv40");
    press({800, 300});
    EXPECT_EQ(cfg("bf_map_points_private")["BF1 - Lv40"][1], pt("BF1_0_0_private", 800, 300));
    vars->cfg_set("now_language", "en-US");
    win->update_bf_farm_total_num_label();
    EXPECT_EQ(ui->label_bf_farm_total_num->text(), "Total: 2");
}

// ------------------------------------------------------------ hotkeys

TEST_F(Window, HotkeyClashIsRefusedAndResetAsks) {
    auto choose = [&](QComboBox* box, const QString& key) {
        box->setCurrentText(key);
        Q_EMIT box->activated(box->currentIndex());
    };
    choose(ui->comboBox_hotkey_move_forward, "S");
    EXPECT_EQ(box_texts(), std::vector<std::string>{"熱鍵 \"S\" 已被其他功能使用, 請重新選擇 (Hotkey \"S\" is already used by another function, please reselect)"});
    EXPECT_EQ(ui->comboBox_hotkey_move_forward->currentText(), "W");
    EXPECT_EQ(cfg("hotkey_move_forward"), "W");
    vars->cfg_set("HP_low_click_hotkey", "K");
    choose(ui->comboBox_hotkey_move_forward, "K");  // timer keys are not action keys
    choose(ui->comboBox_hotkey_jump, "SPACE");      // its own key again
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(cfg("hotkey_move_forward"), "K");

    // Enter (the box's default) and a click on No both keep every binding.
    for (QMessageBox::StandardButton answer : {QMessageBox::NoButton, QMessageBox::No}) {
        boxes->answer = answer;
        win->btn_hotkey_reset_clicked();
        EXPECT_EQ(box_texts(), std::vector<std::string>{"確定要重置熱鍵為遊戲內預設值嗎？"});
        EXPECT_EQ(cfg("hotkey_move_forward"), "K");
        EXPECT_EQ(ui->comboBox_hotkey_move_forward->currentText(), "K");
    }
    EXPECT_EQ(boxes->question_defaults, std::vector<QMessageBox::StandardButton>(2, QMessageBox::No));
    boxes->answer = QMessageBox::Yes;
    win->btn_hotkey_reset_clicked();
    EXPECT_EQ(cfg("hotkey_move_forward"), "W");
    EXPECT_EQ(ui->comboBox_hotkey_move_forward->currentText(), "W");
    EXPECT_EQ(cfg("HP_low_click_hotkey"), "K");
    EXPECT_EQ(box_texts().back(), "熱鍵已重置為遊戲內預設值 (Hotkeys have been reset to in-game default values)");
}

// The toolkit's question box, answered with real keys: Enter presses the
// default button given, Escape answers No.
TEST(QuestionBox, EnterPressesTheDefaultButtonAndEscapeAnswersNo) {
    struct Case {
        QMessageBox::StandardButton default_button;
        Qt::Key key;
        QMessageBox::StandardButton expected;
    };
    for (const Case& c : {Case{QMessageBox::No, Qt::Key_Return, QMessageBox::No},
                          Case{QMessageBox::Yes, Qt::Key_Return, QMessageBox::Yes},
                          Case{QMessageBox::No, Qt::Key_Enter, QMessageBox::No},
                          Case{QMessageBox::Yes, Qt::Key_Escape, QMessageBox::No}}) {
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                press.stop();
                QTest::keyClick(box, c.key);
            }
        });
        press.start(10);
        QtMessageService boxes;
        EXPECT_EQ(boxes.question(nullptr, "Q", "?", c.default_button), c.expected) << c.key;
    }
}

// ------------------------------------------------------------ quick slots

TEST_F(Window, QuickSlotsHoldOneKindEach) {
    ui->comboBox_3->setCurrentIndex(1);  // TP
    EXPECT_EQ(cfg("item_dict"), (ordered_json{{"TP", "3"}}));
    EXPECT_FALSE(ui->label_img_3->pixmap().isNull());
    ui->comboBox_expanded_2->setCurrentIndex(1);
    EXPECT_EQ(ui->comboBox_3->currentIndex(), 0);
    EXPECT_EQ(ui->label_img_3->text(), "3");
    EXPECT_EQ(cfg("item_dict"), (ordered_json{{"TP", "expanded_2"}}));
    EXPECT_FALSE(ui->label_img_expanded_2->pixmap().isNull());
    ui->comboBox_1->setCurrentIndex(2);  // Base in 1
    ui->comboBox_1->setCurrentIndex(1);  // TP in 1: Base loses its slot, no swap
    EXPECT_EQ(ui->comboBox_expanded_2->currentIndex(), 0);
    EXPECT_EQ(cfg("item_dict"), (ordered_json{{"TP", "1"}}));
    ui->comboBox_1->setCurrentIndex(0);
    EXPECT_EQ(cfg("item_dict"), ordered_json::object());
    EXPECT_EQ(ui->label_img_1->text(), "1");
}

// The load refuses a selector index past the selector's entries (it would be
// shown as no entry and saved as -1); its sizes are the selectors' own.
TEST_F(Window, SelectorSizesOfTheLoadMatchTheSelectors) {
    for (const auto& [key, size] : static_tables::selector_sizes()) {
        if (key == "bg_grab_mode") continue;  // no widget
        const auto& table = ui_tables::settings_table();
        const auto row = std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.key == key; });
        ASSERT_NE(row, table.end()) << key;
        const auto* box = win->findChild<QComboBox*>(QString::fromStdString(row->widget));
        ASSERT_NE(box, nullptr) << key;
        EXPECT_EQ(box->count(), size) << key;
    }
}

// ------------------------------------------------------------ timers, modes, sliders

TEST_F(Window, SwitchesSetExactlyTheirDependants) {
    struct Case {
        QCheckBox* box;
        const char* key;
        std::vector<QWidget*> dependants;
    } cases[] = {
        {ui->checkBox_HP_low_click_num_2, "is_HP_low_click_num_2",
         {ui->comboBox_HP_low_click_num_2, ui->slider_HP_low_click_num_2, ui->label_HP_low_click_num_2}},
        {ui->checkBox_fixed_interval_click_num, "is_fixed_interval_click_num",
         {ui->comboBox_fixed_interval_click_num, ui->slider_fixed_interval_click_num,
          ui->label_fixed_interval_click_num}},
        {ui->checkBox_detect_HP, "is_detect_HP",
         {ui->comboBox_escape_method, ui->label_escape_HP, ui->slider_escape_HP, ui->label_escape_limit,
          ui->slider_escape_limit, ui->label_escape_return_delay, ui->slider_escape_return_delay}},
        {ui->checkBox_detect_dead, "is_detect_dead",
         {ui->label_resurrect_limit, ui->slider_resurrect_limit, ui->label_resurrect_click_num,
          ui->comboBox_resurrect_click_num}},
        {ui->checkBox_auto_dismantle, "is_dismantle",
         {ui->comboBox_auto_dismantle, ui->label_dismantle_time, ui->slider_dismantle_time}},
        {ui->checkBox_delay_start, "is_delay_start", {ui->lineEdit_delay_start_min, ui->lineEdit_delay_start_sec}},
        {ui->checkBox_telegram_id, "is_telegram_id",
         {ui->lineEdit_telegram_id, ui->lineEdit_telegram_name, ui->btn_telegram_test, ui->label_telegram_name}},
    };
    for (auto& c : cases) {
        for (bool on : {true, false, true}) {
            if (c.box->isChecked() != on) c.box->click();
            EXPECT_EQ(cfg(c.key), on) << c.key;
            for (QWidget* w : c.dependants) EXPECT_EQ(w->isEnabled(), on) << c.key << " " << w->objectName().toStdString();
            EXPECT_TRUE(c.box->isEnabled());
        }
    }
    EXPECT_TRUE(ui->checkBox_return_to_afk->isEnabled());
}

TEST_F(Window, FarmModesExcludeEachOtherAndPresetTheEscape) {
    auto set = [&](QCheckBox* b, bool on) {
        if (b->isChecked() != on) b->click();
    };
    set(ui->checkBox_bf_farm, true);
    ui->comboBox_escape_method->setCurrentIndex(0);
    win->comboBox_escape_method_activated(0);
    set(ui->checkBox_quellspire_farm, true);
    EXPECT_FALSE(ui->checkBox_bf_farm->isChecked());
    EXPECT_EQ(cfg("is_bf_farm"), false);
    EXPECT_FALSE(ui->comboBox_bf_farm->isEnabled());
    EXPECT_EQ(cfg("is_quellspire_farm"), true);
    EXPECT_EQ(ui->comboBox_escape_method->currentIndex(), 2);
    EXPECT_EQ(cfg("escape_method"), 2);
    set(ui->checkBox_EPIC_farm, true);
    EXPECT_EQ(cfg("is_quellspire_farm"), false);
    EXPECT_TRUE(ui->comboBox_EPIC_area->isEnabled());
    EXPECT_EQ(cfg("escape_method"), 1);
    set(ui->checkBox_bf_farm, true);
    EXPECT_EQ(cfg("is_EPIC_farm"), false);
    EXPECT_FALSE(ui->comboBox_EPIC_area->isEnabled());
    EXPECT_TRUE(ui->comboBox_bf_farm->isEnabled());
    // Unchecking the only mode leaves none and keeps the escape method.
    win->comboBox_escape_method_activated(2);
    set(ui->checkBox_bf_farm, false);
    EXPECT_EQ(cfg("is_bf_farm"), false);
    EXPECT_EQ(cfg("escape_method"), 2);
    // Boss search warns every time it is turned on, in the interface language.
    vars->cfg_set("now_language", "en-US");
    set(ui->checkBox_search_zuve, true);
    EXPECT_EQ(boxes->shown.back().first, "Warning");
    EXPECT_EQ(cfg("is_search_zuve"), true);
    set(ui->checkBox_search_zuve, false);
    EXPECT_FALSE(ui->label_zuve_dist->isEnabled());
}

TEST_F(Window, SliderLabelsInBothLanguages) {
    struct Case {
        QSlider* slider;
        QLabel* label;
        const char* key;
        int value;
        const char* zh;
        const char* en;
    } cases[] = {
        {ui->slider_fixed_interval_click_num, ui->label_fixed_interval_click_num, "fixed_interval_click_num_time", 61,
         "每 2 分 :", "Every 2 minute(s) :"},
        {ui->slider_fixed_interval_click_num_2, ui->label_fixed_interval_click_num_2, "fixed_interval_click_num_2_time",
         1, "每 1 秒 :", "Every 1 second :"},
        {ui->slider_HP_low_click_num, ui->label_HP_low_click_num, "HP_low_click_num_percent", 90, "HP 低於 90 % :",
         "HP threshold 90 % :"},
        {ui->slider_escape_HP, ui->label_escape_HP, "slider_escape_HP", 88, "HP 低於 88 % :", "HP threshold 88 % :"},
        {ui->slider_resurrect_limit, ui->label_resurrect_limit, "slider_resurrect_limit", 12, "復活次數上限 : 12",
         "Resurrect limit : 12"},
        {ui->slider_escape_limit, ui->label_escape_limit, "slider_escape_limit", 9, "逃跑次數上限(1hr) : 9",
         "Escape limit(1hr) : 9"},
        {ui->slider_escape_return_delay, ui->label_escape_return_delay, "slider_escape_return_delay", 3,
         "等待 3 分後再返回掛機", "Wait 3 min, then AFK"},
        {ui->slider_dismantle_time, ui->label_dismantle_time, "dismantle_time", 0, "每 30 分鐘分解", "Every 30 min"},
        {ui->slider_home_min, ui->label_home_min, "slider_home_min", 12, "低於 12 回村補", "低於 12 回村補"},
        {ui->slider_HP_min, ui->label_HP_min, "slider_HP_min", 55, "低於 55 回村補", "低於 55 回村補"},
    };
    for (const char* lang : {"zh-TW", "en-US"}) {
        vars->cfg_set("now_language", lang);
        for (auto& c : cases) {
            c.slider->setValue(c.slider->minimum() == c.value ? c.value + 1 : c.slider->minimum());
            c.slider->setValue(c.value);
            EXPECT_EQ(cfg(c.key), c.value) << c.key;
            EXPECT_EQ(c.label->text().toStdString(), std::string(lang) == "zh-TW" ? c.zh : c.en) << c.key;
        }
    }
    // Delay fields: whatever is not a whole number stores 0.
    ui->lineEdit_delay_start_sec->setText("5");
    ui->lineEdit_delay_start_sec->setText("");
    EXPECT_EQ(cfg("delay_start_sec"), 0);
    ui->lineEdit_delay_start_sec->setText("90");
    EXPECT_EQ(cfg("delay_start_sec"), 90);
}

TEST_F(Window, SpeedTestOnlyWhenStoppedAndBackgroundModeWarns) {
    vars->start_flag = true;
    ui->btn_ai_speed_test->click();
    EXPECT_EQ(box_texts(), std::vector<std::string>{"請先 停止掛機, 再按此按鈕"});
    EXPECT_FALSE(vars->ai_speed_test_start.load());
    vars->start_flag = false;
    bool raised_while_open = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        raised_while_open = vars->ai_speed_test_start.load();
        EXPECT_EQ(dialog->windowTitle(), "AI MODEL SPEED TEST");
        dialog->close();
    });
    closer.start(5);
    ui->btn_ai_speed_test->click();
    EXPECT_TRUE(raised_while_open);
    EXPECT_FALSE(vars->ai_speed_test_start.load());

    ui->checkBox_is_bg_mode->click();
    EXPECT_EQ(cfg("is_bg_mode"), true);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].first, "WARNING");
    boxes->shown.clear();
    ui->checkBox_is_bg_mode->click();
    EXPECT_EQ(cfg("is_bg_mode"), false);
    EXPECT_TRUE(boxes->shown.empty());
}

// What the start-up leaves in the widgets after the stored settings went
// through the handlers.
class Started : public Window {
protected:
    ordered_json stored() override {
        return {{"is_bf_farm", true},
                {"is_quellspire_farm", false},
                {"is_EPIC_farm", true},
                {"escape_method", 0},
                {"is_search_zuve", true},
                {"fixed_interval_click_num_time", 0},
                {"is_fixed_interval_click_num_2", false},
                {"is_delay_start", false},
                {"item_dict", {{"Base", "expanded_1"}}},
                {"bf_map_points", {{"BF1 - Lv40", {pt("BF1_0_0", 300, 300), pt("BF1_1", 300, 300)}}}}};
    }
};

TEST_F(Started, StoredSettingsReachTheWidgetsThroughTheHandlers) {
    EXPECT_FALSE(ui->checkBox_bf_farm->isChecked());
    EXPECT_EQ(cfg("is_bf_farm"), false);
    EXPECT_TRUE(ui->checkBox_EPIC_farm->isChecked());
    EXPECT_EQ(cfg("escape_method"), 1);
    EXPECT_EQ(ui->comboBox_escape_method->currentIndex(), 1);
    EXPECT_EQ(start_boxes, std::vector<std::string>{"激戰尋王功能目前無法使用, 請勿勾選此功能"});
    EXPECT_TRUE(ui->comboBox_zuve_dist->isEnabled());
    EXPECT_EQ(ui->label_fixed_interval_click_num->text(), QString::fromUtf8("每 1 秒 :"));
    EXPECT_FALSE(ui->slider_fixed_interval_click_num_2->isEnabled());
    EXPECT_FALSE(ui->lineEdit_delay_start_min->isEnabled());
    EXPECT_EQ(ui->comboBox_expanded_1->currentText(), "Base");
    EXPECT_FALSE(ui->label_img_expanded_1->pixmap().isNull());
    EXPECT_EQ(cfg("item_dict"), (ordered_json{{"Base", "expanded_1"}}));
    EXPECT_EQ(ui->label_bf_farm_total_num->text(), QString::fromUtf8("共 2 個"));
}

// ------------------------------------------------------------ Telegram test

// The engine's test worker on a thread, sending to a loopback Bot API.
class Telegram_Worker {
public:
    Telegram_Worker(Variables& v, int status, std::vector<std::pair<std::string, std::string>>& engine_boxes)
        : vars_(v) {
        server_.Post(R"(/bot.*/sendMessage)", [this, status](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard<std::mutex> lk(mu_);
                bodies_.push_back(req.body);
            }
            res.status = status;
            res.set_content("{}", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        server_thread_ = std::thread([this] { server_.listen_after_bind(); });
        run_report::Telegram_Settings s;
        s.is_telegram_id = [&v] { return v.cfg_get<bool>("is_telegram_id"); };
        s.telegram_msg_name = [&v] { return v.cfg_get<std::string>("telegram_msg_name"); };
        s.now_language = [&v] { return v.cfg_get<std::string>("now_language"); };
        notifier_ = std::make_unique<run_report::Telegram_Notifier>(
            "http://127.0.0.1:" + std::to_string(port_), "123:SECRET", s,
            [this, &engine_boxes](const std::string& t, const std::string& x) {
                std::lock_guard<std::mutex> lk(mu_);
                engine_boxes.emplace_back(t, x);
            });
        worker_ = std::thread([this] {
            run_report::Telegram_Test_Env e;
            e.is_exception = [this] { return vars_.is_exception.load(); };
            e.on_closing_flag = [this] { return stop_.load(); };
            e.light_func_start_flag = [this] { return vars_.light_func_start_flag.load(); };
            e.clear_light_func_start_flag = [this] { vars_.light_func_start_flag = false; };
            e.set_is_exception = [this] { vars_.is_exception = true; };
            e.set_telegram_test_remaining_time = [this](int s) { vars_.telegram_test_remaining_time = s; };
            e.telegram_id_setting = [this] { return nlohmann::json(vars_.cfg_value("telegram_id")); };
            e.user_name = [] { return std::string("acct_1"); };
            e.sleep = [](double) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
            run_report::light_func_thread(*notifier_, e);
        });
    }
    ~Telegram_Worker() {
        stop_ = true;
        worker_.join();
        server_.stop();
        server_thread_.join();
    }
    std::vector<std::string> bodies() {
        std::lock_guard<std::mutex> lk(mu_);
        return bodies_;
    }
    std::mutex mu_;

private:
    Variables& vars_;
    httplib::Server server_;
    int port_ = 0;
    std::thread server_thread_;
    std::unique_ptr<run_report::Telegram_Notifier> notifier_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
    std::vector<std::string> bodies_;
};

int active_timers(QObject* o) {
    int n = 0;
    for (QTimer* t : o->findChildren<QTimer*>())
        if (t->isActive() && t->interval() == 1000) ++n;
    return n;
}

TEST_F(Window, TelegramTestButtonSendsAndCountsDown) {
    std::vector<std::pair<std::string, std::string>> engine_boxes;
    Telegram_Worker worker(*vars, 200, engine_boxes);
    ui->lineEdit_telegram_id->setText("-100777");
    if (!ui->checkBox_telegram_id->isChecked()) ui->checkBox_telegram_id->click();
    ui->btn_telegram_test->click();
    EXPECT_FALSE(ui->btn_telegram_test->isEnabled());
    EXPECT_EQ(ui->btn_telegram_test->text(), "Test");
    QTRY_VERIFY_WITH_TIMEOUT(!vars->light_func_start_flag.load(), 60000);
    ASSERT_EQ(worker.bodies().size(), 1u);
    EXPECT_EQ(worker.bodies()[0], R"({"chat_id": "-100777", "text": "Hello \"acct_1\", this is a telegram bot msg."})");
    // A click while the count-down runs (the switch enabled the button)
    // restarts it: still one timer.
    win->telegram_test_timer_timeout();
    EXPECT_EQ(ui->btn_telegram_test->text(), "59");
    ui->checkBox_telegram_id->click();
    ui->checkBox_telegram_id->click();
    ASSERT_TRUE(ui->btn_telegram_test->isEnabled());
    ui->btn_telegram_test->click();
    QApplication::processEvents();
    EXPECT_EQ(active_timers(win.get()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!vars->light_func_start_flag.load(), 60000);
    for (int i = 0; i < 59; ++i) win->telegram_test_timer_timeout();
    EXPECT_EQ(ui->btn_telegram_test->text(), "1");
    EXPECT_FALSE(ui->btn_telegram_test->isEnabled());
    win->telegram_test_timer_timeout();
    EXPECT_EQ(ui->btn_telegram_test->text(), "Test");
    EXPECT_TRUE(ui->btn_telegram_test->isEnabled());
    EXPECT_EQ(active_timers(win.get()), 0);
    std::lock_guard<std::mutex> lk(worker.mu_);
    EXPECT_TRUE(engine_boxes.empty());
}

TEST_F(Window, TelegramTestFailureIsShownAndEndsTheCountDown) {
    std::vector<std::pair<std::string, std::string>> engine_boxes;
    Telegram_Worker worker(*vars, 400, engine_boxes);
    ui->lineEdit_telegram_id->setText("bad");
    if (!ui->checkBox_telegram_id->isChecked()) ui->checkBox_telegram_id->click();
    ui->btn_telegram_test->click();
    QTRY_VERIFY_WITH_TIMEOUT(!vars->light_func_start_flag.load(), 60000);
    EXPECT_EQ(worker.bodies().size(), 1u);
    EXPECT_LE(vars->telegram_test_remaining_time.load(), 0);
    win->telegram_test_timer_timeout();
    EXPECT_EQ(ui->btn_telegram_test->text(), "Test");
    EXPECT_TRUE(ui->btn_telegram_test->isEnabled());
    std::lock_guard<std::mutex> lk(worker.mu_);
    ASSERT_EQ(engine_boxes.size(), 1u);
    EXPECT_EQ(engine_boxes[0].first, "錯誤");
    EXPECT_EQ(engine_boxes[0].second.find("SECRET"), std::string::npos);
}

}  // namespace
