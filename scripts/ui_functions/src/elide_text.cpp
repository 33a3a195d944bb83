#include "ui_functions/elide_text.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <algorithm>

namespace elide_text {

namespace {

// Room for the text inside the widget, as its style lays it out.
QRect label_room(const QLabel* l) {
    const int m = l->margin();
    return l->contentsRect().adjusted(m, m, -m, -m);
}

QStyleOptionButton button_option(const QAbstractButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->isDown()) opt.state |= QStyle::State_Sunken;
    const auto* box = qobject_cast<const QCheckBox*>(b);
    if (box && box->checkState() == Qt::PartiallyChecked)
        opt.state |= QStyle::State_NoChange;
    else
        opt.state |= b->isChecked() ? QStyle::State_On : QStyle::State_Off;
    return opt;
}

QRect button_room(const QAbstractButton* b, const QStyleOptionButton& opt) {
    const auto element =
        qobject_cast<const QRadioButton*>(b) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
    QRect r = b->style()->subElementRect(element, &opt, b);
    if (!b->icon().isNull()) r.setLeft(r.left() + b->iconSize().width() + 4);
    return r;
}

// The options the widget itself paints with (its initStyleOption is
// protected; a pointer to it taken in a subclass may be called on any).
template <class Widget, class Option>
Option own_option(const Widget* w) {
    struct Open : Widget {
        using Widget::initStyleOption;
    };
    void (Widget::*init)(Option*) const = &Open::initStyleOption;
    Option opt;
    (w->*init)(&opt);
    return opt;
}

QStyleOptionGroupBox group_option(const QGroupBox* g) { return own_option<QGroupBox, QStyleOptionGroupBox>(g); }

QStyleOptionComboBox combo_option(const QComboBox* c) {
    QStyleOptionComboBox opt = own_option<QComboBox, QStyleOptionComboBox>(c);
    if (c->currentIndex() < 0 && !c->placeholderText().isEmpty()) {
        opt.palette.setBrush(QPalette::ButtonText, opt.palette.placeholderText());
        opt.currentText = c->placeholderText();
    }
    return opt;
}

// Where a title must end: as far from the right edge as it starts from the
// left, and never nearer than 8 px (it may start at the very left).
int title_end(const QGroupBox* g, const QRect& label) { return g->width() - std::max(label.left(), 8); }

// The title cut until the style's own rectangle for it ends in time (the
// style measures a title with a little room of its own beyond its advance).
QString fitted_title(const QGroupBox* g, Qt::TextElideMode mode) {
    QStyleOptionGroupBox opt = group_option(g);
    const auto label_of = [&](const QString& text) {
        opt.text = text;
        return g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    };
    const QString title = g->title();
    QString shown = title;
    int room = g->fontMetrics().horizontalAdvance(title);
    for (int tries = 0; tries < 8 && !shown.isEmpty(); ++tries) {
        const QRect label = label_of(shown);
        const int over = label.left() + label.width() - title_end(g, label);
        if (over <= 0) break;
        room -= over;
        shown = g->fontMetrics().elidedText(title, mode, room);
    }
    return shown;
}

// The edit field less the item's icon, one pixel kept free on each side.
int combo_room(const QComboBox* c, const QStyleOptionComboBox& opt) {
    QRect r = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    r.adjust(1, 0, -1, 0);
    if (!opt.currentIcon.isNull()) r.setLeft(r.left() + opt.iconSize.width() + 6);
    return r.width();
}

// Only one line of plain text is cut; a picture, rich text or several lines
// are drawn as they are.
bool one_plain_line(const QLabel* l) {
    const QString t = l->text();
    return !l->wordWrap() && !t.contains(QLatin1Char('\n')) && l->pixmap().isNull() &&
           (l->textFormat() == Qt::PlainText || !Qt::mightBeRichText(t));
}

}  // namespace

int trailing_spacing(const QFont& font) {
    return font.letterSpacingType() == QFont::AbsoluteSpacing ? qRound(font.letterSpacing()) : 0;
}

namespace {

// The text cut to the room the widget has for it now. The letter spacing
// after the last character is blank and may run past the edge.
QString elided(const QWidget* w, const QString& text, Qt::TextElideMode mode, int room) {
    return w->fontMetrics().elidedText(text, mode, room + trailing_spacing(w->font()));
}

QString fitted(const QWidget* w, Qt::TextElideMode mode) {
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return one_plain_line(l) ? elided(l, l->text(), mode, label_room(l).width()) : l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return elided(b, b->text(), mode, button_room(b, button_option(b)).width());
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) return fitted_title(g, mode);
    if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        const QStyleOptionComboBox opt = combo_option(c);
        return elided(c, opt.currentText, mode, combo_room(c, opt));
    }
    return {};
}

// The whole text the widget has to show.
QString whole_text(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (const auto* c = qobject_cast<const QComboBox*>(w)) return combo_option(c).currentText;
    return {};
}

class ElideFilter : public QObject {
public:
    ElideFilter(QWidget* w, Qt::TextElideMode mode) : QObject(w), mode(mode), own_tip_(w->toolTip()) {}
    Qt::TextElideMode mode;

protected:
    bool eventFilter(QObject* obj, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* w = static_cast<QWidget*>(obj);
        if (auto* l = qobject_cast<QLabel*>(w)) return paint_label(l);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return paint_button(b);
        if (auto* g = qobject_cast<QGroupBox*>(w)) return paint_group(g);
        if (auto* c = qobject_cast<QComboBox*>(w)) return paint_combo(c);
        return false;
    }

private:
    // Gives the tool tip; false when the whole text fits (the widget then
    // draws itself as usual).
    bool note(QWidget* w, const QString& whole, const QString& shown) {
        const bool cut = shown != whole;
        // A tool tip given since the last one of ours is the widget's own.
        if (!showing_whole_ || w->toolTip() != whole_tip_) own_tip_ = w->toolTip();
        showing_whole_ = cut;
        whole_tip_ = whole;
        const QString tip = cut ? whole : own_tip_;
        if (w->toolTip() != tip) w->setToolTip(tip);
        return cut;
    }

    bool paint_label(QLabel* l) {
        const QString shown = fitted(l, mode);
        if (!note(l, l->text(), shown)) return false;
        QPainter p(l);
        QStyleOptionFrame frame;
        frame.initFrom(l);
        frame.rect = l->frameRect();
        frame.frameShape = l->frameShape();
        frame.lineWidth = l->lineWidth();
        frame.midLineWidth = l->midLineWidth();
        if (l->frameShadow() == QFrame::Sunken) frame.state |= QStyle::State_Sunken;
        if (l->frameShadow() == QFrame::Raised) frame.state |= QStyle::State_Raised;
        l->style()->drawControl(QStyle::CE_ShapedFrame, &frame, &p, l);
        l->style()->drawItemText(&p, label_room(l), int(QStyle::visualAlignment(l->layoutDirection(), l->alignment())),
                                 l->palette(), l->isEnabled(), shown, l->foregroundRole());
        return true;
    }

    bool paint_button(QAbstractButton* b) {
        const QString shown = fitted(b, mode);
        if (!note(b, b->text(), shown)) return false;
        QStylePainter p(b);
        QStyleOptionButton opt = button_option(b);
        opt.text = shown;
        p.drawControl(qobject_cast<QRadioButton*>(b) ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, opt);
        return true;
    }

    bool paint_group(QGroupBox* g) {
        const QString shown = fitted(g, mode);
        if (!note(g, g->title(), shown)) return false;
        QStylePainter p(g);
        QStyleOptionGroupBox opt = group_option(g);
        opt.text = shown;
        p.drawComplexControl(QStyle::CC_GroupBox, opt);
        return true;
    }

    // As the combo box paints itself, with the text cut.
    bool paint_combo(QComboBox* c) {
        QStyleOptionComboBox opt = combo_option(c);
        const QString shown = fitted(c, mode);
        if (!note(c, opt.currentText, shown)) return false;
        QStylePainter p(c);
        p.setPen(c->palette().color(QPalette::Text));
        p.drawComplexControl(QStyle::CC_ComboBox, opt);
        opt.currentText = shown;
        p.drawControl(QStyle::CE_ComboBoxLabel, opt);
        return true;
    }

    QString own_tip_;
    bool showing_whole_ = false;  // the tool tip is ours: the whole text
    QString whole_tip_;
};

// (A class without its own meta-object: qobject_cast would take any child.)
ElideFilter* installed(const QWidget* w) {
    for (QObject* c : w->children()) {
        if (auto* f = dynamic_cast<ElideFilter*>(c)) return f;
    }
    return nullptr;
}

void install(QWidget* w, Qt::TextElideMode mode) {
    if (ElideFilter* f = installed(w))
        f->mode = mode;
    else
        w->installEventFilter(new ElideFilter(w, mode));
    w->update();
}

}  // namespace

void elide_when_cut(QLabel* label, Qt::TextElideMode mode) { install(label, mode); }

void elide_when_cut(QAbstractButton* button) { install(button, Qt::ElideRight); }

void elide_when_cut(QGroupBox* box, Qt::TextElideMode mode) { install(box, mode); }

void elide_when_cut(QComboBox* box) { install(box, Qt::ElideRight); }

void elide_cut_texts(QWidget* window) {
    for (QLabel* l : window->findChildren<QLabel*>()) install(l, Qt::ElideRight);
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) install(b, Qt::ElideRight);
    }
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) install(g, Qt::ElideMiddle);
    for (QComboBox* c : window->findChildren<QComboBox*>()) {
        if (!c->isEditable()) install(c, Qt::ElideRight);
    }
}

QString shown_text(const QWidget* widget) {
    if (const ElideFilter* f = installed(widget)) return fitted(widget, f->mode);
    return whole_text(widget);
}

}  // namespace elide_text
