#include "ui_tables/window_filter.h"

namespace ui_tables {

bool is_listed_game_window(bool visible, const std::string& title, const std::string& app_title) {
    if (!visible || title.empty()) return false;
    const bool game = title.find("DUSKMERE") != std::string::npos || title.find("Duskmere") != std::string::npos ||
                      title.find("Varnholt") != std::string::npos;
    if (!game) return false;
    if (title.find("Launcher") != std::string::npos) return false;
    if (title.find(app_title + " - ") != std::string::npos) return false;
    return true;
}

WindowList empty_window_list() { return WindowList{{std::string()}, {-1}}; }

bool enum_all_visible_windows(WindowList& list, std::int64_t handle, bool visible, const std::string& title,
                              const std::string& app_title) {
    if (!is_listed_game_window(visible, title, app_title)) return false;
    list.titles.push_back(title);
    list.handles.push_back(handle);
    return true;
}

}  // namespace ui_tables
