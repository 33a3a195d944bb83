// End of the opening fade, closing, information boxes, the exception timer
// and the busy pop-up.
#include <QCloseEvent>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTimer>
#include <fstream>
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

#include "shell_fixture.h"
#include "sub_widget/version_log.h"
#include "signal/connect_signals.h"
#include "signal/main_ui_signal.h"
#include "ui_functions/ui_main_window.h"

using namespace shelltest;

TEST(Closing, FadeEndShowsTheSettingsNotice) {
    {
        ShellFixture f;
        UIFunctions& w = f.completed_window();
        f.vars().reset_cfg_data_msg.clear();
        w.open_anim_finish();
        EXPECT_TRUE(f.messages->boxes.empty());
        f.vars().reset_cfg_data_msg = "與快捷鍵相關的設定需要重設 (Settings related to hotkeys need to be reset)";
        w.open_anim_finish();
        ASSERT_EQ(f.messages->boxes.size(), 1u);
        EXPECT_EQ(f.messages->boxes[0].title, "Warning");
        EXPECT_EQ(f.vars().reset_cfg_data_msg, "與快捷鍵相關的設定需要重設 (Settings related to hotkeys need to be reset)");
    }
    // A settings file that could not be read was kept aside: the end of the
    // real fade-in names the kept copy.
    ShellFixture f({{}, "{ not json"});
    UIFunctions& w = f.completed_window();
    w.show_with_fade_in();
    ASSERT_TRUE(spin_until([&] { return !f.messages->boxes.empty() && w.windowOpacity() == 1.0; }));
    ASSERT_EQ(f.messages->boxes.size(), 1u);
    const std::string text = f.messages->boxes[0].text.toStdString();
    EXPECT_EQ(f.messages->boxes[0].title, "Warning");
    EXPECT_NE(text.find("cfg.json.broken-"), std::string::npos) << text;
    bool kept_exists = false;
    for (const auto& e : std::filesystem::directory_iterator(f.root / "data")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("cfg.json.broken-", 0) == 0) {
            kept_exists = true;
            EXPECT_NE(text.find(name), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(kept_exists);
    EXPECT_DOUBLE_EQ(w.windowOpacity(), 1.0);
    w.hide();
}

// A stored key name the engine cannot press: the selector shows the
// default, and the end of the fade-in says which entry held which name, once.
TEST(Closing, FadeEndNamesAKeyThatCannotBePressed) {
    ShellFixture f({{}, R"({"version": "2.10.0", "hotkey_map": "F13"})"});
    UIFunctions& w = f.completed_window();
    EXPECT_EQ(w.ui->comboBox_hotkey_map->currentText(), "M");
    w.show_with_fade_in();
    ASSERT_TRUE(spin_until([&] { return !f.messages->boxes.empty() && w.windowOpacity() == 1.0; }));
    ASSERT_EQ(f.messages->boxes.size(), 1u);
    EXPECT_EQ(f.messages->boxes[0].title, "Warning");
    const std::string text = f.messages->boxes[0].text.toStdString();
    EXPECT_NE(text.find("hotkey_map"), std::string::npos) << text;
    EXPECT_NE(text.find("'F13'"), std::string::npos) << text;
    // The close saves the default, so the next start has nothing to tell.
    w.close();
    std::ifstream saved(f.root / "data" / "cfg.json");
    const std::string cfg((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(cfg.find("\"hotkey_map\": \"M\""), std::string::npos);
}

// A farm point the run cannot use and selector indexes past their selectors:
// the other points stay, the selectors show their defaults, the end of the
// fade-in names what went, once, and the close saves the defaults (not -1).
TEST(Closing, FadeEndNamesDroppedFarmPointsAndIndexesPastTheirSelectors) {
    ShellFixture f({{}, R"({"version": "2.10.0", "HP_size": 99, "bf_farm_area": 100000, "ai_infer_speed": -5, )"
                        R"("bf_map_points": {"BF3 - Lv90": [[5, 600, 300], ["BF3_1", 10, 20]], )"
                        R"("BF2 - Lv64": [["BF2_1", 100, 100, "extra"]]}})"});
    UIFunctions& w = f.completed_window();
    EXPECT_EQ(w.ui->comboBox_HP_size->currentIndex(), 1);
    EXPECT_EQ(w.ui->comboBox_bf_farm->currentIndex(), 0);
    EXPECT_EQ(w.ui->comboBox_ai_infer_speed->currentIndex(), 1);
    w.show_with_fade_in();
    ASSERT_TRUE(spin_until([&] { return !f.messages->boxes.empty() && w.windowOpacity() == 1.0; }));
    ASSERT_EQ(f.messages->boxes.size(), 1u);
    EXPECT_EQ(f.messages->boxes[0].title, "Warning");
    const std::string text = f.messages->boxes[0].text.toStdString();
    for (const char* part : {"bf_map_points", "[5,600,300]", "\"BF3 - Lv90\"", "[\"BF2_1\",100,100,\"extra\"]",
                             "HP_size", "99", "bf_farm_area", "100000", "ai_infer_speed", "data/cfg.json",
                             "cfg.json.broken-"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    w.close();
    std::ifstream saved(f.root / "data" / "cfg.json");
    const auto cfg = nlohmann::json::parse(saved);
    EXPECT_EQ(cfg["HP_size"], 1);
    EXPECT_EQ(cfg["bf_farm_area"], 0);
    EXPECT_EQ(cfg["ai_infer_speed"], 1);
    EXPECT_EQ(cfg["bf_map_points"].dump(), R"({"BF2 - Lv64":[],"BF3 - Lv90":[["BF3_1",10,20]]})");
}

TEST(Closing, CloseButtonFadesOutSavesAndRaisesTheFlags) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    w.show();
    w.setWindowOpacity(1.0);
    f.vars().start_flag = true;
    // Through the field: the saver copies the widgets back into the settings.
    w.ui->lineEdit_telegram_name->setText("saved-on-close");

    w.ui->closeAppBtn->click();
    w.ui->closeAppBtn->click();  // a second press during the fade changes nothing
    EXPECT_TRUE(f.vars().on_closing_flag.load());
    EXPECT_FALSE(f.vars().start_flag.load());
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(spin_until([&] { return !w.isVisible(); }));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(f.count_in_log("press close 準備關閉app"), 1);
    EXPECT_EQ(f.count_in_log("trigger closeEvent 準備關閉app"), 1);
    EXPECT_EQ(f.count_in_log("save cfg file DONE"), 1);
    EXPECT_TRUE(f.vars().loading_close_flag.load());
    EXPECT_EQ(f.pauses, std::vector<double>{0.5});
    std::ifstream saved(f.root / "data" / "cfg.json");
    const std::string cfg((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(cfg.find("saved-on-close"), std::string::npos);
}

// A save that fails at close is told to the user before the window goes
// (what failed, the system's reason, which file); the close still completes.
TEST(Closing, FailedSaveIsToldAndStillFinishesTheClose) {
    struct Case {
        const char* what;
        const char* reason;
        std::function<void(ShellFixture&)> spoil;
    };
    const std::vector<Case> cases = {
        {"folder gone", "No such file or directory",
         [](ShellFixture& f) { f.vars().CFG_JSON_FILE = "no_such_folder/cfg.json"; }},
        {"a folder in place of the file", "Is a directory",
         [](ShellFixture& f) {
             std::filesystem::remove(f.root / "data" / "cfg.json");
             std::filesystem::create_directory(f.root / "data" / "cfg.json");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellFixture f;
        UIFunctions& w = f.completed_window();
        w.show();
        w.version_log_win->show();
        c.spoil(f);
        const std::string file = f.vars().abs_path(f.vars().CFG_JSON_FILE).string();
        EXPECT_TRUE(w.close());  // the window system's close: no fade
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(w.version_log_win->isVisible());
        EXPECT_TRUE(f.vars().on_closing_flag.load());
        EXPECT_TRUE(f.vars().loading_close_flag.load());
        EXPECT_EQ(f.count_in_log("press close"), 0);
        EXPECT_EQ(f.count_in_log("trigger closeEvent 準備關閉app"), 1);
        EXPECT_EQ(f.count_in_log("closeEvent: save settings FAILED"), 1) << f.log();
        ASSERT_EQ(f.messages->boxes.size(), 1u);
        EXPECT_EQ(f.messages->boxes[0].title, "Warning");
        const std::string text = f.messages->boxes[0].text.toStdString();
        EXPECT_NE(text.find("The settings could not be saved"), std::string::npos) << text;
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

TEST(Closing, InformationBoxRecordsHowItWasClosed) {
    ShellFixture f;
    UIFunctions& w = f.window();
    w.trigger_QMessageBox();
    ASSERT_EQ(f.messages->boxes.size(), 1u);
    EXPECT_EQ(f.messages->boxes[0].title, QString::fromUtf8("提示"));
    EXPECT_EQ(f.messages->boxes[0].text, "");
    EXPECT_EQ(f.vars().wait_trigger_QMessageBox.get(), "Ok");
    f.messages->answer = QMessageBox::Cancel;
    w.trigger_QMessageBox("t", "x");
    EXPECT_EQ(f.vars().wait_trigger_QMessageBox.get(), "GG");
}

TEST(Closing, ExceptionTimerClosesTheProgram) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    w.show();
    w.setWindowOpacity(1.0);
    w.detect_exception_timer->start(20);
    spin(100);
    EXPECT_TRUE(w.isVisible());  // nothing failed yet
    ASSERT_NE(w.detect_exception_timer, nullptr);

    // A worker failed; the box names the file and the reason while the
    // window is still there, then the window closes.
    f.vars().raise_failure("run_model: detection model file not found or unreadable: /w/data/obj.onnx");
    bool visible_at_box = false;
    f.messages->on_box = [&] { visible_at_box = w.isVisible() && !f.vars().on_closing_flag.load(); };
    ASSERT_TRUE(spin_until([&] { return !w.isVisible(); }));
    EXPECT_EQ(w.detect_exception_timer, nullptr);
    EXPECT_TRUE(f.vars().on_closing_flag.load());
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(f.messages->boxes.size(), 1u);
    EXPECT_EQ(f.messages->boxes[0].title, "Exception");
    const std::string text = f.messages->boxes[0].text.toStdString();
    EXPECT_NE(text.find("An error stopped the program, it will close now):\nrun_model: detection model file not "
                        "found or unreadable: /w/data/obj.onnx"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(f.vars().app_log_name), std::string::npos) << text;
    EXPECT_TRUE(visible_at_box);
    EXPECT_EQ(f.count_in_log("in detect_thread_alived, some thread died"), 1);
    EXPECT_EQ(f.count_in_log("in detect_thread_alived, going to kill Main_app"), 1);
    EXPECT_EQ(f.count_in_log("press close 準備關閉app"), 1);
    EXPECT_EQ(f.count_in_log("save cfg file DONE"), 1);
    ASSERT_GE(f.pauses.size(), 2u);
    EXPECT_DOUBLE_EQ(f.pauses[0], 0.5);
}

TEST(Closing, ExceptionTimerRetiresOnceClosingHasBegun) {
    ShellFixture f;
    UIFunctions& w = f.window();
    f.vars().on_closing_flag = true;
    f.vars().is_exception = true;
    w.detect_exception();
    EXPECT_EQ(w.detect_exception_timer, nullptr);
    EXPECT_EQ(f.count_in_log("detect_thread_alived"), 0);
    EXPECT_EQ(f.count_in_log("press close"), 0);
}

namespace {

// The engine's side of one busy pop-up: it asks for the pop-up from a
// thread of its own and ends it through the shared flags, possibly before
// the GUI thread has built it.
struct PopupRun {
    ShellFixture f{Options{{}, "", true}};
    Main_UI_Signal signal;
    bool finished = false;

    PopupRun() {
        UIFunctions& w = f.window();
        connect_main_ui_signal(&signal, &w);
        Variables* v = &f.vars();
        signal.before_activate_loading_win = [v] { UIFunctions::mark_busy_popup_request(*v); };
        // A stale raise from an earlier pop-up must not close the next one early.
        v->loading_close_flag = true;
    }
    // Runs the engine's side, then the GUI thread until the pop-up's slot
    // has returned (or `limit_ms` passed: the pop-up is still waiting for a
    // close request).
    void run(const std::function<void(Variables&)>& engine, int limit_ms = 60000) {
        std::thread t([&] { engine(f.vars()); });
        t.join();  // everything is raised before the GUI thread sees the request
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { f.vars().loading_close_flag = true; });
        guard.start(limit_ms);
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::processEvents();  // delivers the request: the pop-up runs inside
        finished = clock.elapsed() < limit_ms;
    }
};

}  // namespace

TEST(Closing, BusyPopupCloseRequestedBeforeThePopupExistsIsKept) {
    PopupRun r;
    r.run([&](Variables& v) {
        v.loading_close_flag.request();
        r.signal.activate_loading_win();
        v.loading_close_flag = true;  // the start step is over before the GUI thread builds the pop-up
    });
    EXPECT_TRUE(r.finished) << "the pop-up waited for a close request that had already come";
    EXPECT_EQ(r.f.count_in_log("Main_UI|INFO|Success"), 1) << r.f.log();
}

TEST(Closing, BusyPopupLogsTheRealOutcome) {
    struct Case {
        bool cancel, error;
        const char* line;
    };
    for (const Case& c : {Case{false, true, "Main_UI|INFO|Error"}, Case{false, false, "Main_UI|INFO|Success"}}) {
        PopupRun r;
        r.f.vars().loading_error_flag = true;  // left over from an earlier pop-up
        r.run([&](Variables& v) {
            v.loading_close_flag.request();
            r.signal.activate_loading_win();
            v.loading_error_flag = c.error;  // a refused run start is reported as an error
            v.loading_close_flag = true;
        });
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.f.count_in_log(c.line), 1) << r.f.log();
    }
}
