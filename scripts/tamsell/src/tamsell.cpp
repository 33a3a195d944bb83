// Build identity of this release. The values are fixed when the library is
// built; the program reads each of them by its symbol name.
#include "tamsell/tamsell_symbols.h"

#ifndef TAMSELL_CPU_ONLY
#define TAMSELL_CPU_ONLY 1
#endif

#define TAMSELL_EXPORT extern "C" __attribute__((visibility("default")))

#define TS_APP_NAME "Duskmere"
#define TS_VERSION "2.10.0"
#if TAMSELL_CPU_ONLY
#define TS_FLAVOUR "_cpu_"
#define TS_PATCH_FLAVOUR "_cpu_patch_"
#else
#define TS_FLAVOUR "_gpu_"
#define TS_PATCH_FLAVOUR "_gpu_patch_"
#endif

TAMSELL_EXPORT const bool CPU_ONLY = TAMSELL_CPU_ONLY ? true : false;
TAMSELL_EXPORT const bool IS_CHINA = false;
TAMSELL_EXPORT const bool IS_DEBUG = false;
TAMSELL_EXPORT const char* const PLATFORM = "Win11 23H2";
TAMSELL_EXPORT const char* const ML_FRAMEWORK = "";
TAMSELL_EXPORT const char* const CUDA_VER = "";
TAMSELL_EXPORT const char* const APP_NAME = TS_APP_NAME;
TAMSELL_EXPORT const char* const APP_TITLE = "Duskmere AUTO - Tarnvellisk";
TAMSELL_EXPORT const char* const APP_ICON_FILE = "data/Tarnvellisk_48_48_circle.ico";
TAMSELL_EXPORT const char* const LOADING_TITLE = "Loading - Tarnvellisk";
TAMSELL_EXPORT const char* const VERSION = TS_VERSION;
TAMSELL_EXPORT const char* const VERSION_INFO =
    "- 新增: 新的掛機區域\n"
    "- 修正: 傳送無法到達的掛機點\n";
TAMSELL_EXPORT const char* const UPGRADE_DIFF_JSON_NAME = "upgrade_diff.json";
TAMSELL_EXPORT const char* const DOWNGRADE_DIFF_JSON_NAME = "downgrade_diff.json";
TAMSELL_EXPORT const char* const RELEASE_NAME = TS_APP_NAME TS_FLAVOUR TS_VERSION;
TAMSELL_EXPORT const char* const PATCH_NAME = TS_APP_NAME TS_PATCH_FLAVOUR TS_VERSION;
