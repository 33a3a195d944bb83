#pragma once

#include <functional>
#include <string>

namespace platform {

// Opens a file, folder or URL with the desktop's default handler; false when refused.
using ShellOpener = std::function<bool(const std::string& path_or_url)>;

// Machine-wide facts and services.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // Whether this process holds the rights the program needs to drive another
    // program's window. On X11: the display accepts synthetic input (XTest).
    virtual bool is_admin() = 0;

    // Utilisation of all processors together over the next `seconds` (the call
    // blocks that long), in percent 0.0 .. 100.0 rounded to one decimal.
    // Throws std::runtime_error when the counters cannot be read.
    virtual double cpu_percent_over(double seconds) = 0;

    // Open a local path or an http(s)/file URL with the desktop's handler.
    virtual bool open_with_shell(const std::string& path_or_url) = 0;
};

}  // namespace platform
