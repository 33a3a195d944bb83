#pragma once
// The start-up worker's channel to the loading window. Emitters may be called
// from any thread; the connected slots of the loading window run on the GUI
// thread (queued delivery).
#include <QObject>
#include <QString>

#include "signal/signal_text.h"

class Loading_Window_Signal : public QObject {
    Q_OBJECT
public:
    Loading_Window_Signal() : QObject(nullptr) {}

    // Emitters.
    void set_loading_window_label(const SignalText& my_str);  // -> loading_window_label
    void hide_btn();                                          // -> hide_btn_Signal

Q_SIGNALS:
    void loading_window_label(const QString& my_str);
    void hide_btn_Signal();
};
