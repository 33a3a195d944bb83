#pragma once
// The generated layout of the main window (Ui_MainWindow), for the sources
// that address its widgets.
#include "ui_main/main_window_layout.h"
