#pragma once

#include <string>

#include "platform/cpu_usage.h"
#include "platform/system_info.h"

namespace platform {

// SystemInfo for a Linux desktop on an X11 display.
class LinuxSystemInfo final : public SystemInfo {
public:
    // display: X display name (nullptr/"" = $DISPLAY); opener: see ShellOpener.
    LinuxSystemInfo(std::string display, ShellOpener opener, CpuSampler sampler = CpuSampler());

    // True when the display can be opened and offers the XTest extension
    // (version 2.2 or later): this process can then send synthetic input.
    bool is_admin() override;
    double cpu_percent_over(double seconds) override;
    bool open_with_shell(const std::string& path_or_url) override;

private:
    std::string display_;
    ShellOpener opener_;
    CpuSampler sampler_;
};

}  // namespace platform
