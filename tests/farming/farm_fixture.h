#pragma once
// A controller ready for the farming routines: running on the fake desktop
// with the virtual clock, a scripted detector behind every fresh frame, a
// point table with recognisable positions, and readers of what it did.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "game_ctrl/game_ctrl.h"
#include "scripted_detector.h"

namespace farm_test {

using Point = std::pair<int, int>;

// A detection by class and centre (client pixels). The default centre lies
// in a corner, out of the way of the free-spot search of map drags: with any
// detection on screen that search answers (639, 359).
struct Obj {
    std::string cls;
    int x = 20;
    int y = 700;
};

// What reached the game window, in client pixels.
struct Act {
    enum Kind { Key, Click, Drag, Wheel } kind;
    int vk = 0;
    Point at{};    // Click point, Drag end
    Point from{};  // Drag start
    friend bool operator==(const Act&, const Act&) = default;
};
void PrintTo(const Act& a, std::ostream* os);

Act key(int vk);
Act click(int x, int y);
Act drag(Point from, Point to);

class FarmTest : public ::testing::Test {
protected:
    FarmTest();

    Game_Ctrl& g() { return h.ctrl(); }
    engine_test::EngineHarness h;
    std::shared_ptr<engine_test::ScriptedDetector> det;

    // The pass's own record.
    DataDict scene(const std::vector<Obj>& objs);
    // Queues the record of the next fresh frame.
    void push_fresh(const std::vector<Obj>& objs);

    std::vector<Act> acts();
    // The engine's own waits between consecutive acts of acts(): from the
    // end of one act (its own pauses included) to the start of the next.
    // Accurate to the fake clock's resolution (about a microsecond).
    std::vector<double> waits_between_acts();
    int vk(const std::string& name) { return h.ctrl().vk_code(name); }
    // Texts of the log-viewer entries, oldest first.
    std::vector<std::string> log_texts();
    // Every pause of the engine since the last clear().
    std::vector<double> sleeps() { return h.clock().sleeps(); }
    void clear() { h.clear_records(); h.signals().clear(); }

    // Static point positions of the table.
    static constexpr Point kBookmark{100, 100};
    static constexpr int kBookmarkYOffset = 50;
    static Point row(int i, bool has_time = false) { return {200, 200 + 20 * i + (has_time ? kBookmarkYOffset : 0)}; }
    static constexpr Point kConfirm{640, 500};
    static constexpr Point kCollapse{1200, 50};
};

}  // namespace farm_test
