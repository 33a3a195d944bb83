// The busy pop-up: frame sequence, endings, close flag and cancel.
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTest>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "game_variables/variables.h"
#include "sub_widget/break_loop.h"
#include "sub_widget/cancel_registry.h"
#include "sub_widget/loading_popup.h"
#include "test_env.h"

using namespace subw_test;

namespace {

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        my_var().loading_frame_50 = numbered_frames(140);
        parent.setGeometry(100, 100, 400, 300);
        mark = log_mark();
    }
    void TearDown() override {
        if (popup) delete popup.data();
        my_var().loading_frame_50.clear();
    }
    // Builds the pop-up and ends its fade-in.
    Loading_Popup* open(bool cancel = true) {
        popup = new Loading_Popup(&parent, cancel);
        popup->loading_win_open_close_anim->open_animation->setCurrentTime(500);
        return popup;
    }
    int shown() const { return frame_number(popup->label_img->pixmap()); }
    // Ticks the loop until it has shown frame `last`.
    void loop_to(int last) {
        for (int guard = 0; guard < 200 && !popup.isNull(); ++guard) {
            popup->loop_anim();
            if (!popup.isNull() && shown() == last) return;
        }
    }
    QWidget parent;
    QPointer<Loading_Popup> popup;
    size_t mark = 0;
};

}  // namespace

TEST_F(PopupTest, ConstructionClearsFlagsAndFadesIn) {
    Variables& v = my_var();
    v.loading_success_flag = v.loading_error_flag = v.loading_popup_forced_cancel = v.loading_popup_done = true;
    v.loading_close_flag = true;
    popup = new Loading_Popup(&parent);
    EXPECT_FALSE(v.loading_success_flag || v.loading_error_flag || v.loading_popup_forced_cancel ||
                 v.loading_popup_done || v.loading_close_flag);
    EXPECT_EQ(popup->windowTitle(), "Upload");
    EXPECT_EQ(popup->size(), QSize(110, 130));
    EXPECT_EQ(popup->windowFlags() & ~Qt::Window, Qt::FramelessWindowHint);
    EXPECT_EQ(popup->parentWidget(), nullptr);
    EXPECT_EQ(popup->pos() + popup->rect().center(), parent.frameGeometry().center());
    EXPECT_DOUBLE_EQ(popup->windowOpacity(), 0.0);
    EXPECT_EQ(popup->btn_close->text(), "cancel");
    EXPECT_TRUE(popup->btn_close->isHidden());
    EXPECT_FALSE(popup->loop_anim_timer->isActive());
    popup->loading_win_open_close_anim->open_animation->setCurrentTime(500);
    EXPECT_FALSE(popup->btn_close->isHidden());
    EXPECT_TRUE(popup->loop_anim_timer->isActive());
    EXPECT_EQ(popup->loop_anim_timer->interval(), 25);

    QPointer<Loading_Popup> other = new Loading_Popup(&parent, false);
    other->loading_win_open_close_anim->open_animation->setCurrentTime(500);
    EXPECT_TRUE(other->btn_close->isHidden());
    EXPECT_EQ(other->btn_close->text(), "");
    delete other.data();
}

TEST_F(PopupTest, OutcomeEndsTheCycleThenPlaysItsEndingAndFadesOut) {
    struct Case {
        bool success, error;
        int first, last;
        const char* line;
    };
    const Case cases[] = {
        {true, false, 60, 99, "Loading_Popup|INFO|loading_success"},
        {false, true, 100, 139, "Loading_Popup|INFO|loading_error"},
        {true, true, 60, 99, "Loading_Popup|INFO|loading_success"},   // success wins
    };
    for (const Case& c : cases) {
        mark = log_mark();
        open();
        std::vector<int> seen;
        for (int i = 0; i <= 10; ++i) {
            popup->loop_anim();
            seen.push_back(shown());
        }
        my_var().loading_success_flag = c.success;
        my_var().loading_error_flag = c.error;
        popup->loop_anim();   // frame 11: the cancel button goes, the loop runs on
        EXPECT_TRUE(popup->btn_close->isHidden());
        EXPECT_TRUE(popup->loop_anim_timer->isActive());
        loop_to(59);
        EXPECT_FALSE(popup->loop_anim_timer->isActive());
        QTimer* ending = c.first == 60 ? popup->loading_success_timer : popup->loading_error_timer;
        EXPECT_TRUE(ending->isActive());
        EXPECT_EQ(ending->interval(), 20);
        EXPECT_TRUE(log_has(mark, c.line));
        for (int f = c.first; f <= c.last; ++f) {
            ending == popup->loading_success_timer ? popup->loading_success() : popup->loading_error();
            ASSERT_EQ(shown(), f);
        }
        EXPECT_FALSE(ending->isActive());
        ASSERT_FALSE(popup->loading_win_open_close_anim->close_animation.isNull());
        EXPECT_FALSE(my_var().loading_popup_done);
        popup->loading_win_open_close_anim->close_animation->setCurrentTime(500);
        EXPECT_TRUE(my_var().loading_popup_done);
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        delete popup.data();
    }
}

TEST_F(PopupTest, NoOutcomeLoopsFromFrameZeroAgain) {
    open();
    loop_to(59);
    popup->loop_anim();
    EXPECT_EQ(shown(), 0);
    EXPECT_TRUE(popup->loop_anim_timer->isActive());
}

TEST_F(PopupTest, CloseFlagClosesAtTheNextTickAndWinsOverOutcome) {
    open();
    for (int i = 0; i < 5; ++i) popup->loop_anim();
    my_var().loading_success_flag = true;
    my_var().loading_close_flag = true;
    popup->loop_anim();
    EXPECT_TRUE(my_var().loading_popup_done);
    EXPECT_TRUE(log_has(mark, "Loading_Popup|INFO|loading_close"));
    EXPECT_FALSE(log_has(mark, "Loading_Popup|INFO|loading_success"));
    EXPECT_FALSE(popup->loop_anim_timer->isActive());
}

TEST_F(PopupTest, CloseFlagDuringAnEndingHasNoEffect) {
    open();
    my_var().loading_error_flag = true;
    loop_to(59);
    my_var().loading_close_flag = true;
    for (int i = 0; i < 40; ++i) popup->loading_error();
    EXPECT_FALSE(my_var().loading_popup_done);
    EXPECT_FALSE(popup->loading_win_open_close_anim->close_animation.isNull());
}

TEST_F(PopupTest, RunStartCloseRaisedBeforeConstructionIsKept) {
    // The asking thread tags its request and, being quick, closes before the
    // GUI thread has built the pop-up.
    my_var().loading_close_flag.request();
    my_var().loading_close_flag = true;
    open(false);
    popup->loop_anim();
    EXPECT_TRUE(my_var().loading_popup_done);
    EXPECT_TRUE(log_has(mark, "Loading_Popup|INFO|loading_close"));
}

TEST_F(PopupTest, ShortFrameListShowsNothingPastItsEndButStillEnds) {
    my_var().loading_frame_50 = numbered_frames(30);
    open();
    loop_to(29);
    popup->loop_anim();
    EXPECT_EQ(shown(), -1);   // position 30 has no frame
    my_var().loading_success_flag = true;
    for (int i = 0; i < 100 && popup->loop_anim_timer->isActive(); ++i) popup->loop_anim();
    for (int i = 0; i < 40; ++i) popup->loading_success();
    EXPECT_EQ(shown(), -1);
    popup->loading_win_open_close_anim->close_animation->setCurrentTime(500);
    EXPECT_TRUE(my_var().loading_popup_done);
}

TEST_F(PopupTest, CancelRequestsTheRecordedWorkerAndClosesAtOnce) {
    auto& reg = sub_widget::Cancel_Registry::instance();
    std::atomic<bool> recorded{false}, stopped{false}, release{false};
    open();
    std::thread worker([&] {
        auto rec = reg.record();
        my_var().loading_cancel_thread_id = rec.id();
        recorded = true;
        while (!release) std::this_thread::yield();
        try {
            reg.check();
        } catch (const sub_widget::BreakLoopException&) {
            stopped = true;
        }
    });
    while (!recorded) std::this_thread::yield();
    popup->loop_anim();
    popup->btn_close->click();
    EXPECT_TRUE(my_var().loading_popup_forced_cancel);
    EXPECT_TRUE(my_var().loading_popup_done);
    EXPECT_TRUE(log_has(mark, "Loading_Popup|INFO|loading_cancel_thread_id, ret: 1"));
    release = true;
    worker.join();
    EXPECT_TRUE(stopped);

    // The worker has returned: a second cancel reaches nobody.
    mark = log_mark();
    delete popup.data();
    open();
    popup->close_win();
    EXPECT_TRUE(log_has(mark, "Loading_Popup|INFO|loading_cancel_thread_id, ret: 0"));
}

TEST_F(PopupTest, EscapeAndOutsideCloseRequestsLeaveItUp) {
    // Delivered as the platform would: the key to the focused button (it
    // travels up from there), the close request as a spontaneous event.
    for (const bool with_cancel : {true, false}) {
        SCOPED_TRACE(with_cancel ? "upload pop-up" : "run-start pop-up");
        open(with_cancel);
        popup->show();
        popup->loop_anim();
        QTest::keyClick(popup->btn_close, Qt::Key_Escape);
        QTest::keyClick(popup, Qt::Key_Escape);
        QCloseEvent from_outside;
        QSpontaneKeyEvent::setSpontaneous(&from_outside);
        QApplication::instance()->notify(popup, &from_outside);
        ASSERT_FALSE(popup.isNull());
        EXPECT_TRUE(popup->isVisible());
        EXPECT_FALSE(my_var().loading_popup_done || my_var().loading_popup_forced_cancel);
        EXPECT_TRUE(popup->loop_anim_timer->isActive());
        // The flags still end it.
        my_var().loading_close_flag = true;
        popup->loop_anim();
        EXPECT_TRUE(my_var().loading_popup_done);
        EXPECT_FALSE(popup->isVisible());
        delete popup.data();
    }
}
