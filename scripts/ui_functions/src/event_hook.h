#pragma once
// An event filter that runs a function: how the main window takes over the
// events of single widgets (wheel of selectors and sliders, mouse of a
// picture label, the title label's drag and double click).
#include <QEvent>
#include <QObject>
#include <functional>

class EventHook : public QObject {
public:
    // `fn` returns true when it handled the event in place of the widget.
    EventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}

protected:
    bool eventFilter(QObject* obj, QEvent* event) override { return fn_(obj, event); }

private:
    std::function<bool(QObject*, QEvent*)> fn_;
};
