// Settings load/save and the language switch (first, minimal form: the
// settings file is written back as it is held in memory).
#include "common/identity.h"
#include "game_variables/variables.h"
#include "ui_functions/ui_functions.h"

void UIFunctions::load_default_value_to_ui() {}

void UIFunctions::load_cfg_to_ui() {}

void UIFunctions::save_ui_to_cfg() {
    logger.info("save cfg file");
    vars().cfg_set("version", vars().version());
    vars().save_cfg();
    logger.info("save cfg file DONE");
}

void UIFunctions::trans_to_zh_TW() {}
void UIFunctions::trans_to_en_US() {}
void UIFunctions::btn_translate_clicked() {}
void UIFunctions::translate_timer_timeout() {}
