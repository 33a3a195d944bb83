#include "ui_functions/tool_tips.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace tool_tips {

QString style_sheet() {
    return QStringLiteral(
        "QToolTip { color: rgb(210, 210, 210); background-color: rgb(27, 29, 35); "
        "border: 1px solid rgb(95, 98, 107); padding: 2px; }");
}

namespace {

// The label the toolkit shows a tip in (one at a time).
QWidget* tip_label() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible()) return w;
    }
    return nullptr;
}

class ThemeTips : public QObject {
public:
    ThemeTips(QWidget* window) : QObject(window), window_(window) {}

protected:
    // Sees the tool-tip request before the widget does. A widget with a tip
    // of its own gets it shown with no widget to take a style from, then in
    // the theme's look; one without (an item view's items) goes its usual way.
    bool eventFilter(QObject* obj, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || !obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        if (w->window() != window_ || w->toolTip().isEmpty()) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), w->toolTip(), nullptr, QRect(), w->toolTipDuration());
        if (QWidget* tip = tip_label(); tip && tip->styleSheet() != style_sheet()) {
            const QPoint at = tip->pos();
            tip->setStyleSheet(style_sheet());
            tip->resize(tip->sizeHint());
            tip->move(at);
        }
        return true;
    }

private:
    QWidget* window_;
};

}  // namespace

void show_in_theme(QWidget* window) { qApp->installEventFilter(new ThemeTips(window)); }

}  // namespace tool_tips
