#pragma once
// The dialogs module's classes that the main window uses: window and button
// animations, the version-log window, the busy pop-up.
#include "sub_widget/animations.h"
#include "sub_widget/loading_popup.h"
#include "sub_widget/version_log.h"
