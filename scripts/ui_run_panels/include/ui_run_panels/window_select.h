#pragma once
// The game-window selectors: listing the game windows into a selector and its
// handle list, and bringing a chosen window to the front.
#include <cstdint>
#include <string>
#include <vector>

#include <QComboBox>

#include "game_variables/shared_value.h"
#include "platform/window_system.h"
#include "ui_run_panels/panel_context.h"
#include "ui_tables/window_filter.h"

namespace ui_panels {

// The game windows of `windows` in enumeration order, entry 0 the empty
// text / -1. `app_title` keeps this program's own windows out.
ui_tables::WindowList list_game_windows(platform::WindowSystem& windows, const std::string& app_title);

// Fills `combo` and `hwnds` with `list` and makes entry 0 current.
void fill_window_selector(QComboBox* combo, SharedValue<std::vector<std::int64_t>>& hwnds,
                          const ui_tables::WindowList& list);

// Entry `now_idx` of a selector chosen: nothing for entry 0; a window that
// no longer exists gets the error box (err_zh / err_en by language); a
// minimised one the minimise box, and the selector goes back to entry 0;
// any other comes to the front. A window that vanishes half-way ends the
// operation quietly (logged).
void bring_selected_window_to_foreground(PanelContext& ctx, platform::WindowSystem& windows, int now_idx,
                                         const std::vector<std::int64_t>& hwnd_list, QComboBox* combo,
                                         const QString& err_zh, const QString& err_en);

}  // namespace ui_panels
