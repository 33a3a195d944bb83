#include <gtest/gtest.h>

#include <stdexcept>

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <deque>
#include <filesystem>

#include "shell/loading_loop.h"
#include "signal/connect_signals.h"
#include "signal/loading_window_signal.h"
#include "test_support.h"
#include "ui_loading/loading_ui.h"

using namespace shell;
namespace fs = std::filesystem;

namespace {

// Scripted answers of the account dialog and a record of what was shown.
class ScriptedPrompter : public AccountPrompter {
public:
    std::deque<std::optional<QString>> answers;
    std::vector<QString> initial_texts;
    std::vector<QString> messages;
    std::optional<QString> get_text(QWidget*, const QString& title, const QString&, const QString& initial) override {
        EXPECT_EQ(title, "Account");
        initial_texts.push_back(initial);
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    void information(QWidget*, const QString& title, const QString& text) override {
        EXPECT_EQ(title, "Error");
        messages.push_back(text);
    }
};

// An animation folder with `open`, `loop` and `end` frames of distinct
// colours (each frame 4 x 4), any set may be left out.
void make_frames(const std::string& dir, int open, int loop, int end) {
    auto make = [&](const char* sub, int n, int hue) {
        if (n < 0) return;
        fs::create_directories(dir + "/" + sub);
        for (int i = 0; i < n; ++i) {
            QImage img(4, 4, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(hue, 255, 40 + i));
            char name[32];
            std::snprintf(name, sizeof name, "/%03d.png", i);
            img.save(QString::fromStdString(dir + "/" + sub + name));
        }
    };
    make("open_small", open, 0);
    make("loop_small", loop, 120);
    make("end_small", end, 240);
}

struct Fixture {
    shell_test::TempDir dir;
    std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    std::unique_ptr<Loading_UI> l;
    Loading_Window_Signal l_signal;
    StartupValues values;
    int later_init_calls = 0;
    int ask_calls = 0;
    bool answer_yes = false;
    int ticks = 0;
    int ticks_after_prompt = -1;
    std::function<void()> on_pass;  // runs once per event pass (a stand-in worker)
    LoadingLoopEnv env;

    explicit Fixture(int open = 2, int loop = 5, int end = 3, const char* prefill = nullptr) {
        make_frames(dir.file("anim"), open, loop, end);
        if (prefill) shell_test::write_file(dir.file("recent_account.txt"), prefill);
        Loading_UI::Options o;
        o.loading_title = "Loading - Test";
        o.animation_dir = dir.file("anim");
        o.recent_account_file = QString::fromStdString(dir.file("recent_account.txt"));
        o.prompter = prompter;
        o.run_timers = false;
        l = std::make_unique<Loading_UI>(o);
        connect_loading_window_signal(&l_signal, l.get());
        l->show();
        EXPECT_TRUE(l->wait_frames_loaded(60000));
        env.values = &values;
        env.l = l.get();
        env.l_signal = &l_signal;
        env.logger = &dmlog::get_logger("main");
        // Virtual time: each event pass is one tick of the running animation timer.
        env.process_events = [this] {
            QCoreApplication::processEvents();
            if (on_pass) on_pass();
            if (l->tick_for_test()) ++ticks;
            if (ticks_after_prompt < 0 && !l->USER_NAME_valid().isEmpty()) ticks_after_prompt = ticks;
        };
        env.sleep_ms = [](int) {};
        env.ask_update = [this](QWidget* parent) {
            EXPECT_EQ(parent, l.get());
            ++ask_calls;
            return answer_yes;
        };
        env.later_init = [this] { ++later_init_calls; };
    }
};

}  // namespace

TEST(LoadingWindow, SuccessfulStartPlaysEveryPhaseAndClosesItself) {
    Fixture f(2, 5, 3);  // short sets repeat; positions keep their timing
    EXPECT_EQ(f.l->windowTitle(), "Loading - Test");
    EXPECT_FALSE(f.l->ui.btn_close->isVisible());
    EXPECT_DOUBLE_EQ(f.l->windowOpacity(), 0.0);
    f.prompter->answers = {QString("hero_01")};
    f.values.LOADING_STATE = kLoadingDone;  // start-up already done before the name is given

    EXPECT_EQ(run_loading_loop(f.env), kLoadingDone);
    EXPECT_EQ(f.prompter->initial_texts, std::vector<QString>{QString()});
    EXPECT_EQ(f.l->account_result(), std::make_pair(QString("PASS"), QString("hero_01")));
    EXPECT_EQ(f.later_init_calls, 1);
    EXPECT_EQ(f.l->ui.label->text(), "Success Loading");
    EXPECT_TRUE(f.l->app_finish);
    EXPECT_FALSE(f.l->manual_close);
    EXPECT_EQ(f.l->close_window_trigger_str, "SUCCESSFUL_CLOSE");
    EXPECT_FALSE(f.l->isVisible());
    EXPECT_DOUBLE_EQ(f.l->windowOpacity(), 0.0);
    // 50 fade-in ticks, then loop 0..80 (81), end 0..40 (41), fade-out 34.
    EXPECT_EQ(f.ticks_after_prompt, 50);
    EXPECT_EQ(f.ticks - f.ticks_after_prompt, 81 + 41 + 34);
    EXPECT_FALSE(f.l->tick_for_test());  // no timer left running
    EXPECT_EQ(f.l->open_anim_timer, nullptr);
    EXPECT_EQ(f.l->loop_anim_timer, nullptr);
    EXPECT_EQ(f.l->close_anim_timer, nullptr);
}

TEST(LoadingWindow, LoopRunsToPosition160WhenStartUpEndsLate) {
    Fixture f;
    f.prompter->answers = {QString("hero_01")};
    f.on_pass = [&] {
        // Start-up finishes after the loop has passed position 80.
        if (f.ticks_after_prompt >= 0 && f.ticks - f.ticks_after_prompt >= 100) f.values.LOADING_STATE = kLoadingDone;
    };
    EXPECT_EQ(run_loading_loop(f.env), kLoadingDone);
    EXPECT_EQ(f.ticks - f.ticks_after_prompt, 161 + 41 + 34);
}

TEST(LoadingWindow, RefusedOrCancelledPromptIsAManualClose) {
    struct Case {
        std::optional<QString> answer;
        const char* code;
        bool message;
    } cases[] = {
        {std::nullopt, "0", false},
        {QString(""), "1", true},
        {QString("ab"), "1", true},
        {QString("abcdefghij0123456789x"), "1", true},
        {QString("ab cd"), "2", true},
        {QString(" abc"), "2", true},
    };
    for (const auto& c : cases) {
        Fixture f(2, 5, 3, "prefilled_1");
        f.prompter->answers = {c.answer};
        EXPECT_EQ(run_loading_loop(f.env), kLoadingClosedByUser);
        EXPECT_EQ(f.prompter->initial_texts, std::vector<QString>{QString("prefilled_1")});
        EXPECT_EQ(f.l->USER_NAME_valid(), c.code);
        EXPECT_EQ(f.prompter->messages.size(), c.message ? 1u : 0u) << c.code;
        EXPECT_TRUE(f.l->manual_close);
        EXPECT_TRUE(f.l->app_finish);
        EXPECT_EQ(f.l->close_window_trigger_str, "MANUAL_CLOSE");
        EXPECT_EQ(f.later_init_calls, 0);
        EXPECT_FALSE(f.l->tick_for_test());
    }
}

TEST(LoadingWindow, FailedStartUpClosesWithErrorTrigger) {
    Fixture f;
    f.prompter->answers = {QString("hero_01")};
    f.on_pass = [&] {
        if (f.ticks_after_prompt >= 0 && f.ticks - f.ticks_after_prompt >= 10) f.values.LOADING_STATE = kLoadingFailed;
    };
    EXPECT_EQ(run_loading_loop(f.env), kLoadingFailed);
    EXPECT_EQ(f.l->close_window_trigger_str, "ERROR_CLOSE");
    EXPECT_TRUE(f.l->app_finish);
    EXPECT_FALSE(f.l->manual_close);
    EXPECT_EQ(f.later_init_calls, 0);
}

TEST(LoadingWindow, FailedMainWindowCompletionEndsStartUpWithItsReason) {
    Fixture f;
    f.prompter->answers = {QString("hero_01")};
    f.values.LOADING_STATE = kLoadingDone;
    f.env.later_init = [&] {
        ++f.later_init_calls;
        throw std::runtime_error("about-page logo missing or unreadable: /x/data/images/app_logo_long.png");
    };
    EXPECT_EQ(run_loading_loop(f.env), kLoadingFailed);
    EXPECT_EQ(f.later_init_calls, 1);
    EXPECT_EQ(f.l->close_window_trigger_str, "ERROR_CLOSE");
    const auto box = f.values.error_msg_box();
    ASSERT_TRUE(box.has_value());
    EXPECT_NE(box->first.find("app_logo_long.png"), std::string::npos) << box->first;
    EXPECT_EQ(box->second, "Exception");
}

TEST(LoadingWindow, UpdateQuestionIsAskedOnce) {
    for (bool yes : {false, true}) {
        Fixture f;
        f.answer_yes = yes;
        f.prompter->answers = {QString("hero_01")};
        f.on_pass = [&] {
            if (f.l->USER_NAME_valid() == "PASS" && f.values.LOADING_STATE == kLoadingRunning)
                f.values.LOADING_STATE = kLoadingUpdateQuestion;
            // The worker moves on only once it has the answer.
            if (f.values.NEED_TO_UPDATE != kUpdateNotAsked && f.values.LOADING_STATE == kLoadingUpdateQuestion)
                f.values.LOADING_STATE = yes ? kLoadingFailed : kLoadingDone;
        };
        const int end = run_loading_loop(f.env);
        EXPECT_EQ(f.ask_calls, 1);
        EXPECT_EQ(f.values.NEED_TO_UPDATE.load(), yes ? kUpdateAccepted : kUpdateDeclined);
        EXPECT_EQ(end, yes ? kLoadingFailed : kLoadingDone);
    }
}

TEST(LoadingWindow, CloseButtonDuringLoopIsManualAndHiddenAgainByWorker) {
    Fixture f;
    f.prompter->answers = {QString("hero_01")};
    bool clicked = false;
    f.on_pass = [&] {
        if (!clicked && f.ticks_after_prompt >= 0 && f.ticks - f.ticks_after_prompt == 5) {
            clicked = true;
            EXPECT_TRUE(f.l->ui.btn_close->isVisible());
            f.l_signal.hide_btn();
            QCoreApplication::processEvents();
            EXPECT_FALSE(f.l->ui.btn_close->isVisible());
            f.l->ui.btn_close->show();
            QTest::mouseClick(f.l->ui.btn_close, Qt::LeftButton);
        }
    };
    EXPECT_EQ(run_loading_loop(f.env), kLoadingClosedByUser);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(f.l->manual_close);
    EXPECT_EQ(f.l->close_window_trigger_str, "MANUAL_CLOSE");
}

TEST(LoadingWindow, MissingFrameSetsNeverStallTheStart) {
    // No opening set, no end set: the window still fades in, asks, loops and
    // closes itself.
    Fixture f(-1, 3, -1);
    EXPECT_TRUE(f.l->all_frames[0].empty());
    f.prompter->answers = {QString("hero_01")};
    f.values.LOADING_STATE = kLoadingDone;
    EXPECT_EQ(run_loading_loop(f.env), kLoadingDone);
    EXPECT_EQ(f.l->close_window_trigger_str, "SUCCESSFUL_CLOSE");
}

TEST(LoadingWindow, OutsideCloseBeforeTheAnswerCountsAsAbandoned) {
    Fixture f;
    f.l->close();  // e.g. the window manager's close, no trigger of ours
    EXPECT_TRUE(f.l->manual_close);
    EXPECT_EQ(f.l->USER_NAME_valid(), "0");
    EXPECT_EQ(run_loading_loop(f.env), kLoadingClosedByUser);
    EXPECT_TRUE(f.prompter->initial_texts.empty());
}

TEST(LoadingWindow, OutsideCloseWhileStartUpRunsIsTheUsersClose) {
    // The name is accepted and the worker is still busy (update check,
    // download, model loading: the loop cannot tell them apart); a close
    // without a trigger of ours ends the loop as the close button does.
    Fixture f;
    f.prompter->answers = {QString("hero_01")};
    bool closed = false;
    int passes_after = 0;
    f.on_pass = [&] {
        if (!closed && f.ticks_after_prompt >= 0 && f.ticks - f.ticks_after_prompt == 5) {
            closed = true;
            f.l->close();
        } else if (closed && ++passes_after == 200) {
            f.values.LOADING_STATE = kLoadingFailed;  // the loop went on without a window: end it
        }
    };
    EXPECT_EQ(run_loading_loop(f.env), kLoadingClosedByUser);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(f.l->manual_close);
    EXPECT_EQ(f.l->close_window_trigger_str, "MANUAL_CLOSE");
    EXPECT_EQ(f.l->USER_NAME_valid(), "PASS");  // the answer stays as given
}

TEST(LoadingWindow, DragMovesByThePointerTravelWithTheLeftButtonOnly) {
    Fixture f;
    f.l->move(100, 100);
    QCoreApplication::processEvents();
    const QPoint start = f.l->pos();
    auto send_move = [&](QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent ev(QEvent::MouseMove, QPointF(5, 5), QPointF(global), Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(f.l->ui.img_label, &ev);
    };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(300, 300), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(f.l.get(), &press);
    EXPECT_EQ(f.l->dragPos, QPoint(300, 300));
    send_move(QPoint(310, 320), Qt::LeftButton);
    EXPECT_EQ(f.l->pos(), start + QPoint(10, 20));
    send_move(QPoint(400, 400), Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(f.l->pos(), start + QPoint(10, 20));
}

TEST(LoadingWindow, PassesWithNothingToDoWaitBriefly) {
    Fixture f;
    f.prompter->answers = {QString("hero_01")};
    int passes = 0;
    std::vector<int> sleeps;
    f.env.sleep_ms = [&](int ms) { sleeps.push_back(ms); };
    f.on_pass = [&] {
        if (++passes == 30) f.values.LOADING_STATE = kLoadingFailed;
    };
    EXPECT_EQ(run_loading_loop(f.env), kLoadingFailed);
    // 29 idle passes, then the failure closes the window and pumps.
    std::vector<int> expected(29, kIdlePassMs);
    expected.insert(expected.end(), 20, 10);
    EXPECT_EQ(sleeps, expected);
}
