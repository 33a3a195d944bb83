#pragma once
// The main window's generated layout class Ui_MainWindow (from ui_main.ui) and
// the compiled-in image resources it names (":/icons/data/icons/...",
// ":/images/data/images/...").
//
// Include this header rather than "ui_ui_main.h": it makes sure the resource
// bundle is registered before the first window is built, also when the layout
// library is linked statically (a static archive drops an object file that no
// one references, and with it the bundle's own registration).
#include "ui_ui_main.h"

#include <QStringList>

namespace ui_main {

// Registers the resource bundle and the font stand-ins. Idempotent and cheap;
// runs once before main() through the inline variable below.
bool init_resources();

// The font families the layout names, each with the installed families that
// stand in for it (checked in order; CJK text falls back to Noto Sans CJK TC).
struct FontStandIn {
    const char* family;
    QStringList substitutes;
};
const QList<FontStandIn>& font_stand_ins();

// Makes the window's base font (Rockwell 10, the font of the central widget
// `styleSheet`) the application's default font. Call it once before setupUi.
// Under a style sheet the toolkit does not hand a parent's font down to the
// children, so without this every widget that sets no family of its own (most
// of the window) would show the platform's default font instead.
void use_window_font();

inline const bool resources_registered = init_resources();

}  // namespace ui_main
