// The game loop with a scripted detector on the virtual clock: start, passes,
// stop, the global fixes, the debug frames, the watchdog, the exception
// handling, the state change and the stop step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_harness.h"
#include "game_ctrl/digit_reader.h"
#include "game_ctrl/dm_client.h"
#include "game_ctrl/run_report/report_time.h"
#include "game_variables/variables.h"

namespace fs = std::filesystem;
using engine_test::EngineHarness;
using platform::InputEvent;

namespace {

// A running-capable controller: English texts, no Telegram, frames always
// available, the run start scripted (accepts and sets the run fields).
struct Loop {
    EngineHarness h;
    Game_Ctrl& g = h.ctrl();
    int passes = 0;

    Loop() {
        h.set_cfg("now_language", "en-US");
        h.set_cfg("is_telegram_id", false);
        h.set_cfg("is_bf_farm", false);
        h.set_cfg("is_bf_farm_start_directly", true);
        for (const char* key : {"is_detect_dead", "is_detect_warning_escape", "is_detect_HP", "is_quellspire_farm",
                                "is_EPIC_farm", "is_dismantle", "is_auto_buy_water", "is_group_monster",
                                "is_HP_low_click_num_2", "is_fixed_interval_click_num",
                                "is_fixed_interval_click_num_2"})
            h.set_cfg(key, false);
        h.set_running(false);
        h.main_app().update([](MainAppSnapshot& s) { s.ai_infer_speed_text = "中 (Medium)"; });
        const cv::Mat blank = h.blank_frame();
        h.desktop().set_frame_source([blank](const platform::Rect&) { return blank.clone(); });
        std::error_code ec;
        fs::create_symlink(fs::path(DM_SOURCE_DIR) / "data" / "digit.pt", h.work_dir() / "data" / "digit.pt", ec);
        g.routine_hooks["start_game_task"] = [this](DataDict*) {
            g.start_game_time = h.clock().now();
            g.state = "normal";
            g.img.release();
            g.img_copy.release();
            g.wait_time = 0.4;
            g.telegram_msg_name = "Mira";
            g.debug_img_time = g.start_game_time;
            g.bf_farm_search_zuve_timeout = g.start_game_time;
            h.vars().trigger_stop_from_button = true;
            return true;
        };
        // Every running pass reaches this row (gated by its setting).
        h.set_cfg("is_HP_low_click_num", true);
        g.routine_hooks["HP_low_click_num_func"] = [this](DataDict*) {
            ++passes;
            return true;
        };
    }

    // The loop ends at the first idle pause after `after_stop` is true.
    void run(std::function<bool()> end_when) {
        h.clock().set_on_sleep([this, end_when](double s) {
            if (s == 0.3 && end_when()) h.vars().on_closing_flag = true;
        });
        g.run_model();
    }

    std::vector<std::string> texts(const std::string& signal) {
        std::vector<std::string> out;
        for (const auto& e : h.signals().of(signal)) out.push_back(e.args.empty() ? "" : e.args[0]);
        return out;
    }
    std::vector<int> keys_down() {
        std::vector<int> out;
        for (const auto& e : h.events())
            if (e.kind == InputEvent::Kind::KeyDown) out.push_back(e.vk_code);
        return out;
    }
    int key(const std::string& cfg_key) { return g.vk_code(g.cfg_key_name(cfg_key)); }
};

}  // namespace

TEST(RunModel, ACudaBuildWithoutCudaSaysItRunsOnTheCpu) {
    struct Row {
        bool cpu_only;
        const char* device;
        bool noted;
    };
    for (const Row r : {Row{true, "cpu", false}, Row{false, "cuda:0", false}, Row{false, "cpu", true}}) {
        const auto note = Game_Ctrl::model_device_note(r.cpu_only, r.device);
        EXPECT_EQ(note.has_value(), r.noted) << r.cpu_only << " " << r.device;
        if (note) {
            EXPECT_NE(note->find("No CUDA device found"), std::string::npos);
        }
    }
}

TEST(RunModel, StartPassesAndStopByButton) {
    Loop L;
    L.h.vars().start_flag = true;
    L.g.routine_hooks["HP_low_click_num_func"] = [&](DataDict*) {
        if (++L.passes == 3) L.h.vars().start_flag = false;  // the Stop button
        return true;
    };
    L.run([&] { return L.h.vars().do_stop_task_run_model.load() && L.passes > 0; });

    EXPECT_TRUE(L.h.vars().load_ai_done.load());
    EXPECT_EQ(L.passes, 3);
    EXPECT_EQ(L.h.detector().predict_count(), 3);
    EXPECT_EQ(L.texts("set_label_status_Signal"), (std::vector<std::string>{"Status : Running", "Status : Stop"}));
    EXPECT_EQ(L.texts("set_label_log_Signal"),
              (std::vector<std::string>{"Start running directly, AI detect latency: 中 (Medium)", "Stop running"}));
    EXPECT_EQ(L.h.signals().of("widget_enable_to_start").size(), 1u);
    EXPECT_EQ(L.h.signals().of("widget_enable_to_stop").size(), 1u);

    // Pauses: 3 s before loading, 0.5 s after the start, no wait before the
    // first pass, wait_time before the others, the immediate check after
    // each detection, then (Stop seen at the top of the next iteration) the
    // stop step's 0.5 s and the idle poll.
    const auto s = L.h.clock().sleeps();
    const std::vector<double> want{3.0, 0.5, 0.0, 0.4, 0.0, 0.4, 0.0, 0.5, 0.3};
    std::string got;
    for (double v : s) got += std::to_string(v) + " ";
    ASSERT_EQ(s.size(), want.size()) << got;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(s[i], want[i], 1e-9) << i;

    const auto entries = L.h.log_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "Mira Start running");
    EXPECT_EQ(entries[1].text, "Mira Stop Running (Pressed Stop button)");
    EXPECT_FALSE(L.h.vars().init_start_run_model.load());
    EXPECT_FALSE(L.h.vars().is_exception.load());
}

TEST(RunModel, RefusedStartClosesThePopUpAfterOneSecond) {
    Loop L;
    L.g.routine_hooks["start_game_task"] = [&](DataDict*) {
        L.g.start_game_time = L.h.clock().now() - 0.2;
        return false;
    };
    L.h.vars().start_flag = true;
    bool refused_seen = false;
    L.run([&] {
        refused_seen = true;
        return true;
    });
    ASSERT_TRUE(refused_seen);
    const auto s = L.h.clock().sleeps();
    ASSERT_GE(s.size(), 3u);
    EXPECT_NEAR(s[1], 0.8, 1e-6);
    EXPECT_NEAR(s[2], 1.0, 1e-9);
    EXPECT_TRUE(L.h.vars().loading_close_flag.load());
    EXPECT_FALSE(L.h.vars().start_flag.load());
    EXPECT_EQ(L.texts("set_label_status_Signal"), (std::vector<std::string>{"Status : Stop"}));
    EXPECT_TRUE(L.h.log_entries().empty());  // no stop step
    EXPECT_EQ(L.passes, 0);
}

TEST(RunModel, ExceptionsAreToldApartByTypeNotText) {
    // A routine's BreakLoopException ends only its pass; an ordinary error
    // whose text names the control-flow exceptions is still unexpected.
    Loop L;
    L.h.vars().start_flag = true;
    L.g.routine_hooks["HP_low_click_num_func"] = [&](DataDict*) -> bool {
        ++L.passes;
        if (L.passes == 1) throw BreakLoopException();
        if (L.passes == 2) throw ContinueLoopException();
        throw std::runtime_error("BreakLoopException ContinueLoopException");
    };
    L.run([] { return true; });  // not reached: the loop returns on is_exception
    EXPECT_EQ(L.passes, 3);
    EXPECT_TRUE(L.h.vars().is_exception.load());
    EXPECT_TRUE(L.h.vars().init_start_run_model.load());
}

TEST(RunModel, BrokenLinkUnderABackgroundKeyOrClickStopsTheRunNotTheProgram) {
    struct Case {
        const char* name;
        std::function<void(Game_Ctrl&)> act;
    };
    const std::vector<Case> cases = {
        {"key press", [](Game_Ctrl& g) { g.press_esc(); }},
        {"click", [](Game_Ctrl& g) { g.mouse_click_left({100, 100}, 0.0, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loop L;
        L.h.set_bg_mode(true);
        L.h.set_cfg("bg_grab_mode", 0);
        auto& server = L.h.start_plugin_server();
        L.h.push_frame(L.h.blank_frame());
        L.h.vars().start_flag = true;
        L.g.routine_hooks["HP_low_click_num_func"] = [&](DataDict*) {
            ++L.passes;
            server.push_hangup();  // the server dies under the next request
            c.act(L.g);
            return true;
        };
        // The main window lowers the run request when it gets the stop.
        L.h.clock().set_on_sleep([&](double s) {
            if (!L.h.signals().of("stop_signal").empty()) L.h.vars().start_flag = false;
            if (s == 0.3 && L.h.vars().do_stop_task_run_model.load()) L.h.vars().on_closing_flag = true;
        });
        L.g.run_model();

        EXPECT_EQ(L.passes, 1);
        EXPECT_FALSE(L.h.vars().is_exception.load());
        const auto stops = L.h.signals().of("stop_signal");
        ASSERT_GE(stops.size(), 1u);
        EXPECT_EQ(stops[0].args, (std::vector<std::string>{"The link to the plugin server was lost, stop running",
                                                           "The link to the plugin server was lost, stop running"}));
        EXPECT_FALSE(L.g.dm->connected());
    }
}

TEST(RunModel, SpeedTestOnlyWhileIdle) {
    Loop L;
    int tests = 0;
    L.g.routine_hooks["ai_speed_test"] = [&](DataDict*) -> bool {
        ++tests;
        throw std::runtime_error("model failed");
    };
    L.h.vars().ai_speed_test_start = true;
    L.run([] { return true; });
    EXPECT_EQ(tests, 1);
    EXPECT_FALSE(L.h.vars().ai_speed_test_start.load());
    EXPECT_FALSE(L.h.vars().is_exception.load());
}

// ---------------------------------------------------------------------------
// One pass at a time
// ---------------------------------------------------------------------------

namespace {

struct Pass : Loop {
    Pass() {
        h.set_running();
        g.routine_hooks["start_game_task"](nullptr);
        g.img = h.blank_frame();  // not the first pass
        h.clear_records();
    }
    enum class End { Normal, Continue, Break };
    End run_one(const std::vector<EngineHarness::SceneBox>& scene) {
        h.push_boxes(scene);
        try {
            g.run_pass();
            return End::Normal;
        } catch (const ContinueLoopException&) {
            return End::Continue;
        } catch (const BreakLoopException&) {
            return End::Break;
        }
    }
};

// A box of 2 x 2 pixels centred on (x, y).
EngineHarness::SceneBox at(const std::string& cls, int x, int y) { return {cls, x - 1, y - 1, x + 1, y + 1}; }

}  // namespace

TEST(RunPass, GlobalFixesTable) {
    struct Case {
        const char* name;
        std::vector<EngineHarness::SceneBox> scene;
        std::function<void(Pass&)> setup;
        Pass::End end;
        bool clicked;
        std::vector<std::string> keys;  // cfg key names of the keys pressed ("=" for the equals key)
    };
    const std::vector<Case> cases = {
        {"close_left at the box corner", {at("close_left", 730, 160)}, {}, Pass::End::Continue, true, {}},
        {"close_left at the far corner", {at("close_left", 1100, 350)}, {}, Pass::End::Continue, true, {}},
        {"close_left outside", {at("close_left", 729, 200), at("close_left", 900, 351)}, {}, Pass::End::Normal, false, {}},
        {"lock", {at("lock", 600, 300)}, {}, Pass::End::Continue, false, {"hotkey_sleep_mode"}},
        {"lock in power saving", {at("lock", 600, 300)}, [](Pass& p) { p.g.power_saving_mode = true; },
         Pass::End::Normal, false, {}},
        {"dismantle", {at("dismantle", 600, 300)}, {}, Pass::End::Continue, false, {"hotkey_bag"}},
        {"cancel_fly by attack", {at("cancel_fly", 600, 300)}, [](Pass& p) { p.h.set_cfg("cancel_fly_method", 0); },
         Pass::End::Normal, false, {"hotkey_attack"}},
        {"cancel_fly by jump", {at("cancel_fly", 600, 300)}, [](Pass& p) { p.h.set_cfg("cancel_fly_method", 1); },
         Pass::End::Normal, false, {"hotkey_jump"}},
        {"cancel_fly ignored", {at("cancel_fly", 600, 300), at("lock", 10, 10)},
         [](Pass& p) { p.h.set_cfg("cancel_fly_method", 2); }, Pass::End::Continue, false, {"hotkey_sleep_mode"}},
        {"bf_icon right half", {at("bf_icon", 641, 30)}, {}, Pass::End::Continue, false, {"="}},
        {"bf_icon at the middle", {at("bf_icon", 640, 30)}, {}, Pass::End::Normal, false, {}},
        {"bf_icon outside state normal", {at("bf_icon", 900, 30)}, [](Pass& p) {
             p.g.state = "go_base";
             p.g.routine_hooks["in_base_buy_water"] = [](DataDict*) { return true; };
         },
         Pass::End::Normal, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pass p;
        if (c.setup) c.setup(p);
        EXPECT_EQ(p.run_one(c.scene), c.end);
        bool clicked = false;
        for (const auto& e : p.h.events())
            clicked |= e.kind == InputEvent::Kind::Click || e.kind == InputEvent::Kind::ButtonDown;
        EXPECT_EQ(clicked, c.clicked);
        std::vector<int> want;
        for (const auto& k : c.keys) want.push_back(k == "=" ? 187 : p.key(k));
        EXPECT_EQ(p.keys_down(), want);
        // The dispatch row ran only when no fix ended the pass.
        EXPECT_EQ(p.passes, c.end == Pass::End::Normal && p.g.state == "normal" ? 1 : 0);
    }
}

TEST(RunPass, DispatchOrderAndContinueStopsLaterRows) {
    Pass p;
    std::vector<std::string> calls;
    for (const char* key : {"is_detect_dead", "is_detect_warning_escape", "is_detect_HP", "is_dismantle",
                            "is_auto_buy_water", "is_group_monster", "is_HP_low_click_num_2",
                            "is_fixed_interval_click_num", "is_fixed_interval_click_num_2"})
        p.h.set_cfg(key, true);
    p.h.set_cfg("is_bf_farm", false);
    p.h.set_cfg("is_quellspire_farm", true);
    p.h.set_cfg("is_EPIC_farm", true);
    for (const char* name : {"detect_dead", "detect_warning_escape", "low_HP_escape", "bf_farm_2", "quellspire_farm",
                             "auto_dismantle", "auto_buy_water", "group_monster_func", "HP_low_click_num_func",
                             "HP_low_click_num_func_2", "fixed_interval_click_num_func",
                             "fixed_interval_click_num_func_2"})
        p.g.routine_hooks[name] = [&calls, name](DataDict* d) {
            calls.push_back(std::string(name) + (d ? "" : "()"));
            return true;
        };
    EXPECT_EQ(p.run_one({}), Pass::End::Normal);
    EXPECT_EQ(calls, (std::vector<std::string>{"detect_dead", "detect_warning_escape", "low_HP_escape", "quellspire_farm",
                                               "auto_dismantle", "auto_buy_water", "group_monster_func()",
                                               "HP_low_click_num_func", "HP_low_click_num_func_2",
                                               "fixed_interval_click_num_func", "fixed_interval_click_num_func_2"}));

    calls.clear();
    p.g.routine_hooks["low_HP_escape"] = [&](DataDict*) -> bool { throw ContinueLoopException(); };
    EXPECT_EQ(p.run_one({}), Pass::End::Continue);
    EXPECT_EQ(calls, (std::vector<std::string>{"detect_dead", "detect_warning_escape"}));

    // Other states: their single row; from base the target follows the state.
    std::string target;
    p.g.routine_hooks["from_base_to_somewhere"] = [&](DataDict* d) {
        target = d ? "?" : p.g.state;
        return true;
    };
    p.g.routine_hooks["in_base_buy_water"] = [&](DataDict* d) {
        target = d ? "base" : "?";
        return true;
    };
    p.g.state = "from_base_to_EPIC";
    p.run_one({});
    EXPECT_EQ(target, "from_base_to_EPIC");
    p.g.state = "go_base";
    p.run_one({});
    EXPECT_EQ(target, "base");
}

TEST(RunPass, WatchdogFiresAtSixHundredSeconds) {
    for (double since : {599.9, 600.0}) {
        SCOPED_TRACE(since);
        Pass p;
        p.h.set_cfg("is_bf_farm", true);
        p.g.routine_hooks["bf_farm_2"] = [](DataDict*) { return true; };
        p.g.debug_img_time = p.h.clock().now();
        p.g.bf_farm_search_zuve_timeout = p.h.clock().now() - since + 0.4;  // the pass waits 0.4 s first
        const Pass::End end = p.run_one({});
        if (since < 600.0) {
            EXPECT_EQ(end, Pass::End::Normal);
            EXPECT_TRUE(p.h.signals().of("stop_signal").empty());
            continue;
        }
        EXPECT_EQ(end, Pass::End::Break);
        const auto stops = p.h.signals().of("stop_signal");
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0].args[0],
                  "Stop running, more than 10 min have passed without successfully searching boss or BF farming.");
        const auto entries = p.h.log_entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].text, "More than 10 min have passed without successfully searching boss or BF farming.");
        EXPECT_FALSE(entries[0].img.empty());
        EXPECT_EQ(p.passes, 0);
    }
}

TEST(RunPass, DebugFramesEverySixtySecondsKeepingOneHundredTwenty) {
    Pass p;
    p.h.set_cfg("is_bf_farm", true);
    p.g.routine_hooks["bf_farm_2"] = [](DataDict*) { return true; };
    const fs::path dir = p.h.vars().abs_path(p.h.vars().DEBUG_IMG_DIR);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    // 130 stamped frames, one second apart, and one foreign file.
    const double base = p.h.clock().now() - 100000;
    for (int i = 0; i < 130; ++i) {
        const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<long long>(base) + i));
        std::ofstream(dir / (run_report::utc8_format(t, "%Y%m%d_%H_%M_%S") + ".jpg")) << "x";
    }
    std::ofstream(dir / "notes.txt") << "keep";

    auto count = [&] { return std::distance(fs::directory_iterator(dir), fs::directory_iterator{}); };
    p.g.debug_img_time = p.h.clock().now() - 60.0 + 0.4;  // exactly 60 s when the pass looks: not due
    p.run_one({});
    EXPECT_EQ(count(), 131);

    p.g.debug_img_time = p.h.clock().now() - 60.1 + 0.4;
    p.run_one({});
    EXPECT_EQ(count(), 121);  // newest 119 + the new frame + notes.txt
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
    EXPECT_NEAR(p.g.debug_img_time, p.h.clock().now(), 1e-6);
    const auto oldest = std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<long long>(base) + 10));
    EXPECT_FALSE(fs::exists(dir / (run_report::utc8_format(oldest, "%Y%m%d_%H_%M_%S") + ".jpg")));
    const auto kept = std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<long long>(base) + 11));
    EXPECT_TRUE(fs::exists(dir / (run_report::utc8_format(kept, "%Y%m%d_%H_%M_%S") + ".jpg")));

    // Tower farming: no debug frame and no watchdog.
    p.h.set_cfg("is_bf_farm", false);
    p.h.set_cfg("is_quellspire_farm", true);
    p.g.routine_hooks["quellspire_farm"] = [](DataDict*) { return true; };
    p.g.debug_img_time = p.h.clock().now() - 1000;
    p.g.bf_farm_search_zuve_timeout = p.h.clock().now() - 5000;
    EXPECT_EQ(p.run_one({}), Pass::End::Normal);
    EXPECT_EQ(count(), 121);
}

// ---------------------------------------------------------------------------
// State change and stop step
// ---------------------------------------------------------------------------

TEST(RunEnd, ChangeState) {
    struct Case {
        const char* name;
        std::string to;
        bool return_to_afk;
        bool stop_during_wait;
        bool ends_run;
    };
    const std::vector<Case> cases = {
        {"go_base, back to farming", "go_base", true, false, false},
        {"go_shelter never ends", "go_shelter", false, false, false},
        {"go_base ends the run", "go_base", false, false, true},
        {"go_base, Stop during the wait", "go_base", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        h.set_cfg("now_language", "en-US");
        h.set_cfg("is_telegram_id", false);
        h.set_cfg("is_return_to_afk", c.return_to_afk);
        h.set_running();
        Game_Ctrl& g = h.ctrl();
        g.telegram_msg_name = "Mira";
        g.is_auto_on_off_success = true;
        if (c.stop_during_wait)
            h.clock().set_on_sleep([&](double) { h.vars().start_flag = false; });
        if (c.ends_run) {
            EXPECT_THROW(g.change_state(c.to), BreakLoopException);
        } else {
            EXPECT_NO_THROW(g.change_state(c.to));
        }
        EXPECT_EQ(g.state, c.to);
        EXPECT_FALSE(g.is_auto_on_off_success);
        const auto stops = h.signals().of("stop_signal");
        const auto entries = h.log_entries();
        if (c.ends_run && !c.stop_during_wait) {
            ASSERT_EQ(stops.size(), 1u);
            EXPECT_EQ(stops[0].args, (std::vector<std::string>{"Return to base, stop running", "Return to base, stop running"}));
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].text, "Mira Return to base, stop running");
            const auto s = h.clock().sleeps();  // the 1.0 s wait in checked steps
            ASSERT_EQ(s.size(), 3u);
            EXPECT_NEAR(s[0] + s[1] + s[2], 1.0, 1e-9);
        } else {
            EXPECT_TRUE(stops.empty());
            EXPECT_TRUE(entries.empty());
        }
    }
}

TEST(RunEnd, StopStepReleasesTheLinkAndRecordsTheStop) {
    // Foreground, stopped by the button.
    {
        EngineHarness h;
        h.set_cfg("now_language", "en-US");
        h.set_running(false);
        h.ctrl().telegram_msg_name = "Mira";
        h.ctrl().success_escape_flag = false;
        h.vars().start_flag_dm_init_done = true;
        h.vars().trigger_stop_from_button = true;
        EXPECT_TRUE(h.ctrl().end_game_task());
        EXPECT_EQ(h.clock().sleeps(), (std::vector<double>{0.5}));
        EXPECT_FALSE(h.vars().start_flag_dm_init_done.load());
        EXPECT_TRUE(h.ctrl().success_escape_flag.load());
        ASSERT_EQ(h.log_entries().size(), 1u);
        EXPECT_EQ(h.log_entries()[0].text, "Mira Stop Running (Pressed Stop button)");
    }
    // Background, stopped by a routine's stop signal (Chinese texts).
    {
        EngineHarness h;
        h.set_cfg("now_language", "zh-TW");
        h.set_bg_mode(true);
        h.start_plugin_server();
        ASSERT_TRUE(h.ctrl().dm->connected());
        h.ctrl().telegram_msg_name = "Mira";
        h.vars().trigger_stop_from_button = false;
        h.clear_records();
        EXPECT_TRUE(h.ctrl().end_game_task());
        EXPECT_FALSE(h.ctrl().dm->connected());
        EXPECT_EQ(h.clock().sleeps(), (std::vector<double>{0.5, 0.5}));
        ASSERT_EQ(h.log_entries().size(), 1u);
        EXPECT_EQ(h.log_entries()[0].text, "Mira 已停止掛機 ");
    }
}
