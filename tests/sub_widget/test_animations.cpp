// Window fades and hover colour fades, driven by setCurrentTime.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "app_settings/app_settings.h"

#include "sub_widget/animations.h"

namespace {

class Target : public QWidget {
public:
    int closes = 0;
protected:
    void closeEvent(QCloseEvent* e) override {
        ++closes;
        QWidget::closeEvent(e);
    }
};

// The colour of the last background-color declaration of a sheet.
QColor sheet_colour(const QString& sheet) {
    const auto m = QRegularExpression("background-color: (#[0-9a-f]{6});").globalMatch(sheet);
    QColor c;
    for (auto it = m; it.hasNext();) c = QColor(it.next().captured(1));
    return c;
}

}  // namespace

TEST(ColourRewrite, LastDeclarationIsRewritten) {
    const QColor blue(0, 0, 255);
    struct Case {
        const char* sheet;
        const char* expected;
    };
    const Case cases[] = {
        {"background-color: rgb(37, 41, 48);", "background-color: #0000ff;"},
        {"QPushButton { background-color: red; } QPushButton:hover { background-color: blue; }",
         "QPushButton { background-color: red; } QPushButton:hover { background-color: #0000ff; }"},
        // The same declaration standing twice: both copies change.
        {"a { background-color: red; } b { background-color: red; }",
         "a { background-color: #0000ff; } b { background-color: #0000ff; }"},
        // The last occurrence inside a longer name is the one taken.
        {"background-color: red; selection-background-color: green;",
         "background-color: red; selection-background-color: #0000ff;"},
        // No ";" after the last occurrence: unchanged.
        {"background-color: red; border: 0; background-color: green", "background-color: red; border: 0; background-color: green"},
        {"", ""},
        {"color: red;", "color: red;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rewrite_background_color(c.sheet, blue).toStdString(), c.expected) << c.sheet;
}

TEST(HoverAnimation, ConstructorAddsRestingColourOnlyWhenMissing) {
    struct Case {
        const char* sheet;
        const char* expected;
    };
    const Case cases[] = {
        {"background-image: url(:/icons/data/icons/home.png);",
         "background-image: url(:/icons/data/icons/home.png);background-color: #252930;"},
        {"selection-background-color: red;", "selection-background-color: red;"},
        {"", "background-color: #252930;"},
    };
    for (const Case& c : cases) {
        QPushButton b;
        b.setStyleSheet(c.sheet);
        My_Animation a(&b);
        EXPECT_EQ(b.styleSheet().toStdString(), c.expected);
        EXPECT_TRUE(a.hover_animation.isNull());
        EXPECT_TRUE(a.leave_animation.isNull());
    }
}

TEST(HoverAnimation, EnterLeaveFadeFromTheColourReached) {
    QPushButton b;
    b.setStyleSheet("border: none;");
    My_Animation a(&b);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);

    // Other event types start nothing.
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::Paint, QEvent::StyleChange}) {
        QEvent e(type);
        a.run_animation(&e);
    }
    EXPECT_TRUE(a.hover_animation.isNull());
    EXPECT_TRUE(a.leave_animation.isNull());

    a.run_animation(&enter);
    ASSERT_FALSE(a.hover_animation.isNull());
    EXPECT_EQ(a.hover_animation->duration(), Settings::HOVER_ANIMATION_TIME);
    EXPECT_EQ(a.hover_animation->startValue().value<QColor>(), Settings::BTN_BG_COLOR);
    EXPECT_EQ(a.hover_animation->endValue().value<QColor>(), Settings::BTN_HOVER_COLOR);
    a.hover_animation->setCurrentTime(100);   // 40 % of the way
    const QColor mid = sheet_colour(b.styleSheet());
    EXPECT_NEAR(mid.red(), 37 + 0.4 * 15, 1);
    EXPECT_TRUE(a.leave_animation.isNull());

    QPointer<QVariantAnimation> rising = a.hover_animation;
    a.run_animation(&leave);
    EXPECT_EQ(rising->state(), QAbstractAnimation::Stopped);
    ASSERT_FALSE(a.leave_animation.isNull());
    EXPECT_EQ(a.leave_animation->startValue().value<QColor>(), mid);
    EXPECT_EQ(a.leave_animation->duration(), 250);
    a.leave_animation->setCurrentTime(250);   // ends and deletes itself later
    EXPECT_EQ(sheet_colour(b.styleSheet()), Settings::BTN_BG_COLOR);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.leave_animation.isNull());
    EXPECT_TRUE(rising.isNull());

    // Enter after the leave fade has gone: from the resting colour.
    a.run_animation(&enter);
    EXPECT_EQ(a.hover_animation->startValue().value<QColor>(), Settings::BTN_BG_COLOR);
    a.hover_animation->setCurrentTime(250);
    EXPECT_EQ(sheet_colour(b.styleSheet()), Settings::BTN_HOVER_COLOR);
}

TEST(HoverAnimation, LeaveWithoutHoverStartsAtHoverColour) {
    QPushButton b;
    My_Animation a(&b);
    QEvent leave(QEvent::Leave);
    a.run_animation(&leave);
    EXPECT_EQ(a.leave_animation->startValue().value<QColor>(), Settings::BTN_HOVER_COLOR);
    a.leave_animation->setCurrentTime(125);
    EXPECT_NEAR(sheet_colour(b.styleSheet()).red(), (52 + 37) / 2.0, 1);
    a.leave_animation->setCurrentTime(250);
    EXPECT_EQ(sheet_colour(b.styleSheet()), Settings::BTN_BG_COLOR);
    EXPECT_EQ(a.apply_color_animation(&b, Qt::red, Qt::blue)->duration(), 1000);
}

TEST(HoverAnimation, LabelFadeKeepsASheetWithoutDeclaration) {
    QLabel with, without;
    with.setStyleSheet("color: white; background-color: rgb(1, 2, 3);");
    without.setStyleSheet("color: white;");
    About_Animation a(&with), b(&without);
    EXPECT_EQ(with.styleSheet(), "color: white; background-color: rgb(1, 2, 3);");   // constructor adds nothing
    QEvent enter(QEvent::Enter);
    a.run_animation(&enter);
    b.run_animation(&enter);
    a.hover_animation->setCurrentTime(250);
    b.hover_animation->setCurrentTime(250);
    EXPECT_EQ(with.styleSheet(), "color: white; background-color: #34383f;");
    EXPECT_EQ(without.styleSheet(), "color: white;");
    EXPECT_EQ(a.hover_animation ? a.hover_animation->startValue().value<QColor>() : Settings::BTN_BG_COLOR,
              Settings::BTN_BG_COLOR);   // from the resting colour, not the widget's own
}

TEST(WindowFade, FadesSetOpacityAndCallTheirEnds) {
    struct Case {
        int dur;   // 0: the default
        int expected;
    };
    for (const Case c : {Case{0, 500}, Case{300, 300}}) {
        Target w;
        int finished = 0;
        Opne_Close_Animation anim(&w, [&] { ++finished; });
        c.dur ? anim.open_anim(c.dur) : anim.open_anim();
        ASSERT_FALSE(anim.open_animation.isNull());
        EXPECT_EQ(anim.open_animation->duration(), c.expected);
        anim.open_animation->setCurrentTime(c.expected / 2);
        EXPECT_NEAR(w.windowOpacity(), 0.5, 0.01);
        EXPECT_EQ(finished, 0);
        anim.open_animation->setCurrentTime(c.expected);
        EXPECT_NEAR(w.windowOpacity(), 1.0, 0.01);
        EXPECT_EQ(finished, 1);

        c.dur ? anim.close_anim(c.dur) : anim.close_anim();
        EXPECT_EQ(anim.close_animation->duration(), c.expected);
        anim.close_animation->setCurrentTime(c.expected);
        EXPECT_NEAR(w.windowOpacity(), 0.0, 0.01);
        EXPECT_EQ(w.closes, 1);
        EXPECT_EQ(finished, 1);
    }
}

TEST(WindowFade, FadeOutDuringFadeInLetsBothEnd) {
    Target w;
    int finished = 0;
    Opne_Close_Animation anim(&w, [&] { ++finished; });
    anim.open_anim();
    anim.open_animation->setCurrentTime(100);
    anim.close_anim();
    EXPECT_EQ(anim.open_animation->state(), QAbstractAnimation::Running);
    anim.open_animation->setCurrentTime(500);
    EXPECT_EQ(finished, 1);
    anim.close_animation->setCurrentTime(500);
    EXPECT_EQ(w.closes, 1);
    EXPECT_NEAR(w.windowOpacity(), 0.0, 0.01);
}
