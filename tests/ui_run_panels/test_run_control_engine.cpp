// Start and Stop against the real game loop and start step on the fake
// desktop: the flags, the control states the loop's answers produce, and a
// Stop that falls between the end of the start step and the run being active.
#include <filesystem>

#include <QLabel>
#include <gtest/gtest.h>

#include "game_variables/variables.h"
#include "panel_harness.h"
#include "run_start_fixture.h"
#include "signal/main_ui_signal.h"

using namespace ui_run_test;
namespace fs = std::filesystem;

namespace {

struct RunControlRig {
    run_start_test::RunStartFixture f;
    PanelHarness ph{f.v(), f.h.desktop()};
    std::vector<std::string> states;  // after every control-state answer of the loop
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<std::string> log_texts;
    std::function<void()> on_running;   // runs inside the loop's "running" answer
    std::function<void(const QString&)> on_log;
    bool pressed = false, done = false;

    RunControlRig() {
        std::error_code ec;
        fs::create_symlink(fs::path(DM_SOURCE_DIR) / "data" / "digit.pt", f.data_dir() / "digit.pt", ec);
        f.v().start_flag = false;
        f.set("is_bf_farm_start_directly", true);
        f.set("now_language", "zh-TW");
        f.set("is_delay_start", false);

        Main_UI_Signal& s = f.h.signal();
        QObject* ctx = &ph.w.window();
        ui_panels::RunPanels& p = *ph.p;
        QObject::connect(&s, &Main_UI_Signal::widget_enable_to_start, ctx, [this, &p] {
            p.update_widget_enable_to_start();
            states.push_back(ph.state());
            if (on_running) on_running();
        });
        QObject::connect(&s, &Main_UI_Signal::widget_enable_to_stop, ctx, [this, &p] {
            p.update_widget_enable_to_stop();
            states.push_back(ph.state());
            done = true;
        });
        QObject::connect(&s, &Main_UI_Signal::stop_signal, ctx,
                         [&p](const QString& a, const QString& b) { p.trigger_stop_game(a, b); });
        QObject::connect(&s, &Main_UI_Signal::set_label_status_Signal, ctx,
                         [&p](const QString& t) { p.set_label_status(t); });
        QObject::connect(&s, &Main_UI_Signal::set_label_log_Signal, ctx, [this, &p](const QString& t) {
            p.set_label_text("label_log", t);
            log_texts.push_back(t.toStdString());
            if (on_log) on_log(t);
        });
        QObject::connect(&s, &Main_UI_Signal::trigger_QMessageBox_Signal, ctx, [this](const QString& t, const QString& m) {
            boxes.emplace_back(t.toStdString(), m.toStdString());
        });
    }

    // The user lists the windows and picks the game window, then the loop
    // runs: Start at its first idle look; it ends at the first idle look
    // after the controls came back to the stopped state.
    void run() {
        ph.p->btn_reload_window_list_clicked();
        ph.w.ui().comboBox_select_window->setCurrentIndex(select_index);
        f.h.main_app().update([this](MainAppSnapshot& s) { s.select_window_index = select_index; });
        f.h.clock().set_on_sleep([this](double sec) {
            // The keep-alive thread's mark for a bound background run.
            if (f.v().start_flag_dm_init_done.load()) f.v().dm_init = true;
            if (sec != 0.3) return;
            if (!pressed) {
                pressed = true;
                ph.p->btn_start_clicked();
                states.push_back(ph.state());
            } else if (done || f.h.clock().now() > limit) {
                f.v().on_closing_flag = true;
            }
        });
        limit = f.h.clock().now() + 600;
        f.g().run_model();
    }

    int select_index = 1;
    double limit = 0;
};

std::string text(QLabel* l) { return l->text().toStdString(); }

}  // namespace

TEST(RunControlEngine, StartRunThenStop) {
    RunControlRig r;
    r.on_running = [&r] {
        EXPECT_TRUE(r.f.v().start_flag.load());
        r.ph.p->btn_stop_clicked();
        r.states.push_back(r.ph.state());
    };
    r.run();
    EXPECT_EQ(r.states, (std::vector<std::string>{"waiting", "running", "waiting", "stopped"}));
    EXPECT_FALSE(r.f.v().start_flag.load());
    EXPECT_FALSE(r.f.v().init_start_run_model.load());
    EXPECT_FALSE(r.f.v().start_flag_dm_init_done.load());
    EXPECT_EQ(text(r.ph.w.ui().label_status), "Status : Stop");
    EXPECT_EQ(r.ph.w.ui().label_status->styleSheet(), "color: #EA5783");
    EXPECT_EQ(text(r.ph.w.ui().label_log), "停止掛機");
    EXPECT_TRUE(r.boxes.empty());
}

TEST(RunControlEngine, StopBetweenStartStepAndActiveRunIsAnswered) {
    RunControlRig r;
    Game_Ctrl& g = r.f.g();
    g.routine_hooks["start_game_task"] = [&r, &g](DataDict*) {
        const bool ok = g.start_game_task();
        r.ph.p->btn_stop_clicked();  // after the countdown, before the run is marked active
        return ok;
    };
    r.run();
    EXPECT_EQ(r.states, (std::vector<std::string>{"waiting", "stopped"}));
    EXPECT_FALSE(r.f.v().init_start_run_model.load());
    EXPECT_EQ(text(r.ph.w.ui().label_status), "Status : Stop");
    EXPECT_TRUE(r.ph.w.ui().btn_start->isEnabled());
}

TEST(RunControlEngine, StopDuringTheDelayedStartCancelsIt) {
    RunControlRig r;
    r.f.set("is_delay_start", true);
    r.f.set("delay_start_sec", 5);
    r.f.set("delay_start_min", 0);
    r.on_log = [&r](const QString& t) {
        if (t.startsWith(QString::fromUtf8("等待 4 ")) && r.f.v().start_flag.load()) {
            r.ph.p->btn_stop_clicked();
            r.states.push_back(r.ph.state());
        }
    };
    r.run();
    EXPECT_EQ(r.states, (std::vector<std::string>{"waiting", "running", "waiting", "stopped"}));
    EXPECT_EQ(r.log_texts.front(), "等待 5 秒後開始執行");
    EXPECT_FALSE(r.f.v().init_start_run_model.load());
    EXPECT_EQ(text(r.ph.w.ui().label_status), "Status : Stop");
}

TEST(RunControlEngine, StartWithoutAWindowIsRefused) {
    RunControlRig r;
    r.select_index = 0;
    r.run();
    EXPECT_EQ(r.states, (std::vector<std::string>{"waiting", "stopped"}));
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0], (std::pair<std::string, std::string>{"WARNING", "請選擇一個有效的遊戲視窗"}));
    EXPECT_FALSE(r.f.v().start_flag.load());
}

TEST(RunControlEngine, StopWithAReasonKeepsTheReason) {
    RunControlRig r;
    r.f.set("now_language", "en-US");
    // A routine of the first pass ends the run with a reason.
    r.on_log = [&r](const QString& t) {
        if (t.startsWith("Start running directly")) r.f.h.signal().send_stop_signal("Out of potions", "Out of potions");
    };
    r.run();
    EXPECT_EQ(r.states, (std::vector<std::string>{"waiting", "running", "stopped"}));
    EXPECT_FALSE(r.f.v().trigger_stop_from_button.load());
    EXPECT_EQ(text(r.ph.w.ui().label_log), "Out of potions");  // the stop step does not overwrite it
    EXPECT_EQ(r.ph.notices, (std::vector<std::string>{"Out of potions"}));
}

TEST(RunControlEngine, CancelledBackgroundStartReleasesItsLink) {
    RunControlRig r;
    r.f.h.main_app().update([](MainAppSnapshot& s) { s.is_bg_mode_checked = true; });
    r.f.set("is_delay_start", true);
    r.f.set("delay_start_sec", 3);
    r.f.set("delay_start_min", 0);
    bool was_bound = false;
    r.on_log = [&](const QString& t) {
        if (t.startsWith(QString::fromUtf8("等待 2 ")) && r.f.v().start_flag.load()) {
            was_bound = r.f.v().start_flag_dm_init_done.load() && r.f.g().dm->connected();
            r.ph.p->btn_stop_clicked();
        }
    };
    r.run();
    EXPECT_TRUE(was_bound);
    EXPECT_EQ(r.states.back(), "stopped");
    EXPECT_FALSE(r.f.v().start_flag_dm_init_done.load());
    EXPECT_FALSE(r.f.g().dm->connected());
    // The background-mode check may run again.
    r.ph.p->btn_bg_setting_check_init_clicked();
    EXPECT_TRUE(r.f.v().dm_debug_start_flag.load());
}
