#include "game_ctrl/link_failure.h"

#include <exception>

#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

LinkFailureText link_failure_text() {
    return {"與背景伺服器的連線中斷, 停止掛機", "The link to the plugin server was lost, stop running"};
}

void stop_run_for_link_failure(Game_Ctrl& g, const std::string& where, const std::string& error) {
    try {
        g.logger.error(where + ", plugin link failed: " + error);
        bool zh = false;
        try {
            const auto v = g.vars.cfg_value("now_language");
            zh = v.is_string() && v.get<std::string>() == "zh-TW";
        } catch (const std::exception&) {
        }
        const LinkFailureText t = link_failure_text();
        const std::string label = zh ? t.zh : t.en;
        if (g.main_ui_signal) g.main_ui_signal->send_stop_signal(label, label);
    } catch (...) {
        // Reporting must not turn a stopped run into a closed program.
    }
}
