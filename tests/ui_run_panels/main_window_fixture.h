#pragma once
// The real main-window layout on an offscreen Qt application, with its
// selectors filled as the window's construction fills them, bound to a state
// object; the information boxes and the settings handlers are recorded.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMainWindow>

#include "ui_main/main_window_layout.h"
#include "ui_run_panels/panel_context.h"

class Variables;

namespace ui_run_test {

// One QApplication for the test program.
QApplication& app();

class MainWindowFixture {
public:
    explicit MainWindowFixture(Variables& vars);
    ~MainWindowFixture();

    QMainWindow& window() { return *window_; }
    Ui_MainWindow& ui() { return ui_; }
    ui_panels::PanelContext& ctx() { return ctx_; }

    // Information boxes shown so far (title, text), UTF-8.
    std::vector<std::pair<std::string, std::string>> boxes;
    // Handler calls so far ("name" or "name(value)").
    std::vector<std::string> handler_calls;

private:
    std::unique_ptr<QMainWindow> window_;
    Ui_MainWindow ui_;
    ui_panels::PanelContext ctx_;
};

}  // namespace ui_run_test
