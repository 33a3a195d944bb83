// The background-mode panel with the real test worker on the test thread,
// against the scriptable plugin server: the worker's signals drive the
// panel's slots and the panel's presses drive the worker.
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "dm_fixture.h"
#include "game_variables/variables.h"
#include "panel_harness.h"

using namespace ui_run_test;
using namespace dmthreads_test;

namespace {

struct BgRig {
    DmFixture fx;
    PanelHarness ph{fx.vars(), fx.desktop()};
    std::vector<int> picks;  // entries the user binds, in order
    std::size_t next_pick = 0;

    BgRig() {
        ui_panels::RunPanels& p = *ph.p;
        PanelRecorder& r = fx.panel();
        r.on("line", [this, &p](const auto& a) {
            p.append_text_to_textEdit_bg_setting(QString::fromStdString(a.at(0)));
            if (a.at(0) == "stop") fx.vars().on_closing_flag = true;
        });
        r.on("disable", [&p](const auto&) { p.set_bg_setting_ui_to_disable(); });
        r.on("to_start", [&p](const auto&) { p.set_bg_setting_ui_to_start(); });
        r.on("preview", [&p](const auto&) { p.set_label_bg_setting_check_bg_screen(); });
        r.on("list_windows", [this, &p](const auto&) {
            p.set_comboBox_bg_setting_list_windows();
            pick();
        });
        r.on("bind_enabled", [this, &p](const auto&) {
            p.set_bg_setting_bind_ui_to_enable();
            EXPECT_TRUE(ui().comboBox_bg_setting_list_windows->isEnabled());
            EXPECT_TRUE(ui().btn_bg_setting_bind->isEnabled());
            pick();
        });
        r.on("test_enabled", [&p](const auto&) {
            p.set_btn_bg_setting_check_bg_screen_enabled();
            p.btn_bg_setting_check_bg_screen_clicked();
        });
        ui().label_bg_setting_check_bg_screen->resize(580, 320);
    }
    Ui_MainWindow& ui() { return ph.w.ui(); }
    void pick() {
        if (next_pick >= picks.size()) return;
        ui().comboBox_bg_setting_list_windows->setCurrentIndex(picks[next_pick++]);
        ph.p->btn_bg_setting_bind_clicked();
    }
    // Runs the worker until the check is over (or `max_seconds` of virtual time).
    void run_worker(double max_seconds = 3600) {
        fx.drive(max_seconds);
        fx.ctrl().dm_debug_thread();
    }
    bool start_state() {
        return ui().btn_bg_setting_check_init->isEnabled() && !ui().comboBox_bg_setting_list_windows->isEnabled() &&
               !ui().btn_bg_setting_bind->isEnabled() && !ui().btn_bg_setting_check_bg_screen->isEnabled();
    }
};

}  // namespace

TEST(BgPanel, CheckBindAfterARefusedPlaceholderAndScreenshot) {
    BgRig r;
    r.fx.reply("new_grab", dmtest::FakePluginServer::frame(1, raw_frame(10, 20, 30)));
    r.picks = {0, 1};  // the empty placeholder first: refused, the list comes back usable
    r.ph.p->btn_bg_setting_check_init_clicked();
    EXPECT_EQ(r.ui().btn_bg_setting_check_init->text(), "Stop");
    EXPECT_TRUE(r.fx.vars().dm_debug_start_flag.load());
    r.run_worker();
    EXPECT_FALSE(r.fx.ran_away());

    EXPECT_EQ(r.fx.vars().dm_window_hwnd_list.get(),
              (std::vector<std::int64_t>{-1, static_cast<std::int64_t>(r.fx.game_window())}));
    const auto msgs = r.fx.panel().messages();
    ASSERT_GE(msgs.size(), 3u);
    EXPECT_EQ(msgs[0], (std::vector<std::string>{"WARNING", "請選擇一個有效的遊戲視窗進行綁定"}));
    EXPECT_EQ(r.ph.w.boxes.front(), (std::pair<std::string, std::string>{
                                         "INFO", "請從下拉選單中選擇一個遊戲視窗進行綁定, 然後點選 \"綁定\" 按鈕"}));

    // The screenshot shown scaled to the preview; the check closed.
    const QImage shown = r.ui().label_bg_setting_check_bg_screen->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(580, 320));
    EXPECT_EQ(QColor(shown.pixel(100, 100)), QColor(30, 20, 10));
    const QString log = r.ui().textEdit_bg_setting->toPlainText();
    EXPECT_TRUE(log.startsWith("init ...\n")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("img decode success\nstop")) << log.toStdString();
    EXPECT_TRUE(r.start_state());
    EXPECT_EQ(r.ui().btn_bg_setting_check_init->text(), QString::fromUtf8("檢查系統環境"));
    EXPECT_FALSE(r.fx.vars().dm_debug_check_open.load());
}

TEST(BgPanel, StopBeforeTheWorkerTookTheCheckRestoresTheStartState) {
    BgRig r;
    r.fx.vars().cfg_set("now_language", "en-US");
    r.ph.p->btn_bg_setting_check_init_clicked();
    r.ph.p->btn_bg_setting_check_init_clicked();  // within the worker's 0.3 s look
    EXPECT_TRUE(r.start_state());
    EXPECT_EQ(r.ui().btn_bg_setting_check_init->text(), "Check Environment");
    EXPECT_FALSE(r.fx.vars().dm_debug_start_flag.load());

    // The worker finds nothing to do.
    r.run_worker(5);
    EXPECT_TRUE(r.fx.commands().empty());
    EXPECT_EQ(r.fx.panel().count("disable") + r.fx.panel().count("to_start"), 0);
    EXPECT_TRUE(r.start_state());
}

TEST(BgPanel, StopDuringACheckIsAnsweredByTheWorker) {
    BgRig r;
    r.fx.panel().on("list_windows", [&r](const auto&) {
        r.ph.p->set_comboBox_bg_setting_list_windows();
        r.ph.p->btn_bg_setting_check_init_clicked();  // Stop while waiting for a bind
        EXPECT_FALSE(r.ui().btn_bg_setting_check_init->isEnabled());
    });
    r.ph.p->btn_bg_setting_check_init_clicked();
    r.run_worker();
    EXPECT_TRUE(r.start_state());
    EXPECT_EQ(r.fx.panel().count("disable"), 1);
    EXPECT_TRUE(r.ui().textEdit_bg_setting->toPlainText().endsWith("stop"));
}

TEST(BgPanel, NoCheckWhileARunHoldsThePluginLink) {
    BgRig r;
    r.fx.vars().start_flag = true;
    r.ph.p->btn_bg_setting_check_init_clicked();
    EXPECT_FALSE(r.fx.vars().dm_debug_start_flag.load());
    ASSERT_EQ(r.ph.w.boxes.size(), 1u);
    EXPECT_EQ(r.ph.w.boxes[0], (std::pair<std::string, std::string>{"錯誤", "請先 停止掛機, 再檢查系統環境"}));

    // The worker refuses a raised flag too, before starting any server.
    r.fx.vars().dm_debug_start_flag = true;
    r.run_worker(5);
    EXPECT_FALSE(r.fx.vars().dm_debug_start_flag.load());
    EXPECT_EQ(r.fx.panel().count("to_start"), 1);
    EXPECT_EQ(r.fx.panel().count("busy"), 0);
    EXPECT_TRUE(r.fx.commands().empty());
    EXPECT_TRUE(r.start_state());
}

TEST(BgPanel, TextBoxLinesAndRepeatedPresses) {
    BgRig r;
    ui_panels::RunPanels& p = *r.ph.p;
    p.append_text_to_textEdit_bg_setting("a");
    p.append_text_to_textEdit_bg_setting("");
    p.append_text_to_textEdit_bg_setting("stop");
    EXPECT_EQ(r.ui().textEdit_bg_setting->toPlainText(), "a\n\nstop");

    r.fx.vars().dm_bind_start_flag = true;
    r.fx.vars().dm_select_window.set({"x", 5});
    p.btn_bg_setting_bind_clicked();  // pending: nothing
    EXPECT_EQ(r.fx.vars().dm_select_window.get().second, 5);
    r.fx.vars().dm_check_bg_screen_flag = true;
    r.ui().btn_bg_setting_check_bg_screen->setEnabled(true);
    p.btn_bg_setting_check_bg_screen_clicked();
    EXPECT_TRUE(r.ui().btn_bg_setting_check_bg_screen->isEnabled());

    const qint64 before = r.ui().label_bg_setting_check_bg_screen->pixmap().cacheKey();
    p.set_label_bg_setting_check_bg_screen();  // no picture: nothing
    EXPECT_EQ(r.ui().label_bg_setting_check_bg_screen->pixmap().cacheKey(), before);
}
