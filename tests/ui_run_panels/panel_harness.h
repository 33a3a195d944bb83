#pragma once
// RunPanels on the real layout, bound to a state object and a window system;
// boxes and opened addresses are recorded.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QUrl>

#include "main_window_fixture.h"
#include "platform/window_system.h"
#include "ui_run_panels/run_panels.h"
#include "ui_tables/run_controls.h"

namespace ui_run_test {

class PanelHarness {
public:
    PanelHarness(Variables& vars, platform::WindowSystem& windows,
                 const std::function<void(ui_panels::RunPanelsDeps&)>& tweak = {});

    MainWindowFixture w;
    std::vector<std::string> notices;  // texts of the "提示" boxes of a stop with a reason
    std::vector<QUrl> opened;
    std::unique_ptr<ui_panels::RunPanels> p;

    // The control state the run-locked widgets show, or "mixed".
    std::string state();
    // Presses the log-viewer button and lets the GUI thread take the built
    // page's news (false when the build has not ended within 60 s).
    bool open_log_viewer();
};

}  // namespace ui_run_test
