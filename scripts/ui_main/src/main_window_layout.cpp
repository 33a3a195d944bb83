#include "ui_main/main_window_layout.h"

#include <QApplication>
#include <QFont>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void register_bundle() { Q_INIT_RESOURCE(resources); }

namespace ui_main {

const QList<FontStandIn>& font_stand_ins()
{
    static const QString cjk = QStringLiteral("Noto Sans CJK TC");
    static const QString cjk_mono = QStringLiteral("Noto Sans Mono CJK TC");
    static const QList<FontStandIn> table = {
        // The families of data/Font/, for a data folder without those files:
        // a gothic of the same design family, a monospace, and a sans with
        // Helvetica's widths (those of Arial too).
        {"GenYoGothic TW R", {cjk}},
        {"Comic Mono", {QStringLiteral("Liberation Mono"), cjk_mono}},
        {"Helvetica", {QStringLiteral("Liberation Sans"), cjk}},
        {"Rockwell", {QStringLiteral("Roboto Slab"), QStringLiteral("DejaVu Serif"), cjk}},
        {"Segoe UI", {QStringLiteral("DejaVu Sans"), cjk}},
        {"Segoe UI Semibold", {QStringLiteral("DejaVu Sans"), cjk}},
        {"Arial", {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), cjk}},
        {"Courier New", {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"), cjk}},
        {"Consolas", {QStringLiteral("DejaVu Sans Mono"), cjk}},
        {"微軟正黑體", {cjk}},
        {"Microsoft JhengHei UI", {cjk}},
    };
    return table;
}

bool init_resources()
{
    static const bool done = [] {
        register_bundle();
        for (const FontStandIn& f : font_stand_ins())
            QFont::insertSubstitutions(QString::fromUtf8(f.family), f.substitutes);
        return true;
    }();
    return done;
}

void use_window_font()
{
    // The same font value as the central widget's in ui_main.ui.
    QFont f;
    f.setFamilies({QStringLiteral("Rockwell")});
    f.setPointSize(10);
    f.setBold(false);
    f.setItalic(false);
    QApplication::setFont(f);
}

}  // namespace ui_main
