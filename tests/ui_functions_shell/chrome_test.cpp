// Chrome of the main window: named fonts, menu colours and page navigation,
// title bar and window states, edge grips and resize handling.
#include <QGridLayout>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui_functions/custom_grips.h"
#include "ui_functions/ui_main_window.h"

using namespace shelltest;

TEST(Chrome, NamedFontStyles) {
    struct Case {
        const char* name;
        bool bold;
        const char* family;
        int points;
        double spacing;  // 0: none set
    };
    for (const Case& c : {Case{"Title_ch", true, "GenYoGothic TW R", 14, 4.2}, Case{"menu_btn", false, "Helvetica", 10, 2.0},
                          Case{"normal_btn", false, "Comic Mono", 15, 0}, Case{"normal_btn_ch", false, "GenYoGothic TW R", 14, 0},
                          Case{"label_log", false, "GenYoGothic TW R", 13, 2.6}, Case{"version_log", true, "GenYoGothic TW R", 12, 2.4},
                          Case{"version_log_title", false, "GenYoGothic TW R", 14, 2.8}, Case{"label_txt", false, "GenYoGothic TW R", 10, 2.0}}) {
        const QFont font = UIFunctions::change_font(c.name, c.bold);
        EXPECT_EQ(font.family(), c.family) << c.name;
        EXPECT_EQ(font.pointSize(), c.points) << c.name;
        EXPECT_EQ(font.bold(), c.bold) << c.name;
        if (c.spacing > 0) {
            EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing) << c.name;
            EXPECT_NEAR(font.letterSpacing(), c.spacing, 1.0 / 64) << c.name;  // kept in 1/64 steps
        } else {
            EXPECT_DOUBLE_EQ(font.letterSpacing(), 0.0) << c.name;
        }
    }
    for (const char* wrong : {"title_ch", "Title_ch ", ""}) {
        EXPECT_THROW(UIFunctions::change_font(wrong), std::exception) << "'" << wrong << "'";
    }
}

TEST(Chrome, MenuColourRewrite) {
    const QString home = "background-image: url(:/icons/data/icons/home.png);";
    struct Case {
        QString S, selected, deselected;
    };
    const std::vector<Case> cases = {
        {home + "background-color: #252930;", home + "background-color: #3e4249;", home + "background-color: #252930;"},
        {home + "background-color: #34383f;", home + "background-color: #3e4249;", home + "background-color: #252930;"},
        {"background-image: url(:/icons/data/icons/info.png);", "background-image: url(:/icons/data/icons/info.png);",
         "background-image: url(:/icons/data/icons/info.png);"},
        {"background-color : red;", "background-color: #3e4249;", "background-color: #252930;"},
        {"background-color: red; color: white; background-color: blue;",
         "background-color: red; color: white; background-color: #3e4249;",
         "background-color: red; color: white; background-color: #252930;"},
        {"background-color: #252930; border: none; background-color: #252930;",
         "background-color: #3e4249; border: none; background-color: #3e4249;",
         "background-color: #252930; border: none; background-color: #252930;"},
        {"background-color:#252930", "background-color:#252930", "background-color:#252930"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UIFunctions::selectMenu(c.S), c.selected) << c.S.toStdString();
        EXPECT_EQ(UIFunctions::deselectMenu(c.S), c.deselected) << c.S.toStdString();
    }
}

TEST(Chrome, MenuNavigationAndRefusalWhileARunIsActive) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    auto page = [&] { return w.ui->stackedWidget->currentWidget()->objectName(); };

    struct Nav {
        QPushButton* button;
        const char* page;
    };
    for (const Nav& n : {Nav{w.ui->btn_guide, "guide"}, Nav{w.ui->btn_setting, "setting"},
                         Nav{w.ui->btn_afk_point_setting, "afk_point_setting"}, Nav{w.ui->btn_hotkey_setting, "hotkey_setting"},
                         Nav{w.ui->btn_bg_setting, "bg_setting"}, Nav{w.ui->btn_about, "about"}, Nav{w.ui->btn_home, "home"}}) {
        n.button->click();
        EXPECT_EQ(page(), n.page);
        EXPECT_TRUE(n.button->styleSheet().endsWith("background-color: #3e4249;")) << n.page;
        for (QPushButton* other : w.ui->leftMenuBg->findChildren<QPushButton*>()) {
            if (other != n.button && other != w.ui->toggleButton) {
                EXPECT_FALSE(other->styleSheet().contains("#3e4249")) << other->objectName().toStdString();
            }
        }
    }
    EXPECT_TRUE(f.messages->boxes.empty());

    // A click within the 250 ms hover fade of the pointer's arrival: the
    // fade stops, so the selected button keeps the pressed colour.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(w.ui->btn_guide, &enter);
    spin(50);
    w.ui->btn_guide->click();
    spin(400);
    EXPECT_TRUE(w.ui->btn_guide->styleSheet().endsWith("background-color: #3e4249;"))
        << w.ui->btn_guide->styleSheet().toStdString();
    w.ui->btn_home->click();

    // A run is active while Start is disabled: the four settings pages are
    // refused in the stored language, the other pages still switch.
    w.ui->btn_start->setEnabled(false);
    struct Lang {
        const char* code;
        const char* title;
        const char* text;
    };
    for (const Lang& l : {Lang{"zh-TW", "錯誤", "請先 停止掛機, 再進入設定"}, Lang{"en-US", "ERROR", "Please stop running first"},
                          Lang{"fr-FR", "ERROR", "Please stop running first"}}) {
        f.vars().cfg_set("now_language", l.code);
        for (QPushButton* b : {w.ui->btn_afk_point_setting, w.ui->btn_hotkey_setting, w.ui->btn_bg_setting, w.ui->btn_setting}) {
            f.messages->boxes.clear();
            b->click();
            ASSERT_EQ(f.messages->boxes.size(), 1u) << b->objectName().toStdString();
            EXPECT_EQ(f.messages->boxes[0].title, QString::fromUtf8(l.title));
            EXPECT_EQ(f.messages->boxes[0].text, QString::fromUtf8(l.text));
            EXPECT_EQ(page(), "home");
            EXPECT_TRUE(w.ui->btn_home->styleSheet().endsWith("background-color: #3e4249;"));
        }
    }
    f.messages->boxes.clear();
    w.ui->btn_about->click();
    EXPECT_EQ(page(), "about");
    EXPECT_TRUE(f.messages->boxes.empty());
}

TEST(Chrome, MenuToggleAnimatesTheMenuWidth) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    w.toggleMenu(false);
    EXPECT_EQ(w.animation, nullptr);
    w.ui->toggleButton->click();
    ASSERT_NE(w.animation, nullptr);
    EXPECT_EQ(w.animation->endValue().toInt(), 240);
    EXPECT_EQ(w.animation->duration(), 500);
    w.ui->toggleButton->click();
    EXPECT_EQ(w.animation->endValue().toInt(), 60);
}

TEST(Chrome, MaximiseAndRestoreSwitchTheChrome) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    w.show();
    const std::vector<QWidget*> grips = {w.left_grip, w.right_grip, w.top_grip, w.bottom_grip};

    w.maximize_restore();
    EXPECT_TRUE(w.returStatus());
    EXPECT_EQ(w.ui->appMargins->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(w.ui->maximizeRestoreAppBtn->toolTip(), "Restore");
    EXPECT_TRUE(w.ui->frame_size_grip->isHidden());
    for (QWidget* g : grips) EXPECT_TRUE(g->isHidden());

    w.maximize_restore();
    EXPECT_FALSE(w.returStatus());
    EXPECT_EQ(w.ui->appMargins->contentsMargins(), QMargins(10, 10, 10, 10));
    EXPECT_EQ(w.ui->maximizeRestoreAppBtn->toolTip(), "Maximize");
    EXPECT_FALSE(w.ui->frame_size_grip->isHidden());
    for (QWidget* g : grips) EXPECT_FALSE(g->isHidden());

    // A double click on the title switches 250 ms later, not at once.
    QTest::mouseDClick(w.ui->titleRightInfo, Qt::RightButton);
    EXPECT_FALSE(w.returStatus());
    spin(400);
    EXPECT_TRUE(w.returStatus());
    w.maximize_restore();
    w.hide();
}

TEST(Chrome, ResizePlacesTheGripsAndWidensTheSettingsGroups) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    w.show();
    w.resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.left_grip->geometry(), QRect(0, 10, 10, 700));
    EXPECT_EQ(w.right_grip->geometry(), QRect(990, 10, 10, 700));
    EXPECT_EQ(w.top_grip->geometry(), QRect(0, 0, 1000, 10));
    EXPECT_EQ(w.bottom_grip->geometry(), QRect(0, 690, 1000, 10));
    const std::vector<std::pair<QWidget*, QRect>> groups = {
        {w.ui->group_mode, QRect(0, 220, 840, 250)},          {w.ui->group_feature, QRect(0, 500, 840, 550)},
        {w.ui->group_auto_buy_suplies, QRect(0, 1080, 840, 321)}, {w.ui->group_hotkey_setting, QRect(0, 1430, 840, 301)},
        {w.ui->group_expanded_hotkey_setting, QRect(0, 1760, 840, 160)}, {w.ui->group_macro, QRect(0, 1950, 840, 350)},
    };
    for (const auto& [g, r] : groups) EXPECT_EQ(g->geometry(), r) << g->objectName().toStdString();
    // The grip's own frames follow the grip.
    EXPECT_EQ(w.left_grip->wi.leftgrip->geometry(), QRect(0, 0, 10, 680));
    EXPECT_EQ(w.top_grip->wi.container_top->geometry(), QRect(0, 0, 1000, 10));
    w.hide();
}

TEST(Chrome, EdgeGripsResizeFromTheirEdgeNeverBelowTheMinimum) {
    struct Case {
        Qt::Edge edge;
        int move;  // pointer position along the strip's axis, inside its edge frame
        QRect expected;
    };
    // A window at (200, 100), 800 x 900, minimum 600 x 500.
    const std::vector<Case> cases = {
        {Qt::TopEdge, -15, QRect(200, 85, 800, 915)},  {Qt::TopEdge, 450, QRect(200, 500, 800, 500)},
        {Qt::BottomEdge, 25, QRect(200, 100, 800, 925)}, {Qt::BottomEdge, -500, QRect(200, 100, 800, 500)},
        {Qt::LeftEdge, -30, QRect(170, 100, 830, 900)}, {Qt::RightEdge, -250, QRect(200, 100, 600, 900)},
        {Qt::LeftEdge, 0, QRect(200, 100, 800, 900)},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.setMinimumSize(600, 500);
        window.setGeometry(200, 100, 800, 900);
        CustomGrip grip(&window, c.edge, true);
        const bool vertical = c.edge == Qt::TopEdge || c.edge == Qt::BottomEdge;
        const QPointF at = vertical ? QPointF(5, c.move) : QPointF(c.move, 5);
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        if (c.edge == Qt::TopEdge) grip.resize_top(&move);
        if (c.edge == Qt::BottomEdge) grip.resize_bottom(&move);
        if (c.edge == Qt::LeftEdge) grip.resize_left(&move);
        if (c.edge == Qt::RightEdge) grip.resize_right(&move);
        EXPECT_EQ(window.geometry(), c.expected) << c.edge << " " << c.move;
        EXPECT_TRUE(move.isAccepted());
    }
    // A grip of no single edge holds no frames and resizes nothing.
    QWidget window;
    CustomGrip odd(&window, static_cast<Qt::Edge>(int(Qt::TopEdge) | int(Qt::LeftEdge)));
    EXPECT_EQ(odd.wi.container_top, nullptr);
    EXPECT_EQ(odd.wi.leftgrip, nullptr);
    // Builder colours stay on a grip built with its colours on.
    CustomGrip coloured(&window, Qt::LeftEdge, false);
    EXPECT_EQ(coloured.wi.leftgrip->styleSheet(), "background-color: rgb(255, 121, 198);");
    EXPECT_EQ(coloured.objectName(), "Form");
}

// At the window's minimum size the settings groups keep the width their
// grids need (the page scrolls sideways): no two controls of a grid row lie
// over each other, e.g. the boss area's and the boss ring's selectors of the
// mode group, and every control stays inside its group.
TEST(Chrome, SettingsGroupControlsNeverOverlapAtTheMinimumSize) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    w.show();
    w.ui->btn_setting->click();  // the groups' page, as the user looks at it
    w.resize(w.minimumSize());
    QCoreApplication::processEvents();
    ASSERT_EQ(w.size(), QSize(600, 500));
    for (QGroupBox* g : {w.ui->group_mode, w.ui->group_feature, w.ui->group_auto_buy_suplies,
                         w.ui->group_hotkey_setting, w.ui->group_expanded_hotkey_setting, w.ui->group_macro}) {
        auto* grid = qobject_cast<QGridLayout*>(g->layout());
        ASSERT_NE(grid, nullptr) << g->objectName().toStdString();
        struct Control {
            QWidget* widget;
            int row, rows;
        };
        std::vector<Control> controls;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            if (QWidget* c = grid->itemAt(i)->widget()) controls.push_back({c, row, rows});
        }
        for (size_t i = 0; i < controls.size(); ++i) {
            const Control& a = controls[i];
            EXPECT_TRUE(g->rect().contains(a.widget->geometry()))
                << a.widget->objectName().toStdString() << " outside " << g->objectName().toStdString();
            for (size_t j = i + 1; j < controls.size(); ++j) {
                const Control& b = controls[j];
                if (a.row + a.rows <= b.row || b.row + b.rows <= a.row) continue;  // not side by side
                EXPECT_FALSE(a.widget->geometry().intersects(b.widget->geometry()))
                    << a.widget->objectName().toStdString() << " over " << b.widget->objectName().toStdString();
            }
        }
    }
    w.hide();
}
