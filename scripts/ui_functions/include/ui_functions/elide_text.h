#pragma once
// Texts that a widget of fixed width cannot hold whole. Such a widget draws
// its text cut with "…" (at the end, or in the middle of a group title) and
// shows the whole text as its tool tip; its text() keeps the whole text, so
// code that reads or rewrites the text (the language switch, the settings)
// sees no difference. When the text fits again (a wider window, a shorter
// text) it is drawn whole and the widget's own tool tip comes back.
#include <QString>
#include <Qt>

class QAbstractButton;
class QComboBox;
class QFont;
class QGroupBox;
class QLabel;
class QWidget;

namespace elide_text {

// A label; only one line of plain text is ever cut (a picture, rich text or
// several lines are drawn as they are). A label that shows a value ends in
// it: Qt::ElideLeft keeps the end.
void elide_when_cut(QLabel* label, Qt::TextElideMode mode = Qt::ElideRight);
// A check box or radio button.
void elide_when_cut(QAbstractButton* button);
// A group box's title. The long titles end in what must be set: by
// default the middle is cut, so that both ends stay in view.
void elide_when_cut(QGroupBox* box, Qt::TextElideMode mode = Qt::ElideMiddle);
// A combo box's current item (or its placeholder).
void elide_when_cut(QComboBox* box);
// Every label, check box, radio button, group title and combo box of the window.
void elide_cut_texts(QWidget* window);

// The blank after the last character that the font's letter spacing adds
// to a text's advance, in pixels: it may run past the widget's edge.
int trailing_spacing(const QFont& font);

// The text as the widget draws it now: the whole text, or the cut one.
QString shown_text(const QWidget* widget);

}  // namespace elide_text
