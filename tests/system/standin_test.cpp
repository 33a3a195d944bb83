// The game stand-in on its own: its script (HP falls after each arrival
// when asked to) and its answer to bad input (the real program, no display
// needed: bad input ends it before any window opens).
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_game.h"
#include "standin_script.h"

namespace fs = std::filesystem;

namespace {

fs::path temp_dir() {
    std::string tmpl = (fs::path(testing::TempDir()) / "standin_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

e2e::GameLayout layout() {
    e2e::GameLayout l;
    l.static_cfg = nlohmann::ordered_json::parse(std::ifstream(fs::path(DM_SOURCE_DIR) / "data/static_cfg.json"));
    l.vk_map = 'M';
    l.vk_auto = 'Q';
    l.vk_tp = '1';
    l.vk_base = '2';
    return l;
}

// Three farming trips in virtual time: the walk to the point ends, combat
// goes on, time passes at the point, the return scroll takes the character
// home. Returns how often HP fell.
int drops_over_three_trips(const standin::Script& script) {
    e2e::FakeGame g(layout());
    standin::HpDrop drop(script);
    g.script = [&](e2e::FakeGame& game, double now) { drop(game, now); };
    double t = 0;
    for (int trip = 0; trip < 3; ++trip) {
        g.place = e2e::Place::BfZone;
        g.walking = true;
        g.walk_end = t + 1;
        g.advance(t + 1);
        EXPECT_EQ(g.place, e2e::Place::BfPoint) << "trip " << trip;
        g.key('Q', t + 2);
        EXPECT_TRUE(g.auto_on) << "trip " << trip;
        const int before = drop.drops();
        g.advance(t + 15);  // before hp_drop_after: nothing yet
        EXPECT_EQ(drop.drops(), before) << "trip " << trip;
        for (double s = 16; s < 60; s += 1) g.advance(t + s);  // one fall at most per arrival
        g.key('2', t + 60);
        EXPECT_EQ(g.place, e2e::Place::Base) << "trip " << trip;
        EXPECT_EQ(g.hp, 100) << "trip " << trip;
        t += 100;
    }
    return drop.drops();
}

}  // namespace

TEST(StandinScript, HpFallsAfterEachArrivalWhenRepeatedAndOnceOtherwise) {
    const fs::path dir = temp_dir();
    struct Case {
        const char* text;
        int drops;
    };
    const Case cases[] = {
        {"# the demo's pace\nhp_drop_after 20\nhp_drop_repeat 1\nhp_drop_to 40\n", 3},
        {"hp_drop_after 20\nhp_drop_repeat 0\n", 1},
        {"hp_drop_after 20\n", 1},
        {"hp_drop_after -1\nhp_drop_repeat 1\n", 0},
    };
    for (const auto& c : cases) {
        write(dir / "script.txt", c.text);
        const auto script = standin::Script::load((dir / "script.txt").string());
        EXPECT_EQ(drops_over_three_trips(script), c.drops) << c.text;
    }
    fs::remove_all(dir);
}

TEST(StandinBadInput, EachEndsWithOneLineNamingTheFileAndStatusTwo) {
    const fs::path dir = temp_dir();
    const std::string cfg = (fs::path(DM_SOURCE_DIR) / "data/static_cfg.json").string();
    const std::string model = (fs::path(DM_SOURCE_DIR) / "tests/system/fixtures/grid_det.onnx").string();
    write(dir / "not_json.json", "walk_seconds 3\n");
    write(dir / "empty_table.json", "{}");
    write(dir / "bad_number.txt", "walk_seconds 3\nwalk_seconds abc\n");
    write(dir / "unknown.txt", "# pace\nrun_speed 2\n");
    write(dir / "no_value.txt", "hp_drop_after\n");
    write(dir / "bad_place.txt", "start_place town\n");
    write(dir / "not_a_model.onnx", "no model here");
    // Special files must not hold the stand-in up: a FIFO nobody writes (or,
    // for the log, nobody reads) would block a plain open for good.
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::vector<std::string> args;  // on top of valid ones
        std::string named;              // what the error line must name
    };
    const std::string d = dir.string();
    const std::vector<Case> cases = {
        {"missing static table", {"--static-cfg", "/nonexist"}, "/nonexist"},
        {"static table not JSON", {"--static-cfg", d + "/not_json.json"}, d + "/not_json.json"},
        {"static table without the HP bar", {"--static-cfg", d + "/empty_table.json"}, d + "/empty_table.json"},
        {"missing model", {"--model", "/nonexist.onnx"}, "/nonexist.onnx"},
        {"model that is no model", {"--model", d + "/not_a_model.onnx"}, d + "/not_a_model.onnx"},
        {"missing script", {"--script", "/nonexist"}, "/nonexist"},
        {"script number that is none", {"--script", d + "/bad_number.txt"}, d + "/bad_number.txt line 2"},
        {"unknown script name", {"--script", d + "/unknown.txt"}, d + "/unknown.txt line 2"},
        {"script name without value", {"--script", d + "/no_value.txt"}, d + "/no_value.txt line 1"},
        {"unknown start place", {"--script", d + "/bad_place.txt"}, d + "/bad_place.txt line 1"},
        {"log in a missing folder", {"--log", "/nonexist/dir/x.log"}, "/nonexist/dir/x.log"},
        {"log a folder", {"--log", d}, d},
        {"script a FIFO", {"--script", fifo}, fifo},
        {"script a folder", {"--script", d}, d},
        {"static table a FIFO", {"--static-cfg", fifo}, fifo},
        {"model a FIFO", {"--model", fifo}, fifo},
        {"log a FIFO nobody reads", {"--log", fifo}, fifo},
        {"x beyond any screen", {"--x", "99999999999"}, "--x"},
        {"x beyond a long", {"--x", "99999999999999999999999"}, "--x"},
        {"y past 16 bits", {"--y", "-32769"}, "--y"},
        {"x with letters", {"--x", "12px"}, "--x"},
        {"empty y", {"--y", ""}, "--y"},
        {"unknown option", {"--speed", "2"}, "--speed"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> args{
            {"--static-cfg", cfg}, {"--model", model}, {"--log", d + "/game.log"}};
        for (std::size_t i = 0; i + 1 < c.args.size(); i += 2) args[c.args[i]] = c.args[i + 1];
        // No display: an input taken as good would end with "no X display"
        // (status 1) instead of running on.
        // Bounded, so that a stand-in that hangs fails its case (status 124)
        // instead of holding the suite.
        std::string cmd = "timeout -s KILL 120 env -u DISPLAY '" GAME_STANDIN_BIN "'";
        for (const auto& [k, v] : args) cmd += " " + k + " '" + v + "'";
        cmd += " 2>&1";
        std::FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        std::array<char, 512> buf{};
        while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
        const int status = ::pclose(p);
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by a signal\n" << out;
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.name << "\n" << out;
        EXPECT_EQ(out.rfind("dm_game_standin: ", 0), 0u) << c.name << "\n" << out;
        EXPECT_NE(out.find(c.named), std::string::npos) << c.name << "\n" << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name << ": one line\n" << out;
    }
    fs::remove_all(dir);
}
