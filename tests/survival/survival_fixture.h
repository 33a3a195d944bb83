#pragma once
// A running controller for the survival routines: fake desktop, virtual
// clock, scripted detector behind every fresh frame, an HP bar box in the
// static table and captured frames whose bar shows a chosen HP.
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "engine_harness.h"
#include "game_ctrl/game_ctrl.h"
#include "scripted_detector.h"

namespace survival_test {

using Point = std::pair<int, int>;

struct Obj {
    std::string cls;
    int x = 640;
    int y = 360;
};

// HP bar box of the test table.
constexpr int kBarX = 100, kBarY = 20, kBarW = 200, kBarH = 16;
// Quick-slot keys of the scrolls.
constexpr int kVkBase = '3', kVkTp = '4';

// A 1280 x 720 frame with the bar's red fill over box columns [0, cols).
cv::Mat bar_frame(int cols, cv::Scalar bgr = cv::Scalar(40, 40, 200));
// A frame whose bar reads `hp` (76..99); nullopt: no bar at all.
cv::Mat hp_frame(std::optional<int> hp);

class SurvivalTest : public ::testing::Test {
protected:
    SurvivalTest();
    ~SurvivalTest() override;

    Game_Ctrl& g() { return h.ctrl(); }
    engine_test::EngineHarness h;
    std::shared_ptr<engine_test::ScriptedDetector> det;
    // HP shown by every captured frame (nullopt: no bar).
    std::optional<int> screen_hp = 99;
    std::thread::id main_thread = std::this_thread::get_id();

    DataDict scene(const std::vector<Obj>& objs) const;
    void push_fresh(const std::vector<Obj>& objs);
    // The plain game view at the farming spot, plus `extra`.
    DataDict game_view(std::vector<Obj> extra = {}) const;

    // Key codes pressed (key-down), clicks in client pixels.
    std::vector<int> keys() const;
    int key_count(int vk) const;
    std::vector<Point> clicks() const;
    std::vector<std::string> signal_texts(const std::string& name) const;
    std::vector<std::string> log_texts();
    // Picture size of the log-viewer entry whose text ends with `suffix`.
    std::optional<cv::Size> entry_image_size(const std::string& suffix);
    // Waits (real time, up to 60 s) until at most `n` pressing threads are
    // left; false when they are still there at the bound.
    bool threads_alive_within(std::size_t n);
    // Waits (real time, up to 60 s) until every pressing thread has ended.
    bool threads_end_by_themselves();
    // Hook on the game-loop (test) thread's pauses. Pauses of other threads
    // (the scroll-pressing ones) take 2 ms of real time each, so they cannot
    // race the virtual clock far ahead while the test thread works.
    void on_main_sleep(std::function<void(double)> hook);
};

}  // namespace survival_test
