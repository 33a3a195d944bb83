#pragma once
// AI_MODEL_SPEED_TEST: the 600 x 200 framed window in which the user watches
// the detection model's speed test. The test runs on the game-loop thread;
// this window shows my_var().ai_speed_test_label_str (refreshed every
// 100 ms) and its close button ends the test (ai_speed_test_start = false).
// Fades: 300 ms.
#include <QCloseEvent>
#include <QTimer>

#include "sub_widget/framed_dialog.h"

class AI_MODEL_SPEED_TEST : public Framed_Dialog {
    Q_OBJECT
public:
    explicit AI_MODEL_SPEED_TEST(QWidget* parent);

    QTimer* timer = nullptr;

public Q_SLOTS:
    void timer_timeout();
    void on_close() override;

protected:
    void closeEvent(QCloseEvent* a0) override;
};
