#pragma once
// Which top-level windows the game-window selectors list.
#include <cstdint>
#include <string>
#include <vector>

namespace ui_tables {

// The per-window test: visible, a title, one of the game's names in it
// ("DUSKMERE", "Duskmere" or "Varnholt", case-sensitive), no "Launcher", and
// not a main window of this program (`app_title` + " - ").
bool is_listed_game_window(bool visible, const std::string& title, const std::string& app_title);

// A selector's content after a rebuild: entry 0 is the empty text / -1 (no
// window), then the windows that pass the test, in enumeration order.
struct WindowList {
    std::vector<std::string> titles;
    std::vector<std::int64_t> handles;
    bool found_any() const { return titles.size() > 1; }
};
WindowList empty_window_list();
// Adds the window when it passes the test; true when it was added.
bool enum_all_visible_windows(WindowList& list, std::int64_t handle, bool visible, const std::string& title,
                              const std::string& app_title);

// A client rectangle counts as minimised when all four screen coordinates lie below -1.
inline bool looks_minimised(int x1, int y1, int x2, int y2) { return x1 < -1 && y1 < -1 && x2 < -1 && y2 < -1; }

}  // namespace ui_tables
