#pragma once
// The run-locked widgets switched as one block.
#include "ui_run_panels/panel_context.h"
#include "ui_tables/run_controls.h"

namespace ui_panels {

// Walks the 40 run-locked widgets and enables each as `state` says. An error
// ends the walk at that widget; it is logged and the call returns normally.
void set_run_locked(PanelContext& ctx, ui_tables::ControlState state);
// Every run-locked widget enabled (true) or disabled (false).
void set_all_run_locked(PanelContext& ctx, bool enabled);

}  // namespace ui_panels
