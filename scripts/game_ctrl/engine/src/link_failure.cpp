#include "game_ctrl/link_failure.h"

#include <exception>

#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

void stop_run_for_link_failure(Game_Ctrl& g, const std::string& where, const std::string& error) {
    try {
        g.logger.error(where + ", plugin link failed: " + error);
        bool zh = false;
        try {
            const auto v = g.vars.cfg_value("now_language");
            zh = v.is_string() && v.get<std::string>() == "zh-TW";
        } catch (const std::exception&) {
        }
        const std::string label =
            zh ? "與背景伺服器的連線中斷, 停止掛機" : "The link to the plugin server was lost, stop running";
        if (g.main_ui_signal) g.main_ui_signal->send_stop_signal(label, label);
    } catch (...) {
        // Reporting must not turn a stopped run into a closed program.
    }
}
