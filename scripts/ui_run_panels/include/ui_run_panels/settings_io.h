#pragma once
// Loading the settings into the settings widgets, saving them back, and
// applying one interface language, each a walk over one table of dm_ui_tables.
#include <string>

#include <QTimer>

#include "ui_run_panels/panel_context.h"

class QAbstractButton;

namespace ui_panels {

// Copies the settings into the widgets (slider_timeout, the quick slots, the
// other rows in table order with the handlers the table names), then applies
// the stored language. A stored value that does not fit its widget (another
// type, a server type other than 0 or 1) is replaced by its default in the
// widget and in the settings, and logged. A stored key name that a selector
// does not offer but the engine can press is added to that selector, so it is
// shown and saved back unchanged instead of being replaced by the first
// entry; a name the engine cannot press is replaced by the default.
void load_cfg_to_widgets(PanelContext& ctx);

// Copies every widget of the table into the settings, stamps `version` and
// writes the settings file (errors of the write reach the caller).
void save_widgets_to_cfg(PanelContext& ctx, const std::string& version);

// Writes one language's texts into the widgets of the language table and
// has the value labels re-rendered by their handlers.
void apply_language(PanelContext& ctx, bool zh);

// The language button: a press flips now_language, applies it, confirms it in
// the information box and keeps the button locked (disabled, check icon)
// until 1000 ms after the box was closed.
class LanguageButton {
public:
    LanguageButton(PanelContext& ctx, QAbstractButton* button);
    void clicked();  // btn_translate_clicked
    void timeout();  // translate_timer_timeout
    QTimer& timer() { return timer_; }

private:
    PanelContext& ctx_;
    QAbstractButton* button_;
    QTimer timer_;
};

}  // namespace ui_panels
