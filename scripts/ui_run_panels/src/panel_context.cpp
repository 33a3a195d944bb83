#include "ui_run_panels/panel_context.h"

#include "game_variables/variables.h"

namespace ui_panels {

bool PanelContext::zh() const {
    const nlohmann::ordered_json v = vars->cfg_value("now_language");
    return v.is_string() && v.get<std::string>() == "zh-TW";
}

}  // namespace ui_panels
