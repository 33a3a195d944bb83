// The interruptible wait and the stop test.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine_harness.h"
#include "expect_pauses.h"

using engine_test::EngineHarness;
using engine_test::expect_pauses;
using platform::InputEvent;

namespace {

std::vector<double> repeat(double v, int n) { return std::vector<double>(static_cast<std::size_t>(n), v); }

std::vector<double> concat(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int count_kind(const std::vector<InputEvent>& ev, InputEvent::Kind kind) {
    int n = 0;
    for (const auto& e : ev) n += e.kind == kind;
    return n;
}

}  // namespace

TEST(VirtualClock, SleepAdvancesAtOnceAndRecords) {
    engine::VirtualClock c(100.0);
    std::vector<double> seen;
    c.set_on_sleep([&](double s) { seen.push_back(c.now()); (void)s; });
    c.sleep(0.4);
    c.sleep(0.0);
    c.sleep(7200.0);
    EXPECT_DOUBLE_EQ(c.now(), 7300.4);
    EXPECT_EQ(c.sleeps(), (std::vector<double>{0.4, 0.0, 7200.0}));
    // The hook runs after the clock has moved.
    EXPECT_EQ(seen, (std::vector<double>{100.4, 100.4, 7300.4}));
}

TEST(ScriptedRandom, ReplaysThenAnswersLowest) {
    engine::ScriptedRandom r({2, 9, -3});
    EXPECT_EQ(r.randint(0, 2), 2);
    EXPECT_EQ(r.randint(0, 2), 2);  // clamped to the range
    const std::vector<std::string> items{"a", "b", "c"};
    EXPECT_EQ(r.choice(items), "a");  // -3 clamped to 0
    EXPECT_EQ(r.randint(5, 8), 5);    // script exhausted
}

// Pauses the wait makes when nothing stops it, step 0.4 s.
TEST(CheckBreakloop, PausesFollowTheStepRule) {
    struct Case {
        double wait;
        std::vector<double> pauses;
    };
    const std::vector<Case> cases = {
        {0.0, {0.0}},
        {0.1, {0.1}},
        {0.3, {0.3}},
        {0.4, {0.4}},
        {0.45, {0.45}},
        {0.5, {0.4, std::fmod(0.5, 0.4)}},
        {0.8, {0.4, 0.4}},
        {1.0, {0.4, 0.4, std::fmod(1.0, 0.4)}},
        {1.5, concat(repeat(0.4, 3), {std::fmod(1.5, 0.4)})},
        {2.0, concat(repeat(0.4, 4), {std::fmod(2.0, 0.4)})},
        {10.0, concat(repeat(0.4, 24), {std::fmod(10.0, 0.4)})},
    };
    EngineHarness h;
    h.set_running();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        h.clear_records();
        EXPECT_NO_THROW(h.ctrl().check_breakloop(c.wait));
        expect_pauses(h.clock().sleeps(), c.pauses);
        double total = 0.0;
        for (double p : h.clock().sleeps()) total += p;
        EXPECT_NEAR(total, c.wait, 1e-9);  // the whole wait, no extra step
    }
}

TEST(CheckBreakloop, StopRaisesRightAfterThePauseThatSawIt) {
    EngineHarness h;
    h.set_running();

    // Zero wait with the run withdrawn: one pause of 0, then the exception.
    h.set_running(false);
    EXPECT_THROW(h.ctrl().check_breakloop(0.0), BreakLoopException);
    expect_pauses(h.clock().sleeps(), {0.0});

    // Stop pressed during the second step of a 2.0 s wait.
    h.set_running();
    h.clear_records();
    int n = 0;
    h.clock().set_on_sleep([&](double) {
        if (++n == 2) h.set_running(false);
    });
    const double t0 = h.clock().now();
    EXPECT_THROW(h.ctrl().check_breakloop(2.0), BreakLoopException);
    expect_pauses(h.clock().sleeps(), {0.4, 0.4});
    EXPECT_NEAR(h.clock().now() - t0, 0.8, 1e-6);

    // Stop seen after the last full step: the remainder pause is skipped.
    h.clock().set_on_sleep({});
    h.set_running();
    h.clear_records();
    n = 0;
    h.clock().set_on_sleep([&](double) {
        if (++n == 2) h.set_running(false);
    });
    EXPECT_THROW(h.ctrl().check_breakloop(1.0), BreakLoopException);
    expect_pauses(h.clock().sleeps(), {0.4, 0.4});
}

TEST(StopCheck, EachFlagEndsTheRun) {
    EngineHarness h;
    h.set_running();
    EXPECT_FALSE(h.ctrl().check_conditions_to_stop_running());

    h.set_running(false);
    EXPECT_TRUE(h.ctrl().check_conditions_to_stop_running());
    h.set_running();
    h.set_is_exception(true);
    EXPECT_TRUE(h.ctrl().check_conditions_to_stop_running());
    h.set_is_exception(false);
    h.set_on_closing(true);
    EXPECT_TRUE(h.ctrl().check_conditions_to_stop_running());
    EXPECT_TRUE(h.clock().sleeps().empty());
}

TEST(StopCheck, ForegroundGraceThenGameWindowBroughtBack) {
    EngineHarness h;
    h.set_running();
    const auto other = h.desktop().add_window("Browser", "Firefox", {0, 0, 800, 600});
    h.desktop().set_foreground(other);
    h.clear_records();

    EXPECT_FALSE(h.ctrl().check_conditions_to_stop_running());
    expect_pauses(h.clock().sleeps(), {1, 1, 1, 1, 1, 0.5});
    const auto ev = h.events();
    ASSERT_EQ(count_kind(ev, InputEvent::Kind::BringToFront), 1);
    EXPECT_EQ(ev.back().window, h.game_window());
    EXPECT_EQ(h.desktop().foreground_window(), h.game_window());
}

TEST(StopCheck, GameWindowBackDuringGraceStillWaitsFullGraceWithoutForcing) {
    EngineHarness h;
    h.set_running();
    const auto other = h.desktop().add_window("Browser", "Firefox", {0, 0, 800, 600});
    h.desktop().set_foreground(other);
    h.clear_records();
    int n = 0;
    h.clock().set_on_sleep([&](double) {
        if (++n == 2) h.desktop().set_foreground(h.game_window());
    });

    EXPECT_FALSE(h.ctrl().check_conditions_to_stop_running());
    expect_pauses(h.clock().sleeps(), {1, 1, 1, 1, 1});
    EXPECT_EQ(count_kind(h.events(), InputEvent::Kind::BringToFront), 0);
}

TEST(StopCheck, StopDuringGraceEndsAtTheNextSecond) {
    EngineHarness h;
    h.set_running();
    const auto other = h.desktop().add_window("Browser", "Firefox", {0, 0, 800, 600});
    h.desktop().set_foreground(other);
    h.clear_records();
    int n = 0;
    h.clock().set_on_sleep([&](double) {
        if (++n == 3) h.set_running(false);
    });

    EXPECT_TRUE(h.ctrl().check_conditions_to_stop_running());
    expect_pauses(h.clock().sleeps(), {1, 1, 1});
    EXPECT_EQ(count_kind(h.events(), InputEvent::Kind::BringToFront), 0);
}

TEST(StopCheck, RefusedBringToFrontDoesNotEndTheRun) {
    EngineHarness h;
    h.set_running();
    const auto other = h.desktop().add_window("Browser", "Firefox", {0, 0, 800, 600});
    h.desktop().set_foreground(other);
    h.desktop().set_refuse_bring_to_front(true);
    h.clear_records();

    EXPECT_FALSE(h.ctrl().check_conditions_to_stop_running());
    expect_pauses(h.clock().sleeps(), {1, 1, 1, 1, 1, 0.5});
    EXPECT_EQ(h.desktop().foreground_window(), other);
}

TEST(StopCheck, BackgroundModeNeverWaitsNorReordersWindows) {
    EngineHarness h;
    h.set_running();
    h.set_bg_mode(true);
    const auto other = h.desktop().add_window("Browser", "Firefox", {0, 0, 800, 600});
    h.desktop().set_foreground(other);
    h.clear_records();

    EXPECT_FALSE(h.ctrl().check_conditions_to_stop_running());
    EXPECT_NO_THROW(h.ctrl().check_breakloop(0.0));
    expect_pauses(h.clock().sleeps(), {0.0});
    EXPECT_EQ(count_kind(h.events(), InputEvent::Kind::BringToFront), 0);
    EXPECT_EQ(h.desktop().foreground_window(), other);
}
