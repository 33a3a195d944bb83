// The real main window: its second construction step loads the settings file
// into the widgets, a close saves it back unchanged; the language button and
// Start reach the panels.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "game_variables/settings_file.h"
#include "game_variables/static_tables.h"
#include "main_window_fixture.h"
#include "shell_fixture.h"
#include "ui_main/main_window_layout.h"

namespace {

std::string stored_settings() {
    nlohmann::ordered_json d = static_tables::default_cfg();
    d["version"] = "2.10.0";
    d["now_language"] = "en-US";
    d["hotkey_jump"] = "F11";  // a key the selector does not offer but the engine can press
    d["telegram_msg_name"] = "Mira";
    return settings_file::dump(d);
}

std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(MainWindow, SecondStepLoadsAndACloseSavesTheFileUnchanged) {
    ui_run_test::app();
    shelltest::Options o;
    o.cfg_json = stored_settings();
    shelltest::ShellFixture f(o);
    UIFunctions& w = f.completed_window();
    EXPECT_EQ(w.ui->label_log->text(), "Please open Duskmere game first, then press the start button");
    EXPECT_EQ(w.ui->comboBox_hotkey_jump->currentText(), "F11");
    EXPECT_EQ(w.ui->lineEdit_telegram_name->text(), "Mira");

    w.save_ui_to_cfg();
    EXPECT_EQ(read(f.root / "data" / "cfg.json"), o.cfg_json);
}

TEST(MainWindow, LanguageButtonAndStartReachThePanels) {
    ui_run_test::app();
    shelltest::ShellFixture f;
    UIFunctions& w = f.completed_window();
    f.vars().cfg_set("now_language", "zh-TW");
    w.btn_translate_clicked();
    EXPECT_EQ(f.vars().cfg_value("now_language"), "en-US");
    EXPECT_EQ(w.ui->btn_home->text(), "Home");
    EXPECT_EQ(w.ui->label_escape_HP->text(), "HP threshold 80 % :");  // re-rendered by its handler
    EXPECT_FALSE(w.ui->btn_translate->isEnabled());
    ASSERT_NE(w.translate_timer, nullptr);
    EXPECT_TRUE(w.translate_timer->isActive());
    w.translate_timer_timeout();
    EXPECT_TRUE(w.ui->btn_translate->isEnabled());

    w.btn_start_clicked();
    EXPECT_TRUE(f.vars().start_flag.load());
    EXPECT_FALSE(w.ui->btn_start->isEnabled());
    EXPECT_FALSE(w.ui->btn_stop->isEnabled());
    w.update_widget_enable_to_start();
    EXPECT_TRUE(w.ui->btn_stop->isEnabled());
    w.btn_stop_clicked();
    EXPECT_FALSE(f.vars().start_flag.load());
    w.update_widget_enable_to_stop();
    EXPECT_TRUE(w.ui->btn_start->isEnabled());
    EXPECT_FALSE(w.ui->btn_stop->isEnabled());
    w.set_label_status("Status : Running");
    EXPECT_EQ(w.ui->label_status->styleSheet(), "color: #73DF65");
}

TEST(MainWindow, FarmModeLoadedLastWinsAndSetsTheEscapeMethod) {
    ui_run_test::app();
    nlohmann::ordered_json d = static_tables::default_cfg();
    d["version"] = "2.10.0";
    d["is_bf_farm"] = true;
    d["is_quellspire_farm"] = true;
    d["escape_method"] = 0;
    d["is_detect_dead"] = false;
    shelltest::Options o;
    o.cfg_json = settings_file::dump(d);
    shelltest::ShellFixture f(o);
    UIFunctions& w = f.completed_window();
    EXPECT_FALSE(w.ui->checkBox_bf_farm->isChecked());
    EXPECT_TRUE(w.ui->checkBox_quellspire_farm->isChecked());
    EXPECT_EQ(f.vars().cfg_value("is_bf_farm"), false);
    EXPECT_EQ(w.ui->comboBox_escape_method->currentIndex(), 2);
    EXPECT_EQ(f.vars().cfg_value("escape_method"), 2);
    // The resurrection controls follow their switch after loading.
    EXPECT_FALSE(w.ui->checkBox_detect_dead->isChecked());
    for (QWidget* dep : std::initializer_list<QWidget*>{w.ui->label_resurrect_limit, w.ui->slider_resurrect_limit,
                                                        w.ui->label_resurrect_click_num,
                                                        w.ui->comboBox_resurrect_click_num})
        EXPECT_FALSE(dep->isEnabled()) << dep->objectName().toStdString();
}

// A Start that the engine refuses (or a run that stops) puts the controls
// back as they were: a field whose switch is off stays off, one whose switch
// is on is usable, and the CPU figure of the attempt gives way to the idle
// text.
TEST(MainWindow, StopStateLeavesSwitchedOffControlsOff) {
    ui_run_test::app();
    shelltest::ShellFixture f;
    UIFunctions& w = f.completed_window();
    struct Switch {
        QCheckBox* box;
        std::vector<QWidget*> dependants;
    };
    const std::vector<Switch> switches = {
        {w.ui->checkBox_delay_start, {w.ui->lineEdit_delay_start_min, w.ui->lineEdit_delay_start_sec}},
        {w.ui->checkBox_search_zuve, {w.ui->comboBox_zuve_area, w.ui->comboBox_zuve_area_in_out, w.ui->comboBox_zuve_dist}},
        {w.ui->checkBox_telegram_id, {w.ui->lineEdit_telegram_id, w.ui->lineEdit_telegram_name, w.ui->btn_telegram_test}},
        {w.ui->checkBox_detect_HP, {w.ui->comboBox_escape_method}},
    };
    for (const bool ticked : {false, true}) {
        for (const Switch& s : switches) s.box->setChecked(ticked);
        w.btn_start_clicked();
        w.set_label_cpu_usage(QString::fromUtf8("CPU 使用率 : 12.5"));
        w.update_widget_enable_to_stop();  // the engine's answer to a refused start
        EXPECT_TRUE(w.ui->btn_start->isEnabled());
        EXPECT_EQ(w.ui->label_cpu_usage->text(), "CPU usage : -%");
        for (const Switch& s : switches) {
            EXPECT_TRUE(s.box->isEnabled()) << s.box->objectName().toStdString();
            for (QWidget* d : s.dependants)
                EXPECT_EQ(d->isEnabled(), ticked) << d->objectName().toStdString() << " ticked " << ticked;
        }
    }
}
