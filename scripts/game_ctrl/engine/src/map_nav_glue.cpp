// The controller's side of map navigation: the services the navigator uses,
// each forwarded to this controller, and the boss point table loader.
#include <string>

#include "common/identity.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

map_navigation::MapNavContext Game_Ctrl::make_map_nav_context() {
    map_navigation::MapNavContext c;
    c.comboBox_zuve_area_in_out_currentIndex = [this] { return main_app->zuve_area_in_out_index(); };
    c.get_grellwick = [](int index) { return identity::get_grellwick(index); };
    c.trigger_QMessageBox = [this](const std::string& title, const std::string& text) {
        if (main_ui_signal) main_ui_signal->trigger_QMessageBox(title, text);
    };
    c.mouse_drag = [this](const std::string& position, int start_x, int start_y, double delta_x, double delta_y) {
        mouse_drag(position, start_x, start_y, delta_x, delta_y);
    };
    c.mouse_click_left = [this](map_navigation::Point p) { mouse_click_left(p); };
    c.press_esc = [this] { press_esc(); };
    c.check_breakloop = [this](double s) { check_breakloop(s); };
    c.sleep = [this](double s) { clock->sleep(s); };
    c.time = [this] { return clock->now(); };
    c.random_choice_index = [this](std::size_t n) { return random->choice_index(n); };
    c.IS_DEBUG = [] { return identity::build_switch(&identity::Tamsell::IS_DEBUG, false); };
    c.log_info = [this](const std::string& line) { logger.info(line); };
    c.img = &img;
    c.img_copy = &img_copy;
    c.img_map = &img_map;
    c.data_dir = (vars.work_dir / "data").string();
    return c;
}

bool Game_Ctrl::read_pickle_file() { return map_nav.read_pickle_file(); }
