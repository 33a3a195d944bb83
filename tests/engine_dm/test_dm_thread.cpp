#include <algorithm>
// The plugin keep-alive thread, run on the test thread against a virtual clock.
#include <gtest/gtest.h>

#include "dm_fixture.h"
#include "game_ctrl/dm_client.h"
#include "game_variables/variables.h"

using namespace dmthreads_test;

TEST(DmKeepAlive, ForegroundRunSendsNothingAndOnlyPolls) {
    DmFixture fx;
    fx.give_live_server_process();
    fx.vars().start_flag = true;  // a run, but the start step never bound a server
    fx.dm().connect(false);
    const double t0 = fx.clock().now();
    fx.drive(100, [&](double now) {
        if (now >= t0 + 10) fx.vars().on_closing_flag = true;
    });
    fx.ctrl().dm_thread();

    EXPECT_FALSE(fx.ran_away());
    EXPECT_TRUE(fx.commands().empty());
    EXPECT_FALSE(fx.vars().dm_init.load());
    for (double s : fx.clock().sleeps()) EXPECT_DOUBLE_EQ(s, 0.3);
}

TEST(DmKeepAlive, BoundRunIsMarkedReadyPingedEveryTwoSecondsAndReleasedOnStop) {
    DmFixture fx;
    fx.give_live_server_process();
    fx.vars().start_flag = true;
    fx.dm().connect(false);
    const double t0 = fx.clock().now();
    double t_bound = -1, t_stop = -1, t_released = -1;
    fx.drive(100, [&](double now) {
        Variables& v = fx.vars();
        if (t_bound < 0 && now >= t0 + 3) {
            v.start_flag_dm_init_done = true;
            t_bound = now;
        }
        if (t_stop < 0 && now >= t0 + 12) {
            v.start_flag = false;
            t_stop = now;
        }
        if (t_stop >= 0 && t_released < 0 && !v.dm_init.load()) t_released = now;
        if (now >= t0 + 16) v.on_closing_flag = true;
    });
    fx.ctrl().dm_thread();

    EXPECT_FALSE(fx.ran_away());
    const auto pings = fx.ping_times();
    ASSERT_GE(pings.size(), 4u);
    EXPECT_NEAR(pings[0] - t_bound, 1.0, 1e-6);  // ready 1 s after the bind mark, first ping at once
    for (std::size_t i = 1; i < pings.size(); ++i) EXPECT_NEAR(pings[i] - pings[i - 1], 2.0, 1e-6);
    EXPECT_LT(pings.back(), t_stop);
    // The end of the run is noticed within one 0.5 s step (plus the idle poll
    // after which the recorder looks again).
    ASSERT_GE(t_released, 0);
    EXPECT_LE(t_released - t_stop, 0.5 + 0.3 + 1e-6);
    EXPECT_FALSE(fx.vars().dm_init.load());
    EXPECT_TRUE(fx.dm().connected());  // releasing leaves the pipe to the stop step
    EXPECT_FALSE(fx.vars().is_exception.load());
}

TEST(DmKeepAlive, RefusedPingIsIgnoredAndClosingLeavesTheMarkUp) {
    DmFixture fx;
    fx.give_live_server_process();
    fx.vars().start_flag = true;
    fx.vars().start_flag_dm_init_done = true;
    fx.dm().connect(false);
    const double t0 = fx.clock().now();
    bool killed = false;
    fx.drive(100, [&](double now) {
        if (!killed && !fx.ping_times().empty()) {
            fx.kill_server_processes();  // the next pings answer "server process is not running"
            killed = true;
        }
        if (now >= t0 + 10) {
            fx.vars().start_flag = false;  // closing the window lowers the run request too
            fx.vars().on_closing_flag = true;
        }
    });
    fx.ctrl().dm_thread();

    EXPECT_FALSE(fx.ran_away());
    EXPECT_EQ(fx.ping_times().size(), 1u);
    EXPECT_FALSE(fx.vars().is_exception.load());
    EXPECT_TRUE(fx.vars().dm_init.load());
}

TEST(DmKeepAlive, BrokenLinkDuringPingStopsTheRunAndKeepsTheProgram) {
    DmFixture fx;
    fx.give_live_server_process();
    dmtest::FakeAction drop;
    drop.close_after = true;  // no reply, connection dropped
    fx.reply("ping", drop);
    fx.vars().start_flag = true;
    fx.vars().start_flag_dm_init_done = true;
    fx.dm().connect(false);
    fx.drive(100);
    fx.ctrl().dm_thread();

    EXPECT_TRUE(fx.ran_away());  // the thread lives on until the program closes
    EXPECT_FALSE(fx.vars().is_exception.load());
    EXPECT_FALSE(fx.dm().connected());
    EXPECT_EQ(fx.commands(), std::vector<std::string>{"ping"});
    // The run is stopped with a reason in the user's language; the raw pipe
    // error is not shown.
    const auto events = fx.panel().events();
    const auto stop = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.name == "stop_run"; });
    ASSERT_NE(stop, events.end());
    EXPECT_EQ(stop->args, (std::vector<std::string>{"與背景伺服器的連線中斷, 停止掛機", "與背景伺服器的連線中斷, 停止掛機"}));
    EXPECT_EQ(fx.panel().count("stop_run"), 1);
}
