#include "ui_run_panels/run_lock.h"

#include <QCheckBox>
#include <exception>

namespace ui_panels {

namespace {

template <class Enabled>
void walk(PanelContext& ctx, Enabled enabled) {
    try {
        // A switched control follows its box: enabling the block never makes
        // a field usable whose switch is off.
        for (const std::string& name : ui_tables::run_locked_widgets()) {
            bool on = enabled(name);
            if (const auto box = ui_tables::run_locked_switch(name); on && box)
                on = widget<QCheckBox>(ctx.root, *box)->isChecked();
            widget<QWidget>(ctx.root, name)->setEnabled(on);
        }
    } catch (const std::exception& e) {
        ctx.logger->exception(e.what());
    }
}

}  // namespace

void set_run_locked(PanelContext& ctx, ui_tables::ControlState state) {
    walk(ctx, [state](const std::string& name) { return ui_tables::run_locked_enabled(state, name); });
}

void set_all_run_locked(PanelContext& ctx, bool enabled) {
    walk(ctx, [enabled](const std::string&) { return enabled; });
}

}  // namespace ui_panels
