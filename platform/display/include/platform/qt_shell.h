#pragma once

#include <string>

#include "platform/system_info.h"

namespace platform {

// Opens a local path, or an http/https/file URL, with the desktop's default
// handler (QDesktopServices). Other URL schemes are refused. Needs a
// QGuiApplication. Lives in dm_platform_qt.
bool open_with_shell_qt(const std::string& path_or_url);

// open_with_shell_qt as a ShellOpener for make_x11_platform.
ShellOpener qt_shell_opener();

}  // namespace platform
