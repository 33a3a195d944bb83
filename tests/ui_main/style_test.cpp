// The style sheets of the main window against their tables: the
// application sheet and the scroll areas' sheet rule by rule, the Start and
// Stop buttons, the map masks and the quick-slot arrows; then a few of them
// as they are drawn.
#include "layout_fixture.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ui_main_test;

namespace {

struct Rule {
    QString selector;
    QStringList declarations;
    bool operator==(const Rule& o) const { return selector == o.selector && declarations == o.declarations; }
};

void PrintTo(const Rule& r, std::ostream* os) {
    *os << r.selector.toStdString() << " { " << r.declarations.join("; ").toStdString() << " }";
}

// The rules of a sheet in order: comments dropped, each selector as written
// (outer blanks trimmed), each declaration trimmed, empty ones left out.
std::vector<Rule> rules_of(QString sheet) {
    sheet.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    std::vector<Rule> out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = sheet.indexOf('{', at);
        if (open < 0) break;
        const qsizetype close = sheet.indexOf('}', open);
        if (close < 0) break;
        Rule r{sheet.mid(at, open - at).trimmed(), {}};
        for (const QString& d : sheet.mid(open + 1, close - open - 1).split(';')) {
            if (!d.trimmed().isEmpty()) r.declarations << d.trimmed();
        }
        out.push_back(r);
        at = close + 1;
    }
    EXPECT_TRUE(sheet.mid(at).trimmed().isEmpty()) << sheet.mid(at).toStdString();
    return out;
}

void expect_rules(const QString& sheet, const std::vector<Rule>& expected, const char* what) {
    const std::vector<Rule> got = rules_of(sheet);
    EXPECT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
        EXPECT_EQ(got[i], expected[i]) << what << ", rule " << i + 1;
}

const std::vector<Rule> kApplicationSheet = {
    {"QWidget", {"color: rgb(210, 210, 210)"}},
    {"QLabel::disabled", {"color: rgb(130, 130, 130)"}},
    {"#bgApp", {"background-color: rgb(40, 44, 52)", "border: 1px solid rgb(44, 49, 58)"}},
    {"#leftMenuBg", {"background-color: rgb(33, 37, 43)"}},
    {"#topLogo",
     {"background-color: rgb(33, 37, 43)", "background-image: url(:/images/data/images/app_logo_circle_2.png)",
      "background-position: centered", "background-repeat: no-repeat"}},
    {"#topMenu .QPushButton",
     {"background-position: left center", "background-repeat: no-repeat", "border: none",
      "border-left: 20px solid transparent", "background-color: transparent", "text-align: left",
      "padding-left: 44px"}},
    {"#bottomMenu .QPushButton",
     {"background-position: left center", "background-repeat: no-repeat", "border: none",
      "border-left: 20px solid transparent", "background-color:transparent", "text-align: left",
      "padding-left: 44px"}},
    {"#leftMenuFrame", {"border-top: 3px solid rgb(44, 49, 58)"}},
    {"#toggleButton",
     {"background-position: left center", "background-repeat: no-repeat", "border: none",
      "border-left: 20px solid transparent", "background-color: rgb(37, 41, 48)", "text-align: left",
      "padding-left: 44px", "color: rgb(113, 126, 149)"}},
    {"#titleRightInfo", {"padding-left: 10px"}},
    {"#contentTopBg", {"background-color: rgb(33, 37, 43)"}},
    {"#contentBottom", {"border-top: 3px solid rgb(44, 49, 58)"}},
    {"#rightButtons .QPushButton",
     {"background-color: rgba(255, 255, 255, 0)", "border: none", "border-radius: 5px"}},
    {"#rightButtons .QPushButton:hover",
     {"background-color: rgb(44, 49, 57)", "border-style: solid", "border-radius: 4px"}},
    {"#bottomBar", {"background-color: rgb(44, 49, 58)"}},
    {"#bottomBar .QLabel", {"color: rgb(113, 126, 149)", "padding-left: 10px", "padding-right: 10px"}},
    {"QCheckBox::indicator",
     {"border: 3px solid rgb(52, 59, 72)", "width: 15px", "height: 15px", "border-radius: 10px",
      "background: rgb(44, 49, 60)"}},
    {"QCheckBox::indicator:hover", {"border: 3px solid rgb(58, 66, 81)"}},
    {"QCheckBox::indicator:checked",
     {"background: 3px solid rgb(52, 59, 72)", "border: 3px solid rgb(52, 59, 72)",
      "background-image: url(:/icons/data/icons/check_small.png)"}},
    {"QCheckBox:!checked", {"color: rgb(130, 130, 130)"}},
    {"QCheckBox::disabled", {"color: rgb(130, 130, 130)"}},
    {"QComboBox", {"border: 2px solid rgb(95, 98, 107)", "border-radius: 5px", "padding-left: 10px"}},
    {"QComboBox::hover", {"border: 2px solid rgb(125, 128, 137)"}},
    {"QComboBox::drop-down", {"border: 0px"}},
    {"QComboBox::down-arrow", {"image: url(:/icons/data/icons/chevron-down.png)", "margin-right: 15px"}},
    {"QComboBox::disabled", {"border: 2px solid rgb(60, 65, 75)", "color: rgb(130, 130, 130)"}},
    {"QSlider::groove:horizontal",
     {"border-radius: 6px", "height: 12px", "margin: 0px", "background-color: rgb(52, 59, 72)"}},
    {"QSlider::groove:horizontal:hover", {"background-color: rgb(62, 69, 82)"}},
    {"QSlider::groove:horizontal:disabled", {"background-color: rgb(42, 49, 62)"}},
    {"QSlider::handle:horizontal",
     {"background-color: rgb(210, 210, 210)", "border: none", "height: 12px", "width: 12px", "margin: 0px",
      "border-radius: 6px"}},
    {"QSlider::handle:horizontal:hover", {"background-color: rgb(235, 235, 235)"}},
    {"QSlider::handle:horizontal:pressed", {"background-color: rgb(255, 255, 255)"}},
    {"QSlider::handle:horizontal:disabled", {"background-color: rgb(130, 130, 130)"}},
    {"QSlider::groove:vertical",
     {"border-radius: 6px", "width: 12px", "margin: 0px", "background-color: rgb(52, 59, 72)"}},
    {"QSlider::groove:vertical:hover", {"background-color: rgb(62, 69, 82)"}},
    {"QSlider::handle:vertical",
     {"background-color: rgb(189, 147, 249)", "border: none", "height: 12px", "width: 12px", "margin: 0px",
      "border-radius: 6px"}},
    {"QSlider::handle:vertical:hover", {"background-color: rgb(195, 155, 255)"}},
    {"QSlider::handle:vertical:pressed", {"background-color: rgb(255, 121, 198)"}},
    {"QLineEdit",
     {"background-color: rgb(33, 37, 43)", "border-radius: 5px", "border: 2px solid rgb(95, 98, 107)",
      "padding-left: 5px", "selection-color: rgb(255, 255, 255)", "selection-background-color: rgb(125, 128, 137)"}},
    {"QLineEdit:hover", {"border: 2px solid rgb(125, 128, 137)"}},
    {"QLineEdit:focus", {"border: 2px solid rgb(145, 148, 157)"}},
    {"QLineEdit:disabled", {"border: 2px solid rgb(60, 65, 75)", "color: rgb(130, 130, 130)"}},
    {"#pagesContainer QPushButton",
     {"border: 2px solid rgb(95, 98, 107)", "border-radius: 5px", "background-color: rgb(52, 59, 72)",
      "color: rgb(210, 210, 210)"}},
    {"#pagesContainer QPushButton:hover",
     {"background-color: rgb(57, 65, 80)", "border: 2px solid rgb(125, 128, 137)", "color: rgb(235, 235, 235)"}},
    {"#pagesContainer QPushButton:pressed",
     {"background-color: rgb(35, 40, 49)", "border: 2px solid rgb(145, 148, 157)", "color: rgb(255, 255, 255)"}},
    {"#pagesContainer QPushButton:disabled",
     {"background-color: rgb(35, 40, 49)", "border: 2px solid rgb(60, 65, 75)", "color: rgb(130, 130, 130)"}},
};

const std::vector<Rule> kScrollAreaSheet = {
    {"QScrollArea", {"border:0px"}},
    {"QScrollBar:vertical", {"border: none", "background: transparent", "width: 8px"}},
    {"QScrollBar::handle:vertical",
     {"background-color: rgb(200, 200, 200)", "min-height: 30px", "border-radius:4px", "width: 8px"}},
    {"QScrollBar::add-line:vertical", {"border: none", "height: 0px"}},
    {"QScrollBar::sub-line:vertical", {"border: none", "height: 0px"}},
    {"QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical", {"background:transparent", "border-radius:4px"}},
    {"QScrollBar:horizontal", {"border: none", "background: transparent", "height: 8px"}},
    {"QScrollBar::handle:horizontal",
     {"background-color: rgb(200, 200, 200)", "min-width: 30px", "border-radius:4px", "height: 8px"}},
    {"QScrollBar::add-line:horizontal", {"border: none", "width: 0px"}},
    {"QScrollBar::sub-line:horizontal", {"border: none", "width: 0px"}},
    {"QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal",
     {"background:transparent", "border-radius:4px"}},
};

// A run button's four rules: background, border, radius (first rule only)
// and text colour.
std::vector<Rule> run_button(const char* border, const char* hover, const char* pressed, const char* disabled) {
    auto rule = [](const char* selector, const char* background, const char* colour, bool radius) {
        Rule r{selector, {QStringLiteral("background-color: %1").arg(background),
                          QStringLiteral("border: 2px solid %1").arg(colour)}};
        if (radius) r.declarations << "border-radius: 5px";
        r.declarations << QStringLiteral("color: %1").arg(colour);
        return r;
    };
    return {rule("QPushButton", "rgb(40, 44, 52)", border, true),
            rule("QPushButton:hover", "rgb(57, 65, 80)", hover, false),
            rule("QPushButton:pressed", "rgb(35, 40, 49)", pressed, false),
            rule("QPushButton:disabled", "rgb(40, 44, 52)", disabled, false)};
}

template <class W>
W* widget_named(const char* name) {
    W* w = qobject_cast<W*>(find(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

TEST(MainWindowStyle, ApplicationAndScrollAreaSheetsRuleByRule) {
    expect_rules(built().ui.styleSheet->styleSheet(), kApplicationSheet, "application sheet");
    expect_rules(built().ui.scrollArea_home->styleSheet(), kScrollAreaSheet, "scroll area sheet");
}

TEST(MainWindowStyle, RunButtonsMasksAndSlotArrows) {
    expect_rules(widget_named<QPushButton>("btn_start")->styleSheet(),
                 run_button("rgb(110, 200, 85)", "rgb(130, 240, 125)", "rgb(145, 245, 135)", "rgb(45, 80, 40)"),
                 "btn_start");
    expect_rules(widget_named<QPushButton>("btn_stop")->styleSheet(),
                 run_button("rgb(235, 90, 135)", "rgb(255, 105, 150)", "rgb(255, 105, 150)", "rgb(95, 45, 60)"),
                 "btn_stop");

    for (const char* name : {"label_bf_map_mask_left", "label_bf_map_mask_top", "label_bf_map_mask_right",
                             "label_bf_map_mask_broadcast"}) {
        // A widget's own sheet of bare declarations is one rule for the widget.
        const QString sheet = widget_named<QLabel>(name)->styleSheet();
        EXPECT_EQ(sheet.trimmed(), "background-color: rgba(0, 0, 0, 0.6);") << name;
    }

    const std::vector<Rule> arrow = {
        {"QComboBox::down-arrow", {"image: url(:/icons/data/icons/chevron-down.png)", "margin-right: 5px"}}};
    for (const char* name : {"comboBox_1", "comboBox_2", "comboBox_3", "comboBox_4", "comboBox_5", "comboBox_6",
                             "comboBox_7", "comboBox_8", "comboBox_expanded_1", "comboBox_expanded_2",
                             "comboBox_expanded_3", "comboBox_expanded_4", "comboBox_HP_size"}) {
        expect_rules(widget_named<QComboBox>(name)->styleSheet(), arrow, name);
    }
}

// What the sheets draw: a window of its own, painted offscreen.
TEST(MainWindowStyle, TheSheetsAsDrawn) {
    ui_main::use_window_font();
    Built b;
    b.ui.setupUi(&b.window);
    b.window.resize(b.window.size());
    auto colour = [](const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); };

    // The window body and its border, without the children on top.
    QImage body(b.ui.bgApp->size(), QImage::Format_ARGB32);
    body.fill(Qt::white);
    b.ui.bgApp->render(&body, {}, {}, QWidget::DrawWindowBackground);
    EXPECT_EQ(colour(body, body.width() / 2, body.height() / 2), QColor(40, 44, 52));
    EXPECT_EQ(colour(body, 0, body.height() / 2), QColor(44, 49, 58));

    // Start is outlined green, Stop red (the middle of the left border).
    struct Button {
        QPushButton* button;
        QColor border;
    };
    for (const Button& c : {Button{b.ui.btn_start, QColor(110, 200, 85)}, Button{b.ui.btn_stop, QColor(235, 90, 135)}}) {
        const QImage img = c.button->grab().toImage();
        EXPECT_EQ(colour(img, 1, img.height() / 2), c.border) << c.button->objectName().toStdString();
        EXPECT_EQ(colour(img, 4, 4), QColor(40, 44, 52)) << c.button->objectName().toStdString();
    }

    // The masks darken a white picture to 40 %; the rest stays white.
    QPixmap white(1280, 720);
    white.fill(Qt::white);
    b.ui.label_bf_map_img->setPixmap(white);
    QWidget* page = b.ui.label_bf_map_img->parentWidget();
    const QImage map = page->grab(b.ui.label_bf_map_img->geometry()).toImage();
    const QColor shaded(102, 102, 102);
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    for (QPoint p : {QPoint(15, 400), QPoint(640, 45), QPoint(1255, 400), QPoint(640, 187)})
        EXPECT_TRUE(near(colour(map, p.x(), p.y()), shaded)) << p.x() << "," << p.y() << " "
                                                            << colour(map, p.x(), p.y()).name().toStdString();
    EXPECT_EQ(colour(map, 640, 400), QColor(Qt::white));
}

}  // namespace
