#pragma once
// A controller ready for a run start: a 1280 x 720 game window chosen in the
// selector, battlefield farming on BF3 with one farming point, scroll slots
// set, models marked loaded, the plugin files in the data folder (the server
// program a short shell script) and a scriptable plugin server.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine_harness.h"
#include "fake_plugin_server.h"
#include "game_ctrl/dm_client.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"

namespace run_start_test {

// The boss table file the fake lookup names for every index 0..2.
inline const char* kBossTable = "bf_out_info.pickle";

class RunStartFixture {
public:
    RunStartFixture();
    ~RunStartFixture();

    engine_test::EngineHarness h;
    dmtest::FakePluginServer srv;

    Game_Ctrl& g() { return h.ctrl(); }
    Variables& v() { return h.vars(); }
    std::filesystem::path data_dir() const { return h.work_dir() / "data"; }

    void set(const std::string& key, const nlohmann::json& value) { h.set_cfg(key, value); }
    // Plugin server answers by command name (unlisted commands: {"ok": true}).
    void answer(const std::string& cmd, const nlohmann::json& reply);
    // Raises dm_init as the keep-alive thread would, once the link is marked.
    void simulate_keep_alive();
    // Message boxes shown so far: (title, text).
    std::vector<std::pair<std::string, std::string>> boxes();
    std::vector<std::string> commands();

private:
    std::vector<std::pair<std::string, nlohmann::json>> answers_;
};

}  // namespace run_start_test
