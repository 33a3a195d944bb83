// The speed-test window over the engine's real speed test: the detection
// model of the data folder timed on data/ai_speed_test_images.
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <gtest/gtest.h>

#include "game_ctrl/detector.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"
#include "platform/platform.h"
#include "sub_widget/ai_model_speed_test.h"

TEST(SpeedTestDialog, ShowsTheRealTestsProgressAndRecommendation) {
    Variables& v = my_var();
    v.cfg_set("now_language", "zh-TW");
    platform::FakePlatform fake = platform::make_fake_platform();
    GameCtrlDeps deps;
    deps.vars = &v;
    deps.platform = fake.platform;
    Game_Ctrl g(std::move(deps));
    g.detector = load_detection_model("data", true, 1);

    // The window samples the engine's text on its own, and a fast model may
    // time every picture between two samples: the first clock reading (before
    // anything is timed) waits, up to 60 s, until the window has shown a
    // progress text.
    const QRegularExpression progress_text("^AI SPEED TEST: \\d+ / 10$");
    std::atomic<bool> progress_shown{false};
    bool first_reading = true;  // engine thread only
    g.speed_test_timer = [&] {
        if (first_reading) {
            first_reading = false;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!progress_shown && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };

    QWidget parent;
    auto* d = new AI_MODEL_SPEED_TEST(&parent);
    v.ai_speed_test_start = true;   // as the main window's button does
    std::atomic<bool> done{false};
    std::thread engine([&] {
        g.ai_speed_test();
        v.ai_speed_test_start = false;
        done = true;
    });
    std::set<QString> shown;
    while (!done) {
        d->timer_timeout();
        const QString text = d->text_label->text();
        shown.insert(text);
        if (progress_text.match(text).hasMatch()) progress_shown = true;
        std::this_thread::yield();
    }
    engine.join();
    d->timer_timeout();
    const QString result = d->text_label->text();

    bool progress = false;
    for (const QString& s : shown) progress |= progress_text.match(s).hasMatch();
    EXPECT_TRUE(progress);
    const auto m = QRegularExpression("^平均秒數: (\\d+\\.\\d{3})s,  平均 FPS: \\d+\\.\\d{3}\n\n建議: (.+)$").match(result);
    ASSERT_TRUE(m.hasMatch()) << result.toStdString();
    const double avg = m.captured(1).toDouble();
    const QString expected = avg < 0.3 ? "短或中 延遲" : avg < 0.6 ? "中 延遲" : "長 延遲";
    EXPECT_EQ(m.captured(2), expected);

    // The result stays on show; the close button ends the test and the window.
    d->timer_timeout();
    EXPECT_EQ(d->text_label->text(), result);
    d->btn_exit->click();
    EXPECT_FALSE(v.ai_speed_test_start);
    d->open_close_anim->close_animation->setCurrentTime(300);
}
