#pragma once
// Run control as data: the run-locked widgets that Start and Stop enable and
// disable as one block, the three control states, and the background-mode
// panel's control states.
#include <optional>
#include <string>
#include <vector>

namespace ui_tables {

// The 40 run-locked widgets in the order of the walk.
const std::vector<std::string>& run_locked_widgets();

enum class ControlState { Stopped, Waiting, Running };

// Whether `widget` (one of the run-locked widgets) is enabled in `state`.
bool run_locked_enabled(ControlState state, const std::string& widget);

// The check box that switches `widget` (one of the run-locked widgets) on
// and off, when it has one: however the run controls leave it, such a
// widget is usable only while its box is ticked.
std::optional<std::string> run_locked_switch(const std::string& widget);

// The text of the status bar and the colour it takes: "Stop" anywhere wins
// over "Running"; a text with neither keeps the previous colour (nullopt).
std::optional<std::string> status_style_for(const std::string& status_text);

// The background-mode panel: which of its four controls a slot enables
// (true), disables (false) or leaves (nullopt).
struct BgPanelControls {
    std::optional<bool> check_init;    // btn_bg_setting_check_init
    std::optional<bool> window_list;   // comboBox_bg_setting_list_windows
    std::optional<bool> bind;          // btn_bg_setting_bind
    std::optional<bool> check_screen;  // btn_bg_setting_check_bg_screen
};
enum class BgPanelEvent {
    CheckStarted,     // press while the check is off
    CheckStopped,     // press while the check is on
    ToStart,          // the worker: back to the start state
    ToDisable,        // the worker: the check ended early
    WindowsListed,    // the worker: game windows found
    NoWindows,        // the worker: no game window found
    BindTaken,        // bind press taken
    BindRefused,      // the worker refused the bind (entry 0)
    ScreenTaken,      // screenshot press taken
    ScreenEnabled,    // the worker: screenshot button usable
};
BgPanelControls bg_panel_controls(BgPanelEvent event);

// The environment-check button's start text.
std::string bg_check_start_text(const std::string& now_language);

}  // namespace ui_tables
