#pragma once
// Exported symbols of the tamsell library. Each constant is one exported
// data symbol carrying its own name: switches are `const bool`, texts are
// `const char* const` (UTF-8). The program resolves them by name at run time.
#define TAMSELL_SWITCH_NAMES(X) X(CPU_ONLY) X(IS_CHINA) X(IS_DEBUG)
#define TAMSELL_TEXT_NAMES(X)                                                   \
    X(PLATFORM) X(ML_FRAMEWORK) X(CUDA_VER) X(APP_NAME) X(APP_TITLE)            \
    X(APP_ICON_FILE) X(LOADING_TITLE) X(VERSION) X(VERSION_INFO)                \
    X(UPGRADE_DIFF_JSON_NAME) X(DOWNGRADE_DIFF_JSON_NAME) X(RELEASE_NAME)       \
    X(PATCH_NAME)
