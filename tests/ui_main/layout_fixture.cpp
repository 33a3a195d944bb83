#include "layout_fixture.h"

namespace ui_main_test {

Built& built()
{
    static Built* b = [] {
        ui_main::use_window_font();
        auto* x = new Built;  // lives to the end of the run
        x->ui.setupUi(&x->window);
        return x;
    }();
    return *b;
}

QObject* find(const char* name)
{
    QMainWindow& w = built().window;
    if (w.objectName() == QLatin1String(name))
        return &w;
    return w.findChild<QObject*>(QString::fromUtf8(name));
}

QString named_parent(const QObject* o)
{
    for (QObject* p = o->parent(); p; p = p->parent()) {
        const QString n = p->objectName();
        if (!n.isEmpty() && !n.startsWith(QLatin1String("qt_")))
            return n;
    }
    return {};
}

}  // namespace ui_main_test
