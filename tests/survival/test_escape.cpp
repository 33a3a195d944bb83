// Escapes by scroll, the low-HP escape and the alert-target escape.

#include <gtest/gtest.h>

#include "game_variables/variables.h"
#include "survival_fixture.h"
#include "template_class/loop_exceptions.h"

namespace survival_test {
namespace {

using Escape = SurvivalTest;

// ---- escape by scroll --------------------------------------------------

TEST_F(Escape, ReturnScrollEscapeEndsAtTheFirstFrameWithoutCombat) {
    push_fresh({{"combat"}});
    push_fresh({{"combat"}});
    push_fresh({});
    EXPECT_TRUE(g().success_escape_to_base());
    EXPECT_EQ(det->predict_count(), 3);
    EXPECT_TRUE(g().success_escape_flag);
    EXPECT_TRUE(threads_end_by_themselves());
    EXPECT_GE(key_count(kVkBase), 1);
    EXPECT_EQ(key_count(kVkTp), 0);
}

TEST_F(Escape, TeleportEscapeFailsAfter15ChecksAndSaysSo) {
    for (int i = 0; i < 15; ++i) push_fresh({{"under_attack"}});
    EXPECT_FALSE(g().success_tp());
    EXPECT_EQ(det->predict_count(), 15);
    EXPECT_TRUE(threads_end_by_themselves());
    EXPECT_GE(key_count(kVkTp), 1);
    EXPECT_EQ(key_count(kVkBase), 0);
    EXPECT_EQ(signal_texts("set_label_log_Signal"),
              (std::vector<std::string>{"Escape failed: still under attack after using the teleport scroll"}));

    for (int i = 0; i < 15; ++i) push_fresh({{"combat"}});
    EXPECT_FALSE(g().success_escape_to_base());
    EXPECT_EQ(signal_texts("set_label_log_Signal").back(),
              "Escape failed: still in combat after using the return scroll");
}

TEST_F(Escape, AStopDuringTheChecksEndsTheEscapeAndItsThread) {
    for (int i = 0; i < 15; ++i) push_fresh({{"combat"}});
    const double t0 = h.clock().now();
    on_main_sleep([&](double) {
        if (h.clock().now() > t0 + 2.0) h.vars().start_flag = false;
    });
    EXPECT_THROW(g().success_escape_to_base(), BreakLoopException);
    // Its own stop token ends the thread; nobody else has to.
    EXPECT_TRUE(threads_end_by_themselves());
    const int presses = key_count(kVkBase);
    h.vars().start_flag = true;
    EXPECT_EQ(key_count(kVkBase), presses);
}

TEST_F(Escape, AFailureInsideTheEscapeStillStopsItsThread) {
    // The grab fails: the run is being stopped, but the start flag is still
    // up when the exception leaves the escape. Only its own token can stop
    // the thread now.
    h.desktop().fail_next_grabs(100, "grab failed");
    EXPECT_THROW(g().success_tp(), BreakLoopException);
    EXPECT_TRUE(h.vars().start_flag);
    EXPECT_TRUE(threads_end_by_themselves());
    EXPECT_TRUE(g().success_escape_flag);
}

TEST_F(Escape, TheStopStepJoinsARunningThread) {
    for (int i = 0; i < 15; ++i) push_fresh({{"combat"}});
    bool checked = false;
    on_main_sleep([&](double) {
        if (!checked && det->predict_count() == 2) {
            checked = true;
            EXPECT_EQ(g().escape_threads_alive(), 1u);
            g().end_game_task();
            EXPECT_EQ(g().escape_threads_alive(), 0u);
        }
    });
    EXPECT_FALSE(g().success_escape_to_base());
    EXPECT_TRUE(checked);
}

TEST_F(Escape, ANewEscapeDoesNotKeepAnEarlierThreadPressing) {
    push_fresh({});
    EXPECT_TRUE(g().success_tp());
    // The second escape is under way before the first thread has looked at
    // its stop request again; that thread must still end on its own.
    for (int i = 0; i < 15; ++i) push_fresh({{"combat"}});
    bool waited = false, earlier_ended = false;
    on_main_sleep([&](double) {
        if (det->predict_count() != 3 || waited) return;
        waited = true;
        earlier_ended = threads_alive_within(1);
    });
    g().success_escape_to_base();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(earlier_ended);
}

// ---- low-HP escape -----------------------------------------------------

class LowHp : public SurvivalTest {
protected:
    // HP of the pass's own frame.
    int pass_hp = 80;
    // Calls the routine on a pass frame showing `pass_hp`; "none",
    // "continue" or "break".
    std::string run(const DataDict& d) {
        g().img_copy = hp_frame(pass_hp);
        h.signals().clear();
        try {
            g().low_HP_escape(d);
        } catch (const ContinueLoopException&) {
            return "continue";
        } catch (const BreakLoopException&) {
            return "break";
        }
        return "none";
    }
    bool hp_was_read() const { return !signal_texts("set_label_HP_Signal").empty(); }
    double recent(double age) { return h.clock().now() - age; }
};

TEST_F(LowHp, ScreenGatesComeBeforeTheReading) {
    struct Case {
        std::vector<Obj> objs;
        bool read;
    };
    pass_hp = 99;
    const Case cases[] = {
        {{{"gaming_tag"}}, true},
        {{{"gaming_tag"}, {"close_left", 39, 99}}, false},
        {{{"gaming_tag"}, {"close_left", 40, 50}}, true},
        {{{"gaming_tag"}, {"close_left", 20, 100}}, true},
        {{{"gaming_tag"}, {"close_left", 900, 200}, {"close_left", 30, 30}}, false},
        {{{"gaming_tag"}, {"confirm"}}, false},
        {{{"gaming_tag"}, {"cancel"}}, false},
        {{{"map"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(scene(c.objs)), "none");
        EXPECT_EQ(hp_was_read(), c.read);
    }
    g().state = "go_base";
    run(game_view());
    EXPECT_FALSE(hp_was_read());
}

TEST_F(LowHp, ThresholdAndCooldownDecide) {
    pass_hp = 81;
    EXPECT_EQ(run(game_view()), "none");  // above 80
    pass_hp = 80;
    g().escape_cd_time = h.clock().now() - 14.9;
    EXPECT_EQ(run(game_view()), "none");  // cool-down
    EXPECT_TRUE(keys().empty());
    g().escape_cd_time = h.clock().now() - 15.0;
    const double t = h.clock().now();
    EXPECT_EQ(run(game_view()), "continue");  // equal to the threshold escapes
    EXPECT_EQ(g().escape_cd_time, t);
}

TEST_F(LowHp, UnderAttackModeNeedsTheIndicatorAndTargetsTheAttacker) {
    h.set_cfg("is_detect_atk_escape", true);
    h.set_cfg("escape_method", 2);
    const double cd = g().escape_cd_time;
    EXPECT_EQ(run(game_view()), "none");
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(g().escape_cd_time, cd);

    EXPECT_EQ(run(game_view({{"under_attack"}})), "continue");
    EXPECT_EQ(keys().at(0), 'E');  // the attacker key comes first
}

TEST_F(LowHp, ReturnScrollEscapeRecoversAndGoesThroughBase) {
    screen_hp = 95;
    const double t0 = h.clock().now();
    EXPECT_EQ(run(game_view()), "continue");
    EXPECT_EQ(g().state, "go_base");
    EXPECT_EQ(signal_texts("set_label_log_Signal"),
              (std::vector<std::string>{"Wait 15.0 seconds for recovery.", "Wait 30 seconds for recovery."}));
    EXPECT_EQ(log_texts().back(), "tester  HP below 80%, escaped");
    EXPECT_EQ(entry_image_size("HP below 80%, escaped"), cv::Size(1280, 1440));
    ASSERT_EQ(g().escape_num_list.size(), 1u);
    EXPECT_GE(g().escape_num_list[0], t0 + 45.0);
    EXPECT_TRUE(threads_end_by_themselves());  // the pressing thread has made its presses
    EXPECT_GE(key_count(kVkBase), 1);
    EXPECT_EQ(g().bf_farm_search_zuve_timeout, 0.0);  // no return delay

    h.set_cfg("now_language", "zh-TW");
    g().state = "normal";
    g().escape_cd_time = 0;
    EXPECT_EQ(run(game_view()), "continue");
    EXPECT_EQ(signal_texts("set_label_log_Signal").front(), "等 15.0 秒回血");
    EXPECT_EQ(log_texts().back(), "tester  HP 低於 80%, 逃脫");
}

TEST_F(LowHp, HpStillLowAfter90sStopsTheRun) {
    screen_hp = 76;
    EXPECT_EQ(run(game_view()), "break");
    EXPECT_EQ(signal_texts("set_label_log_Signal").back(), "Wait 90 seconds for recovery again.");
    const auto stops = h.signals().of("stop_signal");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].args, (std::vector<std::string>{"Stop running, HP cannot be restored to 80 %.",
                                                       "Stop running, HP cannot be restored to 80 %."}));
    EXPECT_EQ(log_texts().back(), "tester HP cannot be restored to 80 %, stop running");
    EXPECT_EQ(entry_image_size("stop running"), cv::Size(1280, 720));
}

TEST_F(LowHp, HourlyLimitCountsRecentEscapesOnly) {
    screen_hp = 95;
    // Four recent stamps: the fifth escape stops the run after its waits.
    g().escape_num_list = {recent(4000), recent(3000), recent(2000), recent(1000), recent(10)};
    EXPECT_EQ(run(game_view()), "break");
    EXPECT_EQ(g().escape_num_list.size(), 5u);  // the old stamp went first
    EXPECT_EQ(h.signals().of("stop_signal").at(0).args.at(0), "Stop running, attacked by enemies 5 times within 1 hour");
    EXPECT_EQ(log_texts().back(), "tester Stop running, attacked by enemies 5 times within 1 hour");

    // Three recent ones: no stop.
    g().state = "normal";
    g().escape_cd_time = 0;
    g().escape_num_list = {recent(5000), recent(3000), recent(2000), recent(1000)};
    EXPECT_EQ(run(game_view()), "continue");
    EXPECT_EQ(g().escape_num_list.size(), 4u);

    // A limit of 1 stops at the first escape.
    g().state = "normal";
    g().escape_cd_time = 0;
    g().escape_num_list.clear();
    g().escape_num_max = 1;
    EXPECT_EQ(run(game_view()), "break");
}

TEST_F(LowHp, ReturnDelayWaitsBeforeTheTripAndRenewsTheWatchdog) {
    screen_hp = 95;
    h.set_cfg("slider_escape_return_delay", 2);
    const double t0 = h.clock().now();
    EXPECT_EQ(run(game_view()), "continue");
    EXPECT_EQ(signal_texts("set_label_log_Signal").back(), "Wait 2 minutes before returning to AFK.");
    EXPECT_GE(g().bf_farm_search_zuve_timeout, t0 + 15 + 30 + 120);
    EXPECT_EQ(g().state, "go_base");
}

TEST_F(LowHp, TeleportEscapeStaysInNormalAndIsNotCounted) {
    h.set_cfg("escape_method", 2);
    g().bf_farm_state = "walking";
    EXPECT_EQ(run(game_view()), "continue");
    EXPECT_EQ(g().state, "normal");
    EXPECT_EQ(g().bf_farm_state, "walking");
    EXPECT_TRUE(threads_end_by_themselves());
    EXPECT_GE(key_count(kVkTp), 1);
    EXPECT_TRUE(signal_texts("set_label_log_Signal").empty());  // no recovery waits
    EXPECT_EQ(entry_image_size("HP below 80%, escaped"), cv::Size(1280, 1440));
    EXPECT_TRUE(g().escape_num_list.empty());

    // However many came before, a teleport escape leaves the list alone and
    // the run goes on; the cool-down spaces them.
    const std::vector<double> four = {recent(400), recent(300), recent(200), recent(100)};
    g().escape_num_list = four;
    EXPECT_EQ(run(game_view()), "none");  // within 15 s of the last one: nothing
    h.clock().advance(15.0);
    EXPECT_EQ(run(game_view()), "continue");
    EXPECT_EQ(g().escape_num_list, four);
    EXPECT_TRUE(h.signals().of("stop_signal").empty());
}

TEST_F(LowHp, AFailedEscapeIsReportedAsFailed) {
    struct Case {
        int method;
        const char* danger;
        const char* label;
    };
    const Case cases[] = {
        {1, "combat", "Escape failed: still in combat after using the return scroll"},
        {2, "under_attack", "Escape failed: still under attack after using the teleport scroll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        h.set_cfg("escape_method", c.method);
        g().state = "normal";
        g().escape_cd_time = 0;
        h.clock().advance(20.0);
        screen_hp = 95;
        for (int i = 0; i < 15; ++i) push_fresh({{c.danger}});
        EXPECT_EQ(run(game_view()), "continue");
        // What the user sees last, and what the log viewer and Telegram get.
        const auto labels = signal_texts("set_label_log_Signal");
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.back(), c.label);
        for (const auto& l : labels) EXPECT_EQ(l.find("Wait"), std::string::npos) << l;
        EXPECT_EQ(log_texts().back(), "tester  HP below 80%, escape failed");
    }
}

TEST_F(LowHp, ADeathSeenByTheDeathChecksTakesOver) {
    h.set_cfg("is_return_to_afk", false);
    push_fresh({});                  // the scroll check: escaped
    push_fresh({{"dead", 640, 500}});  // death checks: two frames with `dead`
    push_fresh({{"dead", 640, 500}});
    EXPECT_EQ(run(game_view()), "break");
    EXPECT_EQ(h.signals().of("stop_signal").at(0).args.at(0), "Stop running, Detected dead, not return back AFK");
    for (const auto& t : log_texts()) EXPECT_EQ(t.find("escaped"), std::string::npos);
    EXPECT_TRUE(g().escape_num_list.empty());
}

// ---- alert-target escape -----------------------------------------------

class Alert : public SurvivalTest {
protected:
    Alert() {
        h.set_cfg("escape_method", 2);
        g().img_copy = hp_frame(99);
    }
    std::string run(const DataDict& d) {
        h.signals().clear();
        try {
            g().detect_warning_escape(d);
        } catch (const ContinueLoopException&) {
            return "continue";
        } catch (const BreakLoopException&) {
            return "break";
        }
        return "none";
    }
    DataDict hit() const { return game_view({{"warning", 100, 100}}); }
    DataDict miss() const { return game_view(); }
};

TEST_F(Alert, OnlyCentresStrictlyInsideTheBoxesAreHits) {
    struct Case {
        int x, y;
        bool hit;
    };
    const Case cases[] = {{15, 76, true},    {219, 189, true},  {14, 100, false},  {220, 100, false},
                          {100, 75, false},  {100, 190, false}, {991, 66, true},   {1223, 217, true},
                          {990, 100, false}, {1224, 100, false}, {1100, 65, false}, {1100, 218, false},
                          {100, 200, false}, {1000, 200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        g().detect_warning_escape_list.clear();
        EXPECT_EQ(run(game_view({{"warning", 640, 400}, {"warning", c.x, c.y}})), "none");
        EXPECT_EQ(g().detect_warning_escape_list.size(), c.hit ? 1u : 0u);
    }
}

TEST_F(Alert, TwoFrameVote) {
    EXPECT_EQ(run(hit()), "none");
    EXPECT_EQ(run(hit()), "continue");  // hit, hit
    EXPECT_TRUE(g().detect_warning_escape_list.empty());

    h.clock().advance(60);
    EXPECT_EQ(run(hit()), "none");
    EXPECT_EQ(run(miss()), "none");
    EXPECT_EQ(run(hit()), "none");  // hit, miss, hit
    EXPECT_EQ(g().detect_warning_escape_list.size(), 1u);

    g().detect_warning_escape_list.clear();
    EXPECT_EQ(run(hit()), "none");
    EXPECT_EQ(run(game_view({{"warning", 100, 100}, {"confirm"}})), "none");  // rejected frame
    EXPECT_EQ(run(hit()), "continue");                                       // hit, -, hit
}

TEST_F(Alert, GatesLeaveTheVoteAlone) {
    g().detect_warning_escape_list = {1};
    g().bf_farm_state = "walking";
    EXPECT_EQ(run(hit()), "none");
    g().bf_farm_state = "arrival";
    for (const char* s : {"go_base", "go_shelter", "from_base_to_bf"}) {
        g().state = s;
        EXPECT_EQ(run(hit()), "none");
    }
    g().state = "normal";
    EXPECT_EQ(run(scene({{"warning", 100, 100}})), "none");  // no gaming_tag
    EXPECT_EQ(g().detect_warning_escape_list, (std::vector<int>{1}));
}

TEST_F(Alert, TeleportEscapesHaveACooldown) {
    EXPECT_EQ(run(hit()), "none");
    EXPECT_EQ(run(hit()), "continue");
    EXPECT_EQ(g().state, "normal");
    EXPECT_EQ(log_texts().back(), "tester Detected alert target, escaped");
    // The target is still there right after the teleport: no new escape
    // within the cool-down, one as soon as it has passed.
    const double escaped_at = g().warning_escape_cd_time;
    h.clock().set_now(escaped_at + 5);
    EXPECT_EQ(run(hit()), "none");
    EXPECT_EQ(run(hit()), "none");
    h.clock().set_now(escaped_at + 15);
    EXPECT_EQ(run(hit()), "continue");
}

TEST_F(Alert, ReturnScrollEscapeUsesItsOwnTexts) {
    h.set_cfg("escape_method", 1);
    screen_hp = 95;
    run(hit());
    EXPECT_EQ(run(hit()), "continue");
    EXPECT_EQ(g().state, "go_base");
    EXPECT_EQ(signal_texts("set_label_log_Signal"),
              (std::vector<std::string>{"Detected alert target, returned to base, wait 15.0 seconds for recovery.",
                                        "Detected alert target, returned to base, wait 30 seconds for recovery."}));
    EXPECT_EQ(entry_image_size("Detected alert target, escaped"), cv::Size(1280, 1440));

    // A failed one says so in its entry and its last label.
    g().state = "normal";
    h.clock().advance(60);
    for (int i = 0; i < 15; ++i) push_fresh({{"combat"}});
    run(hit());
    EXPECT_EQ(run(hit()), "continue");
    EXPECT_EQ(log_texts().back(), "tester Detected alert target, escape failed");
    EXPECT_EQ(signal_texts("set_label_log_Signal").back(), "Escape failed: still in combat after using the return scroll");

    // The limit texts of this escape.
    g().state = "normal";
    g().escape_num_list = {h.clock().now() - 100, h.clock().now() - 50, h.clock().now() - 10, h.clock().now() - 5};
    h.clock().advance(60);
    run(hit());
    EXPECT_EQ(run(hit()), "break");
    EXPECT_EQ(h.signals().of("stop_signal").at(0).args.at(0), "Stop running, escape 5 times within 1 hour");
    EXPECT_EQ(log_texts().back(), "tester Escape 5 times within 1 hour, stop running");
}

TEST_F(Alert, HpStopAppliesOnlyWithTheHpCheckOn) {
    h.set_cfg("escape_method", 1);
    h.set_cfg("is_detect_HP", false);
    screen_hp = 76;
    run(hit());
    EXPECT_EQ(run(hit()), "continue");  // HP still low, but the run goes on
    EXPECT_EQ(signal_texts("set_label_log_Signal").back(), "Wait 90 seconds for recovery again.");
    EXPECT_EQ(g().state, "go_base");
}

}  // namespace
}  // namespace survival_test
