// The stop step of a run and the run-state switch.
#include <string>

#include "game_ctrl/dm_client.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

namespace {

// The scroll-pressing threads belong to the survival routines; they are
// stopped here when that group provides its hook.
template <class G>
void stop_escape_threads_of(G& g) {
    if constexpr (requires { g.stop_escape_threads(); }) g.stop_escape_threads();
}

}  // namespace

bool Game_Ctrl::end_game_task() {
    clock->sleep(0.5);
    if (is_bg_mode()) {
        if (dm) dm->close();
        clock->sleep(0.5);
    }
    vars.start_flag_dm_init_done = false;
    success_escape_flag = true;
    stop_escape_threads_of(*this);

    const std::string suffix = vars.trigger_stop_from_button.load() ? "(Pressed Stop button)" : "";
    const bool zh = vars.cfg_get<std::string>("now_language") == "zh-TW";
    save_to_log_viewer(std::nullopt, telegram_msg_name + (zh ? " 已停止掛機 " : " Stop Running ") + suffix, false);
    return true;
}

void Game_Ctrl::change_state(const std::string& new_state) {
    is_auto_on_off_success = false;
    auto_on_off_unconfirmed_presses = 0;
    state = new_state;
    if (new_state == "go_base" && !vars.cfg_get<bool>("is_return_to_afk")) {
        check_breakloop(1.0);
        const bool zh = vars.cfg_get<std::string>("now_language") == "zh-TW";
        const std::string text = zh ? "已返回據點, 停止掛機" : "Return to base, stop running";
        if (main_ui_signal) main_ui_signal->send_stop_signal(text, text);
        save_to_log_viewer(std::nullopt, telegram_msg_name + (zh ? " 已返回據點, 停止掛機" : " Return to base, stop running"),
                           true);
        throw BreakLoopException();
    }
    logger.info("change state to " + new_state);
}
