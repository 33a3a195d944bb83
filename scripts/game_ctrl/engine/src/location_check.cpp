// Where a run begins when it does not start in place: the screens that may
// be in the way (power-saving screen, open map, a dialog) are cleared, then a
// dungeon run, or a battlefield run off the chosen battlefield, is sent to
// base with the return scroll.
#include <algorithm>
#include <string>

#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"

namespace {

bool seen(const DataDict& d, const std::string& cls) {
    return std::find(d.cls_str_list.begin(), d.cls_str_list.end(), cls) != d.cls_str_list.end();
}

}  // namespace

void Game_Ctrl::init_check_now_location() {
    // A fresh record, then the stop test that follows every look.
    const auto new_frame = [this] {
        DataDict d = location_check_infer ? location_check_infer() : model_infer_to_data_dict();
        check_breakloop(0.0);
        return d;
    };

    logger.info("----------------- init_check_now_location -----------------");
    check_breakloop(0.0);
    DataDict data_dict = new_frame();

    if (seen(data_dict, "lock")) {
        press_sleep_mode();
        check_breakloop(1.0);
        data_dict = new_frame();
    }
    if (seen(data_dict, "map")) {
        press_esc();
        check_breakloop(1.5);
    }
    if (seen(data_dict, "confirm")) {
        const std::vector<int>& idx = data_dict.indices("confirm");
        if (!idx.empty()) {
            logger.info("偵測到 confirm, 已點擊");
            mouse_click_left(data_dict.obj_center_list.at(static_cast<std::size_t>(idx.front())));
            check_breakloop(0.5);
        }
        data_dict = new_frame();
    }

    if (vars.cfg_get<bool>("is_EPIC_farm")) {
        logger.info("init_check_now_location is_EPIC_farm");
        press_return_base();
        state = "go_base";
    } else if (vars.cfg_get<bool>("is_bf_farm")) {
        press_map();
        check_breakloop(2.0);
        data_dict = new_frame();
        if (seen(data_dict, "close_left")) {
            click_first_item("close_left", data_dict.obj_name_obj_index_dict, data_dict.obj_center_list);
            check_breakloop(0.5);
            data_dict = new_frame();
        }
        static const char* const kTitles[][2] = {
            {"bf_1", "BF1"}, {"bf_2", "BF2"}, {"bf_3", "BF3"}, {"bf_4", "BF4"}, {"bf_5", "BF5"},
        };
        bool on_chosen_bf = false;
        for (const auto& t : kTitles) {
            if (seen(data_dict, t[0]) && BF_MAP == t[1]) {
                on_chosen_bf = true;
                break;
            }
        }
        if (on_chosen_bf) {
            press_esc();
        } else {
            logger.info("init_check_now_location not in bf map");
            press_esc();
            check_breakloop(1.5);
            press_return_base();
            state = "go_base";
        }
    }

    check_breakloop(1.5);
    if (vars.cfg_get<bool>("is_extend_loading_time")) check_breakloop(3.0);
    logger.info("----------------- init_check_now_location finish -----------------");
}
