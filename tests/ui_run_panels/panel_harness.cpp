#include "panel_harness.h"

#include <chrono>

#include <QCheckBox>
#include <QCoreApplication>

#include "common/logging.h"

namespace ui_run_test {

PanelHarness::PanelHarness(Variables& vars, platform::WindowSystem& windows,
                           const std::function<void(ui_panels::RunPanelsDeps&)>& tweak)
    : w(vars) {
    ui_panels::RunPanelsDeps d;
    d.ctx = w.ctx();
    d.windows = std::shared_ptr<platform::WindowSystem>(&windows, [](platform::WindowSystem*) {});
    d.app_title = "Duskmere AUTO - Tarnvellisk";
    d.version = "2.10.0";
    d.notify_box = [this](const QString& text) { notices.push_back(text.toStdString()); };
    d.open_url = [this](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    if (tweak) tweak(d);
    p = std::make_unique<ui_panels::RunPanels>(std::move(d));
}

std::string PanelHarness::state() {
    for (const auto& [name, s] : {std::pair<const char*, ui_tables::ControlState>{"stopped", ui_tables::ControlState::Stopped},
                                  {"waiting", ui_tables::ControlState::Waiting},
                                  {"running", ui_tables::ControlState::Running}}) {
        bool all = true;
        for (const std::string& n : ui_tables::run_locked_widgets()) {
            // A switched control is usable only while its box is ticked.
            bool expected = ui_tables::run_locked_enabled(s, n);
            if (const auto box = ui_tables::run_locked_switch(n); expected && box)
                expected = ui_panels::widget<QCheckBox>(w.ctx().root, *box)->isChecked();
            all = all && ui_panels::widget<QWidget>(w.ctx().root, n)->isEnabled() == expected;
        }
        if (all) return name;
    }
    return "mixed";
}

bool PanelHarness::open_log_viewer() {
    p->btn_open_log_viewer_clicked();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (p->log_page_building()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

}  // namespace ui_run_test
