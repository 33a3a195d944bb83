// Every text the window shows fits the room its widget gives it, on every
// page, in both languages, in the fonts that actually get drawn.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QPropertyAnimation>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <optional>

#include "shell_fixture.h"
#include "sub_widget/ai_model_speed_test.h"
#include "ui_functions/elide_text.h"
#include "ui_functions/ui_main_window.h"

using namespace shelltest;

namespace {

// How far a text runs past its room, in pixels (0: it fits).
struct Overflow {
    int width = 0;
    int height = 0;
};

std::optional<Overflow> overflow_of(QWidget* w) {
    const QFontMetrics fm(w->font());
    const int blank = elide_text::trailing_spacing(w->font());
    if (auto* l = qobject_cast<QLabel*>(w)) {
        const QString text = l->text();
        if (text.isEmpty() || (l->textFormat() != Qt::PlainText && Qt::mightBeRichText(text))) return std::nullopt;
        const int m = l->margin();
        const QRect room = l->contentsRect().adjusted(m, m, -m, -m);
        const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000), flags, text);
        const bool lines = l->wordWrap() || text.contains(QLatin1Char('\n'));
        return Overflow{std::max(0, need.width() - blank - room.width()),
                        lines ? std::max(0, need.height() - room.height()) : 0};
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        // A title ends as far from the right edge as it starts from the left, and never nearer than 8 px.
        if (g->title().isEmpty()) return std::nullopt;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.lineWidth = 1;
        opt.textAlignment = g->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        return Overflow{std::max(0, label.left() + label.width() - (g->width() - std::max(label.left(), 8))), 0};
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Every item (any may be chosen) and the placeholder, in the edit field.
        if (c->isEditable() || (c->count() == 0 && c->placeholderText().isEmpty())) return std::nullopt;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.frame = c->hasFrame();
        opt.iconSize = c->iconSize();
        opt.subControls = QStyle::SC_All;
        QRect room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        room.adjust(1, 0, -1, 0);
        int need = fm.horizontalAdvance(c->placeholderText());
        for (int i = 0; i < c->count(); ++i) {
            const int icon = c->itemIcon(i).isNull() ? 0 : c->iconSize().width() + 6;
            need = std::max(need, icon + fm.horizontalAdvance(c->itemText(i)));
        }
        return Overflow{std::max(0, need - blank - room.width()), 0};
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->placeholderText().isEmpty()) return std::nullopt;
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        const int room = contents.marginsRemoved(e->textMargins()).width() - 2 * 2;  // the line edit's own 2 px a side
        return Overflow{std::max(0, fm.horizontalAdvance(e->placeholderText()) - blank - room), 0};
    }
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || b->text().isEmpty()) return std::nullopt;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    QStyle::SubElement room_of = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(b)) room_of = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(b)) room_of = QStyle::SE_RadioButtonContents;
    const QRect room = b->style()->subElementRect(room_of, &opt, b);
    int need = fm.horizontalAdvance(b->text()) - blank;
    if (!b->icon().isNull()) need += b->iconSize().width() + 4;
    return Overflow{std::max(0, need - room.width()), 0};
}

// Places whose fixed width cannot hold their text in the fonts the window
// draws with (the sizes are the layout's own): they show the text cut with
// "…" and the whole text as tool tip. Overflow in pixels; zh, en or both.
struct KnownCut {
    const char* language;
    const char* name;
    int overflow;
};
const KnownCut kKnownCuts[] = {
    {"zh", "checkBox_auto_buy_water", 4},
    {"both", "checkBox_quellspire_farm", 77},
    {"both", "checkBox_EPIC_farm", 4},
    {"en", "checkBox_fixed_interval_click_num", 14},
    {"en", "checkBox_fixed_interval_click_num_2", 14},
    {"en", "label_resurrect_click_num", 9},
    {"en", "label_HP", 7},
    // Group titles lose their middle: the end says what must be set.
    {"en", "group_auto_buy_suplies", 123},
    {"en", "group_hotkey_setting", 292},
    {"en", "group_expanded_hotkey_setting", 394},
    {"en", "group_macro", 156},
};

std::optional<int> known_cut(const char* language, const QString& name) {
    for (const KnownCut& k : kKnownCuts) {
        if (name == QLatin1String(k.name) && (std::string(k.language) == "both" || std::string(k.language) == language))
            return k.overflow;
    }
    return std::nullopt;
}

QString text_of(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->placeholderText();
    return qobject_cast<QAbstractButton*>(w)->text();
}

}  // namespace

// Every page in both languages with the menu open (the title's narrowest
// room) and the longest readings the run writes into the home page.
TEST(TextFit, EveryVisibleTextFitsOrIsCutVisibly) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    w.show();
    w.ui->toggleButton->click();
    ASSERT_NE(w.animation, nullptr);
    w.animation->setCurrentTime(w.animation->duration());
    spin(20);
    ASSERT_EQ(w.ui->leftMenuBg->width(), 240);
    for (const char* language : {"zh", "en"}) {
        const bool zh = std::string(language) == "zh";
        zh ? w.trans_to_zh_TW() : w.trans_to_en_US();
        w.set_label_cpu_usage("CPU 使用率 : 100.0");
        w.set_label_HP(zh ? "HP : 讀不到血條" : "HP : bar not found");
        std::set<QWidget*> checked;
        for (int page = 0; page < w.ui->stackedWidget->count(); ++page) {
            w.ui->stackedWidget->setCurrentIndex(page);
            spin(20);
            for (QWidget* c : w.findChildren<QWidget*>()) {
                if (!c->isVisible() || checked.count(c)) continue;
                const auto o = overflow_of(c);
                if (!o) continue;
                checked.insert(c);
                const QString name = c->objectName();
                SCOPED_TRACE(std::string(language) + " " + name.toStdString() + " \"" + text_of(c).toStdString() + "\"");
                if (const auto known = known_cut(language, name)) {
                    EXPECT_GT(o->width, 0) << "fits now: drop it from the known cuts";
                    EXPECT_LE(o->width, *known);
                    c->grab();  // drawn, as when scrolled into view
                    const QString shown = elide_text::shown_text(c);
                    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
                    const QFontMetrics cfm(c->font());
                    EXPECT_LE(cfm.horizontalAdvance(shown), cfm.horizontalAdvance(text_of(c)) - o->width + 2)
                        << "drawn wider than its room";
                    EXPECT_EQ(c->toolTip(), text_of(c));
                    if (qobject_cast<QGroupBox*>(c)) {
                        EXPECT_TRUE(shown.endsWith(text_of(c).section(QLatin1Char(' '), -3)))
                            << "the title's end is lost";
                    }
                } else {
                    EXPECT_EQ(o->width, 0) << "px past the right edge";
                    EXPECT_EQ(o->height, 0) << "px past the bottom edge";
                }
            }
        }
        EXPECT_GT(checked.size(), 100u);
    }
}

// At the window's narrowest, with the menu open, the title is cut with "…"
// inside its own room, never drawn under the window buttons.
TEST(TextFit, TitleOfANarrowWindowIsCutBeforeTheWindowButtons) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    w.show();
    w.ui->toggleButton->click();
    w.animation->setCurrentTime(w.animation->duration());
    w.resize(w.minimumWidth(), w.height());
    spin(20);
    QLabel* title = w.ui->titleRightInfo;
    const int title_right = title->mapTo(&w, QPoint(title->width(), 0)).x();
    EXPECT_LE(title_right, w.ui->rightButtons->mapTo(&w, QPoint(0, 0)).x());
    const QString shown = elide_text::shown_text(title);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(title->text().startsWith(shown.chopped(1)));
    EXPECT_EQ(title->toolTip(), "Duskmere AUTO - Tarnvellisk - 1");
    // Wide enough again: the whole title, and no tool tip.
    w.resize(1400, w.height());
    spin(20);
    EXPECT_EQ(elide_text::shown_text(title), title->text());
    EXPECT_EQ(title->toolTip(), "");
}

// What reaches the screen: the cut text is drawn in place of the whole one.
TEST(TextFit, CutTextIsWhatIsDrawn) {
    QWidget host;
    host.setStyleSheet("QWidget { color: rgb(210, 210, 210); background: rgb(40, 44, 52); }");
    QLabel value("CPU 使用率 : 100.0", &host);
    QCheckBox box("Quellspire掛機 (Quellspire AFK)", &host);
    QLabel plain_value(&host);
    QCheckBox plain_box(&host);
    for (QWidget* x : {static_cast<QWidget*>(&value), static_cast<QWidget*>(&plain_value)}) x->setFixedSize(90, 30);
    for (QWidget* x : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&plain_box)}) x->setFixedSize(140, 30);
    value.setToolTip("all cores");
    elide_text::elide_when_cut(&value, Qt::ElideLeft);
    elide_text::elide_when_cut(&box);
    host.show();
    spin(20);
    const QString value_shown = elide_text::shown_text(&value);
    const QString box_shown = elide_text::shown_text(&box);
    EXPECT_TRUE(value_shown.startsWith(QChar(0x2026)) && value_shown.endsWith("100.0")) << value_shown.toStdString();
    EXPECT_TRUE(box_shown.startsWith("Quellspire") && box_shown.endsWith(QChar(0x2026))) << box_shown.toStdString();
    plain_value.setText(value_shown);
    plain_box.setText(box_shown);
    EXPECT_EQ(value.grab().toImage(), plain_value.grab().toImage());
    EXPECT_EQ(box.grab().toImage(), plain_box.grab().toImage());
    EXPECT_EQ(value.text(), "CPU 使用率 : 100.0");
    EXPECT_EQ(value.toolTip(), value.text());
    EXPECT_EQ(box.toolTip(), box.text());
    // Room enough: drawn whole, and the tool tip is the widget's own again.
    box.setFixedWidth(400);
    value.setFixedWidth(300);
    box.grab();
    value.grab();
    EXPECT_EQ(elide_text::shown_text(&box), box.text());
    EXPECT_EQ(box.toolTip(), "");
    EXPECT_EQ(value.toolTip(), "all cores");
}

// A group title loses its middle, a combo box's item its end; each is drawn
// as a plain widget with that text would be, and its tool tip is the whole.
TEST(TextFit, CutTitleAndItemAreWhatIsDrawn) {
    QWidget host;
    host.setStyleSheet("QWidget { color: rgb(210, 210, 210); background: rgb(40, 44, 52); }\n"
                       "QComboBox { border: 2px solid rgb(95, 98, 107); padding-left: 10px; }");
    const QString title = "Set the hotkey according to the item placement, at least set Base and TP scroll";
    QGroupBox group(title, &host), plain_group(&host);
    QComboBox combo(&host), plain_combo(&host);
    combo.addItems({"Quellspire掛機 (Quellspire AFK)", "BF1"});
    for (QWidget* x : {static_cast<QWidget*>(&group), static_cast<QWidget*>(&plain_group)}) x->setFixedSize(300, 60);
    for (QWidget* x : {static_cast<QWidget*>(&combo), static_cast<QWidget*>(&plain_combo)}) x->setFixedSize(150, 30);
    elide_text::elide_when_cut(&group);
    elide_text::elide_when_cut(&combo);
    host.show();
    spin(20);
    const QString group_shown = elide_text::shown_text(&group);
    const QString combo_shown = elide_text::shown_text(&combo);
    EXPECT_TRUE(group_shown.startsWith("Set the") && group_shown.endsWith("TP scroll") &&
                group_shown.contains(QChar(0x2026)))
        << group_shown.toStdString();
    EXPECT_TRUE(combo_shown.startsWith("Quellspire") && combo_shown.endsWith(QChar(0x2026)))
        << combo_shown.toStdString();
    plain_group.setTitle(group_shown);
    plain_combo.addItem(combo_shown);
    EXPECT_EQ(group.grab().toImage(), plain_group.grab().toImage());
    EXPECT_EQ(combo.grab().toImage(), plain_combo.grab().toImage());
    EXPECT_EQ(group.toolTip(), title);
    EXPECT_EQ(combo.toolTip(), combo.currentText());
    // An item that fits is drawn whole, and the tool tip goes.
    combo.setCurrentIndex(1);
    combo.grab();
    EXPECT_EQ(elide_text::shown_text(&combo), "BF1");
    EXPECT_EQ(combo.toolTip(), "");
}

// The window's widgets are built in the window's family and size, and every
// family a widget asks for is drawn in an installed stand-in of its kind.
TEST(TextFit, EveryFamilyTheWindowAsksForHasItsStandIn) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    std::set<QString> asked;
    for (QWidget* c : w.findChildren<QWidget*>()) asked.insert(c->font().families().value(0));
    // A label that names only a size takes the window's family.
    EXPECT_EQ(QFontInfo(w.ui->label_min->font()).family(), "Roboto Slab");
    for (const char* style : {"Title_ch", "menu_btn", "normal_btn", "normal_btn_ch", "label_log", "version_log",
                              "version_log_title", "label_txt"})
        asked.insert(UIFunctions::change_font(style).families().value(0));
    EXPECT_TRUE(asked.count("Comic Mono") && asked.count("Helvetica") && asked.count("GenYoGothic TW R"));
    std::map<QString, QStringList> stand_ins;
    for (const ui_main::FontStandIn& s : ui_main::font_stand_ins()) stand_ins[QString::fromUtf8(s.family)] = s.substitutes;
    for (const QString& family : asked) {
        SCOPED_TRACE(family.toStdString());
        ASSERT_TRUE(stand_ins.count(family));
        EXPECT_EQ(QFontInfo(QFont(family)).family(), stand_ins[family].front());
    }
    EXPECT_TRUE(QFontInfo(QFont("Comic Mono")).fixedPitch());
}

// The longest results the engine writes, in both languages, show whole: no
// line is cut at the label's right edge and no line below its bottom.
TEST(TextFit, SpeedTestResultShowsWhole) {
    Options o;
    o.process_state = true;  // the dialog reads the process-wide state
    ShellFixture f(o);
    Variables& v = f.vars();
    for (const char* result : {"平均秒數: 12.345s,  平均 FPS: 0.081\n\n建議: 短或中 延遲",
                               "average time: 12.345s,  average FPS: 0.081\n\nRecommend: Short or Medium latency"}) {
        v.ai_speed_test_label_str.set(result);
        AI_MODEL_SPEED_TEST d(nullptr);
        const QLabel* l = d.text_label;
        const QRect room = l->contentsRect();
        const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect need = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000), flags, l->text());
        EXPECT_LE(need.width(), room.width()) << result;
        EXPECT_LE(need.height(), room.height()) << result;
        d.on_close();
    }
}
