#pragma once
// A whole farming session without a window system: the real game loop
// (`run_model` on its own thread), the real start step and the real routines,
// with only the outside world faked:
//  - a virtual desktop holding the 1280 x 720 game window, whose frames and
//    input belong to a FakeGame;
//  - a detection model that reports the FakeGame's scene, and the sample
//    digit model reading the counts painted into the frames;
//  - in background mode a plugin server that grabs from the FakeGame and
//    hands it the input (it can die on request);
//  - a virtual clock: time moves only when the game loop waits, so a
//    session of an hour runs in well under a second;
//  - a loopback Telegram endpoint, the log-viewer folder and the main-window
//    signals, all recorded; the main window's stop slot is stood in for.
//
// The user presses Start when the models are loaded; the scenario ends when
// a run has stopped (by itself, or by the Stop press the options schedule)
// and `after_stop` does not ask for another Start.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_harness.h"
#include "fake_game.h"
#include "game_ctrl/game_ctrl.h"
#include "platform/fake_desktop.h"
#include "signal_recorder.h"

class Variables;
class Main_UI_Signal;
namespace dmtest {
class FakePluginServer;
}

namespace e2e {

class TelegramEndpoint;
class LoopClock;

struct ScenarioOptions {
    bool bg_mode = false;
    // Seconds after the run began (Status : Running) at which the user
    // presses Stop; negative: never.
    double user_stop_after = -1.0;
    // The scenario fails past this much virtual time.
    double virtual_limit = 3600.0;
    // Level texts of the selectors.
    std::string bf_farm_text = "BF3 - Lv90";
    std::string EPIC_area_text = "EPIC_TS_97 - Lv97";
    // The battlefield level's one farming point.
    std::string bf_point_map = "BF3_1";
    int bf_point_x = 600, bf_point_y = 300;
    // Map of the dungeon level's one farming point.
    std::string EPIC_point_map = "EPIC_TS_97_0";
};

class Scenario {
public:
    explicit Scenario(ScenarioOptions opts = {});
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    FakeGame& game() { return *game_; }
    Game_Ctrl& ctrl() { return *ctrl_; }
    Variables& vars() { return *vars_; }
    engine_test::SignalRecorder& signals() { return *recorder_; }
    void set(const std::string& key, const nlohmann::json& value);

    // Called on the game loop's thread after each run has ended (n counts
    // runs from 1); true presses Start again, false closes the program.
    std::function<bool(int n)> after_stop;
    // Called on the game loop's thread whenever its clock moves (after the
    // game has advanced), with the seconds since the first run began.
    std::function<void(double t)> on_tick;

    // Runs the program from the first Start to the close. Fails the test
    // (with what happened so far) when the program does not get there.
    void run();

    // The Stop button (for on_tick).
    void press_stop();

    // Background mode: the plugin server process ends and its pipe breaks.
    void kill_plugin_server();
    void revive_plugin_server();

    // ---- records ---------------------------------------------------------
    double run_seconds() const;          // virtual seconds from the first run's start to the close
    bool program_failed() const;         // a worker failure was flagged (is_exception)
    bool loop_returned_cleanly() const;  // run_model returned without an escaping exception
    int runs_started() const { return runs_started_; }
    std::vector<std::string> log_texts() const;  // log-viewer entries, oldest first
    std::vector<std::string> stop_reasons() const;  // label texts of stop signals
    std::vector<std::string> labels(const std::string& signal) const;  // first argument of each emission
    struct TelegramRequest {
        std::string method;  // "sendMessage" / "sendPhoto"
        std::string text;    // message text or photo caption
    };
    std::vector<TelegramRequest> telegram() const;
    std::vector<std::string> plugin_commands() const;
    // One line per recorded fact, for failure messages.
    std::string story() const;

private:
    void world_tick();
    void poll_input();
    // Waits (real time, up to 60 s) until a scroll key the game has not
    // seen yet has reached it, or no pressing thread is left.
    void wait_for_scroll_key();

    ScenarioOptions opts_;
    engine_test::TempDir dir_;  // destroyed after every member below that uses it
    std::unique_ptr<Variables> vars_;
    platform::FakePlatform fake_;
    std::shared_ptr<LoopClock> clock_;
    std::shared_ptr<MainAppView> main_app_;
    std::unique_ptr<Main_UI_Signal> signal_;
    std::unique_ptr<engine_test::SignalRecorder> recorder_;
    std::unique_ptr<dmtest::FakePluginServer> server_;
    std::unique_ptr<TelegramEndpoint> telegram_;
    std::unique_ptr<FakeGame> game_;
    std::unique_ptr<Game_Ctrl> ctrl_;
    platform::WindowId window_ = platform::kNoWindow;

    // Game-loop thread only (the clock's hook).
    enum class Phase { Idle, Starting, Running, Stopping, Closed };
    Phase phase_ = Phase::Idle;
    double first_start_ = -1.0;
    double run_started_at_ = -1.0;
    double t0_ = 0.0;
    int runs_started_ = 0;
    int runs_ended_ = 0;
    std::size_t input_seen_ = 0;
    bool escape_under_way_ = false;  // an escape's checks are running (its flag is down)
    bool timed_out_ = false;

    std::atomic<bool> server_dead_{false};
    std::atomic<bool> loop_clean_{false};
    std::atomic<double> end_time_{0.0};
};

}  // namespace e2e
