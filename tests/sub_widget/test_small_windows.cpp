// The framed dialogs' frame, the version log window, the question dialog and
// the named byte stream.
#include <QCoreApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include "game_variables/variables.h"
#include "sub_widget/ai_model_speed_test.h"
#include "sub_widget/my_dialog.h"
#include "sub_widget/screen_fit.h"
#include "sub_widget/version_log.h"

TEST(SpeedTestWindow, ShowsTheTestTextAndEndsTheTestOnClose) {
    Variables& v = my_var();
    v.ai_speed_test_label_str.set("AI SPEED TEST: 0 / 10");
    QWidget parent;
    parent.setGeometry(0, 0, 800, 600);
    QPointer<AI_MODEL_SPEED_TEST> d = new AI_MODEL_SPEED_TEST(&parent);
    EXPECT_EQ(d->size(), QSize(600, 200));
    EXPECT_EQ(d->windowTitle(), "AI MODEL SPEED TEST");
    EXPECT_EQ(d->windowFlags() & ~Qt::Window, Qt::FramelessWindowHint);
    EXPECT_TRUE(d->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(d->text_label->text(), "AI SPEED TEST: 0 / 10");
    EXPECT_EQ(d->text_label->geometry(), QRect(20, 20, 500, 160));
    EXPECT_NEAR(d->text_label->font().letterSpacing(), 2.4, 0.02);
    EXPECT_EQ(d->text_label->font().letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_EQ(d->open_close_anim->open_animation->duration(), 300);
    EXPECT_TRUE(d->timer->isActive());
    EXPECT_EQ(d->timer->interval(), 100);
    EXPECT_DOUBLE_EQ(d->windowOpacity(), 0.0);

    v.ai_speed_test_start = true;
    v.ai_speed_test_label_str.set("AI SPEED TEST: 4 / 10");
    d->timer_timeout();
    EXPECT_EQ(d->text_label->text(), "AI SPEED TEST: 4 / 10");
    d->btn_exit->click();   // during the fade-in: the fade-out still closes it
    EXPECT_FALSE(v.ai_speed_test_start);
    EXPECT_FALSE(d->timer->isActive());
    EXPECT_EQ(d->open_close_anim->close_animation->duration(), 300);
    d->open_close_anim->open_animation->setCurrentTime(300);
    d->open_close_anim->close_animation->setCurrentTime(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.isNull());
}

TEST(VersionLog, WindowAndDefaults) {
    Version_Log w;
    EXPECT_EQ(w.size(), QSize(800, 600));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w.windowTitle(), "Version Log");
    EXPECT_EQ(w.text_label->text(), "Now Version : ");
    EXPECT_TRUE(w.text_edit->isReadOnly());
    EXPECT_EQ(w.text_edit->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_FALSE(w.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(w.parentWidget(), nullptr);
}

TEST(MyDialog, AnswersAreRecordedAndHideTheDialog) {
    for (const auto& [button, expected] :
         std::vector<std::pair<QDialogButtonBox::StandardButton, int>>{{QDialogButtonBox::Yes, 1},
                                                                     {QDialogButtonBox::No, 0}}) {
        MyDialog d;
        EXPECT_EQ(d.windowTitle(), "Read From File ?");
        d.set_message("read?");
        EXPECT_EQ(d.message->text(), "read?");
        d.show();
        my_var().read_from_file = -1;
        d.buttonBox->button(button)->click();
        EXPECT_EQ(my_var().read_from_file.load(), expected);
        EXPECT_FALSE(d.isVisible());
    }
}

TEST(NamedBytesIO, ReadsBackItsBytesAndName) {
    NamedBytesIO io("frame.png", QByteArray("abc"));
    EXPECT_EQ(io.name, "frame.png");
    EXPECT_EQ(io.readAll(), "abc");
    io.write("de");
    io.seek(0);
    EXPECT_EQ(io.readAll(), "abcde");
}

// A window's rectangle fitted into a screen's available area: moved in,
// shrunk to the area where larger, never below its minimum.
TEST(ScreenFit, MovesAndShrinksIntoTheArea) {
    struct Case {
        const char* what;
        QRect want;
        QRect area;
        QSize minimum;
        QRect expected;
    };
    const QRect laptop(0, 0, 1280, 720);
    const Case cases[] = {
        {"inside", QRect(310, 50, 801, 601), laptop, QSize(600, 500), QRect(310, 50, 801, 601)},
        {"past the bottom right", QRect(900, 400, 600, 560), laptop, QSize(), QRect(680, 160, 600, 560)},
        {"above and left", QRect(-90, -170, 600, 560), laptop, QSize(), QRect(0, 0, 600, 560)},
        {"taller than the area", QRect(240, -90, 800, 900), laptop, QSize(600, 500), QRect(240, 0, 800, 720)},
        {"larger than the area", QRect(0, 0, 2000, 900), laptop, QSize(600, 500), QRect(0, 0, 1280, 720)},
        {"area below a panel", QRect(100, 0, 800, 900), QRect(0, 30, 1366, 738), QSize(600, 500),
         QRect(100, 30, 800, 738)},
        {"minimum larger than the area", QRect(50, 50, 800, 900), QRect(0, 0, 640, 480), QSize(600, 500),
         QRect(0, 0, 640, 500)},
        {"no screen", QRect(50, 50, 800, 900), QRect(), QSize(600, 500), QRect(50, 50, 800, 900)},
    };
    for (const Case& c : cases) EXPECT_EQ(sub_widget::fit_into(c.want, c.area, c.minimum), c.expected) << c.what;
}
