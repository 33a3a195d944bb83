// An identity module that lacks PATCH_NAME.
#define EXPORT extern "C" __attribute__((visibility("default")))
EXPORT const bool CPU_ONLY = true;
EXPORT const bool IS_CHINA = false;
EXPORT const bool IS_DEBUG = false;
EXPORT const char* const PLATFORM = "";
EXPORT const char* const ML_FRAMEWORK = "";
EXPORT const char* const CUDA_VER = "";
EXPORT const char* const APP_NAME = "x";
EXPORT const char* const APP_TITLE = "x";
EXPORT const char* const APP_ICON_FILE = "x";
EXPORT const char* const LOADING_TITLE = "x";
EXPORT const char* const VERSION = "1.0.0";
EXPORT const char* const VERSION_INFO = "x";
EXPORT const char* const UPGRADE_DIFF_JSON_NAME = "x";
EXPORT const char* const DOWNGRADE_DIFF_JSON_NAME = "x";
EXPORT const char* const RELEASE_NAME = "x";
