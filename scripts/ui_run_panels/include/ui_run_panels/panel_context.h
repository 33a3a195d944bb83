#pragma once
// What the main window's panels need of the window: its widgets (found by
// object name under `root`), the state object, the logger "Main_UI", the
// modal information box and the settings handlers called by name.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <QString>
#include <QWidget>

#include "common/logging.h"

class Variables;

namespace ui_panels {

// Calls a settings handler of the main window by its name ("checkBox_bf_farm_clicked",
// "slider_escape_HP_valueChanged" with a value, "update_bf_farm_total_num_label").
using HandlerCall = std::function<void(const std::string& handler, std::optional<int> value)>;
// The main window's modal information box (title, text); returns when closed.
using MessageBox = std::function<void(const QString& title, const QString& text)>;

struct PanelContext {
    QWidget* root = nullptr;
    Variables* vars = nullptr;
    dmlog::Logger* logger = nullptr;
    MessageBox message_box;
    HandlerCall call_handler;

    bool zh() const;  // now_language is "zh-TW"
};

// The widget named `name` under `root`; throws std::runtime_error when there
// is none of that type.
template <class T>
T* widget(QWidget* root, const std::string& name) {
    T* w = root ? root->findChild<T*>(QString::fromStdString(name)) : nullptr;
    if (!w) throw std::runtime_error("no widget " + name);
    return w;
}

}  // namespace ui_panels
