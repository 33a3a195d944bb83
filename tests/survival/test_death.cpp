// Death vote, resurrection, the stop reasons and the recovery.
#include <gtest/gtest.h>

#include "game_variables/variables.h"
#include "survival_fixture.h"
#include "template_class/loop_exceptions.h"

namespace survival_test {
namespace {

class Death : public SurvivalTest {
protected:
    DataDict dead_frame() const { return scene({{"dead", 640, 500}}); }
    // Two consecutive calls that see `dead`; the second one acts.
    void confirm_death() {
        g().detect_dead(dead_frame());
        EXPECT_EQ(g().dead_success_cou, 1);
        clear();
        t0 = h.clock().now();
        g().detect_dead(dead_frame());
    }
    void clear() {
        h.clear_records();
        h.signals().clear();
    }
    double t0 = 0.0;
};

TEST_F(Death, TheVoteCountsConsecutiveCallsInStateNormalOnly) {
    g().detect_dead(dead_frame());
    EXPECT_EQ(g().dead_success_cou, 1);
    g().detect_dead(scene({}));
    EXPECT_EQ(g().dead_success_cou, 0);

    g().detect_dead(dead_frame());
    g().state = "go_base";
    g().detect_dead(dead_frame());  // not counted, not reset
    EXPECT_EQ(g().dead_success_cou, 1);
    EXPECT_TRUE(clicks().empty());
}

TEST_F(Death, EachStopReasonEndsTheRunAfterTheClick) {
    struct Case {
        const char* name;
        bool return_to_afk;
        int escape_method;
        int limit;
        std::string status, popup, entry;
    };
    const Case cases[] = {
        {"A", false, 1, 5, "Stop running, Detected dead, not return back AFK",
         "Stop running, Detected dead, not return back AFK", "tester Stop running, Detected dead, not return back AFK"},
        {"B", true, 2, 5, "Stop running. Detected dead, quellspire farming does not return automatically",
         "Stop running, Detected dead, quellspire farming does not return automatically",
         "tester Stop running. Detected dead, quellspire farming does not return automatically"},
        {"C", true, 1, 1, "Stop running. Already died 1 times", "Stop running, Already died 1 times",
         "tester Stop running. Already died 1 times"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.set_cfg("is_return_to_afk", c.return_to_afk);
        h.set_cfg("escape_method", c.escape_method);
        g().dead_num = 0;
        g().dead_num_max = c.limit;
        g().detect_dead(dead_frame());
        clear();
        t0 = h.clock().now();
        EXPECT_THROW(g().detect_dead(dead_frame()), BreakLoopException);
        // The click uses the confirming record's position, 8 s later.
        ASSERT_EQ(clicks(), (std::vector<Point>{{640, 500}}));
        EXPECT_GE(h.events().back().time, t0 + 8.0);
        EXPECT_EQ(g().dead_num, 1);
        const auto stops = h.signals().of("stop_signal");
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0].args, (std::vector<std::string>{c.status, c.popup}));
        const auto texts = log_texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.entry);
    }
    EXPECT_EQ(log_texts().front(), "tester 已死亡(Dead)");

    // Reason C in Chinese, with the limit written out.
    h.set_cfg("now_language", "zh-TW");
    g().dead_num = 4;
    g().dead_num_max = 5;
    g().detect_dead(dead_frame());
    clear();
    EXPECT_THROW(g().detect_dead(dead_frame()), BreakLoopException);
    EXPECT_EQ(h.signals().of("stop_signal").at(0).args.at(0), "停止掛機, 已死亡 5 次");
}

TEST_F(Death, BelowTheLimitItRecoversFor120sAndGoesThroughBase) {
    g().resurrect_click_hotkey = "F5";
    push_fresh({{"dead_icon", 300, 400}});  // the frame after the recovery wait
    EXPECT_THROW(confirm_death(), ContinueLoopException);

    const std::vector<Point> want = {{640, 500}, {300, 400}, {28, 120}, {175, 606}, {28, 181}, {175, 606}, {28, 69}};
    EXPECT_EQ(clicks(), want);
    EXPECT_EQ(keys(), (std::vector<int>{116}));  // F5 after the clicks
    double icon_click = 0;
    for (const auto& e : h.events())
        if (e.kind == platform::InputEvent::Kind::Click && e.to.x - g().x1 == 300) icon_click = e.time;
    EXPECT_GE(icon_click, t0 + 8.0 + 120.0);
    EXPECT_EQ(signal_texts("set_label_log_Signal"), (std::vector<std::string>{"Wait 120 seconds for recovery."}));
    EXPECT_EQ(log_texts().back(), "tester Pressed resurrect");
    EXPECT_EQ(g().state, "go_base");
    EXPECT_EQ(g().dead_num, 1);
    EXPECT_EQ(g().dead_success_cou, 0);
}

TEST_F(Death, WithoutIconOrHotkeyTheEntryAndTheStateChangeFollowAtOnce) {
    EXPECT_THROW(confirm_death(), ContinueLoopException);
    EXPECT_EQ(clicks(), (std::vector<Point>{{640, 500}}));
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(g().state, "go_base");
}

TEST_F(Death, AStopDuringTheFirstWaitEndsBeforeTheClick) {
    g().detect_dead(dead_frame());
    on_main_sleep([this](double) {
        if (h.clock().now() > t0 + 4.0) h.vars().start_flag = false;
    });
    t0 = h.clock().now();
    EXPECT_THROW(g().detect_dead(dead_frame()), BreakLoopException);
    EXPECT_TRUE(clicks().empty());
    EXPECT_EQ(g().dead_num, 0);
}

}  // namespace
}  // namespace survival_test
