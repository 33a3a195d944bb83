#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include "common/pyfmt.h"
#include "game_variables/settings_file.h"
#include "game_variables/variables.h"
#include "work_dir.h"

using nlohmann::ordered_json;
using testutil::slurp;
using testutil::spit;
using testutil::WorkDir;
namespace fs = std::filesystem;

namespace {

const char kBootstrap[] = "{\r\n  \"version\": \"2.10.0\"\r\n}";

std::vector<fs::path> broken_files(const fs::path& data) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().find(".broken-") != std::string::npos) out.push_back(e.path());
    return out;
}

}  // namespace

TEST(Settings, FirstStartBootstrapsAndMergesDefaults) {
    WorkDir w;
    Variables v(w.root, testutil::ids());
    EXPECT_EQ(slurp(w.data() / "cfg.json"), kBootstrap);  // merged settings are not written at load

    ordered_json cfg = v.cfg_snapshot();
    ordered_json defaults = static_tables::default_cfg();
    ASSERT_EQ(defaults.size(), 91u);
    EXPECT_EQ(cfg.size(), 91u);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        if (it.key() != "version") {
            EXPECT_EQ(cfg[it.key()], it.value()) << it.key();
        }
    EXPECT_EQ(cfg["version"], "2.10.0");
    EXPECT_EQ(v.now_default_cfg, defaults);
    EXPECT_EQ(v.item_combobox_list, (std::vector<std::string>{"-", "TP", "Base", "Blue", "White"}));
    EXPECT_EQ(v.reset_cfg_data_msg, "");
    EXPECT_EQ(v.cfg_get<std::string>("hotkey_expanded_shortcut_3"), "NUMPAD3");
    EXPECT_EQ(v.cfg_get<int>("slider_escape_HP"), 80);
    EXPECT_EQ(v.cfg_get<std::string>("resurrect_click_hotkey"), " ");

    std::vector<std::string> added;
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        if (it.key() != "version") added.push_back(it.key());
    EXPECT_EQ(w.log_lines(), (std::vector<std::string>{"Variables|DEBUG|delete cfg : []",
                                                       "Variables|DEBUG|add cfg : " + pyfmt::py_str_list(added)}));

    EXPECT_EQ(v.CFG_JSON_FILE, "data/cfg.json");
    EXPECT_EQ(v.DEBUG_IMG_DIR, "data/debug_img");
    EXPECT_EQ(v.LOG_VIEWER_SOURCE_JSON_FILE, "data/log_viewer/source.json");
    EXPECT_EQ(v.LOG_VIEWER_HTML_FILE, "data/log_viewer/log_view.html");
    EXPECT_TRUE(fs::is_directory(w.data() / "debug_img"));
    EXPECT_EQ(slurp(w.data() / "log_viewer" / "source.json"), "{}");

    // Initial values of the shared fields.
    EXPECT_TRUE(v.do_stop_task_run_model && v.trigger_stop_from_button && v.NEED_TO_UPLOAD_ERROR_LOG);
    EXPECT_FALSE(v.start_flag || v.is_exception || v.on_closing_flag || v.dm_init || v.load_ai_done ||
                 v.ai_speed_test_start || v.loading_close_flag);
    EXPECT_EQ(v.telegram_test_remaining_time, 60);
    EXPECT_EQ(v.dm_select_window.get(), (std::pair<std::string, WindowHandle>{"", -1}));
    EXPECT_EQ(v.now_window_num, 0);
    EXPECT_EQ(v.app_log_name, "app_log_1.log");
    EXPECT_EQ(v.img_cv2.get(), nullptr);
    EXPECT_FALSE(v.game_win_hwnd.has_value());
    EXPECT_EQ(v.ai_speed_test_label_str.get(), "AI SPEED TEST: 0 / 10");
    EXPECT_EQ(v.duskmere_notify_bot_API_TOKEN, "");
}

TEST(Settings, DefaultTableHoldsTheDocumentedValues) {
    // The documented defaults, written out by hand (not taken from the code's table).
    const ordered_json expected = ordered_json::parse(std::string("{") +
        R"("version": "", "now_language": "zh-TW", "bf_map_points": {}, "bf_map_points_private": {}, )"
        R"("item_dict": {}, "is_telegram_id": true, "telegram_id": "", "telegram_msg_name": "", )"
        R"("ai_infer_speed": 1, "server_type": 0, "is_search_zuve": false, "zuve_area": 0, )"
        R"("zuve_area_in_out": 1, "zuve_dist": 1, "is_bf_farm": true, "bf_farm_area": 0, )"
        R"("is_EPIC_farm": false, "EPIC_area": 0, "is_bf_farm_start_directly": false, "is_quellspire_farm": false, )"
        R"("is_dismantle": false, "dismantle_IR": 0, "dismantle_time": 1, "is_detect_dead": true, )"
        R"("slider_resurrect_limit": 5, "resurrect_click_hotkey": " ", "is_detect_HP": true, "escape_method": 1, )"
        R"("slider_escape_HP": 80, "is_return_to_afk": true, "is_auto_atk_enemy": false, "is_detect_warning_escape": false, )"
        R"("is_detect_atk_escape": true, "slider_escape_limit": 5, "slider_escape_return_delay": 0, "cancel_fly_method": 0, )"
        R"("is_group_monster": false, "is_orb": false, "is_auto_buy_water": false, "slider_HP_min": 20, )"
        R"("slider_blue_min": 5, "slider_white_min": 5, "slider_tp_min": 5, "slider_home_min": 5, )"
        R"("is_HP_low_click_num": false, "HP_low_click_hotkey": " ", "HP_low_click_num_percent": 80, "is_HP_low_click_num_2": false, )"
        R"("HP_low_click_hotkey_2": " ", "HP_low_click_num_percent_2": 80, "is_fixed_interval_click_num": false, "fixed_interval_click_hotkey": " ", )"
        R"("fixed_interval_click_num_time": 10, "is_fixed_interval_click_num_2": false, "fixed_interval_click_hotkey_2": " ", "fixed_interval_click_num_2_time": 10, )"
        R"("is_bg_mode": false, "bg_grab_mode": 0, "is_more_debug_info": false, "is_extend_loading_time": false, )"
        R"("is_delay_start": false, "delay_start_sec": 10, "delay_start_min": 0, "HP_size": 1, )"
        R"("slider_timeout": 90, "hotkey_jump": "SPACE", "hotkey_move_forward": "W", "hotkey_move_backward": "S", )"
        R"("hotkey_move_left": "A", "hotkey_move_right": "D", "hotkey_shortcut_1": "1", "hotkey_shortcut_2": "2", )"
        R"("hotkey_shortcut_3": "3", "hotkey_shortcut_4": "4", "hotkey_shortcut_5": "5", "hotkey_shortcut_6": "6", )"
        R"("hotkey_shortcut_7": "7", "hotkey_shortcut_8": "8", "hotkey_expanded_shortcut_1": "NUMPAD1", "hotkey_expanded_shortcut_2": "NUMPAD2", )"
        R"("hotkey_expanded_shortcut_3": "NUMPAD3", "hotkey_expanded_shortcut_4": "NUMPAD4", "hotkey_auto_combat": "Q", "hotkey_change_target": "TAB", )"
        R"("hotkey_attack": "F", "hotkey_designate_attacker": "E", "hotkey_radar": "U", "hotkey_bag": "I", )"
        R"("hotkey_map": "M", "hotkey_ride_mount": "Z", "hotkey_sleep_mode": "L")" + "}");
    ASSERT_EQ(expected.size(), 91u);
    const ordered_json actual = static_tables::default_cfg();
    EXPECT_EQ(actual.size(), 91u);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        ASSERT_TRUE(actual.contains(it.key())) << it.key();
        EXPECT_EQ(actual[it.key()], it.value()) << it.key();
        EXPECT_EQ(actual[it.key()].type_name(), it.value().type_name()) << it.key();
    }
}

TEST(Settings, MergeDropsUnknownKeysAndRepairsStaleContent) {
    WorkDir w;
    const std::string text = R"({"version": "2.10.0", "old_key": 1, "is_orb": "yes",
        "item_dict": {"TP": "3", "Base": "expanded_2"},
        "bf_map_points": {"BF1 - Lv40": [["BF1_1", 100.9, "200"], ["BF1_1", -3.7, " 7 "]], "empty": []}})";
    spit(w.data() / "cfg.json", text);
    Variables v(w.root, testutil::ids());
    ordered_json cfg = v.cfg_snapshot();
    EXPECT_FALSE(cfg.contains("old_key"));
    EXPECT_EQ(cfg["is_orb"], false);  // a switch that is not true or false takes its default
    EXPECT_EQ(cfg["item_dict"].dump(), R"({"TP":"3","Base":"expanded_2"})");
    EXPECT_EQ(cfg["bf_map_points"].dump(), R"({"BF1 - Lv40":[["BF1_1",100,200],["BF1_1",-3,7]],"empty":[]})");
    auto lines = w.log_lines();
    EXPECT_EQ(lines.at(0), "Variables|DEBUG|delete cfg : ['old_key']");
    EXPECT_EQ(cfg.size(), 91u);
    EXPECT_EQ(slurp(w.data() / "cfg.json"), text);  // nothing dropped: the file is not touched
    EXPECT_TRUE(broken_files(w.data()).empty());
    v.create_item_dict_map_hotkey();
    EXPECT_EQ(v.item_dict_mapping_hotkey, (std::map<std::string, std::string>{{"TP", "3"}, {"Base", "NUMPAD2"}}));

    WorkDir w2;
    spit(w2.data() / "cfg.json", R"({"version": "2.10.0", "item_dict": {"-": "1", "Base": "2"}})");
    Variables v2(w2.root, testutil::ids());
    EXPECT_EQ(v2.cfg_value("item_dict").dump(), R"({"-":"1","Base":"2"})");
}

// Farm points and quick slots are checked entry by entry: a bad entry is
// dropped, every other one stays, the notice shown after the window opens
// names the key and the entry, and the file as it was is kept beside the
// repaired one, which the next start loads without a word.
TEST(Settings, NestedEntriesAreCheckedOneByOne) {
    struct Case {
        const char* what;
        const char* key;
        std::string entry;   // the stored value of `key`
        std::string kept;    // what the load keeps of it
        std::vector<std::string> named;  // in the notice
    };
    const Case cases[] = {
        {"map name a number", "bf_map_points", R"({"BF3 - Lv90": [[5, 600, 300], ["BF3_1", 1, 2]]})",
         R"({"BF3 - Lv90":[["BF3_1",1,2]]})", {"bf_map_points", "[5,600,300]", "\"BF3 - Lv90\"", "map name"}},
        {"map name null", "bf_map_points", R"({"BF3 - Lv90": [[null, 600, 300]], "BF1 - Lv40": [["BF1_1", 3, 4]]})",
         R"({"BF3 - Lv90":[],"BF1 - Lv40":[["BF1_1",3,4]]})", {"bf_map_points", "[null,600,300]"}},
        {"four-element point", "bf_map_points",
         R"({"BF2 - Lv64": [["BF2_1", 100, 100, "extra"], ["BF2_1", 7, 8]], "BF1 - Lv40": [["BF1_1", 3, 4]]})",
         R"({"BF2 - Lv64":[["BF2_1",7,8]],"BF1 - Lv40":[["BF1_1",3,4]]})", {"[\"BF2_1\",100,100,\"extra\"]"}},
        {"two-element point", "bf_map_points_private", R"({"L": [["BF1_1", 1], ["BF1_1", 1, 2]]})",
         R"({"L":[["BF1_1",1,2]]})", {"bf_map_points_private", "[\"BF1_1\",1]"}},
        {"text coordinate", "bf_map_points_private", R"({"L": [["BF1_1", "x", 2]]})", R"({"L":[]})", {"'x'"}},
        {"huge coordinate", "bf_map_points_private", R"({"L": [["BF1_1", 2.5e30, 2], ["BF1_1", 3000000000, 2]]})",
         R"({"L":[]})", {"out of range"}},
        {"level not a list", "bf_map_points_private", R"({"L": "not a list", "M": [["BF1_1", 1, 2]]})",
         R"({"M":[["BF1_1",1,2]]})", {"\"L\"", "not a list"}},
        {"point map not an object", "bf_map_points", R"([1, 2])", "{}", {"bf_map_points", "[1,2]"}},
        {"quick slot that does not exist", "item_dict", R"({"TP": "1", "Base": "9"})", R"({"TP":"1"})",
         {"item_dict", "\"Base\": \"9\""}},
        {"quick slot not a text", "item_dict", R"({"TP": 1, "Base": "2"})", R"({"Base":"2"})", {"\"TP\": 1"}},
        {"unknown item kinds", "item_dict", R"({"TP": "3", "Mana": "4", "Base": "expanded_2", "Gold": "5"})",
         R"({"TP":"3","Base":"expanded_2"})", {"Mana", "Gold", "unknown item kind"}},
        {"item_dict not an object", "item_dict", R"("TP")", "{}", {"item_dict", "\"TP\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorkDir w;
        const std::string other = std::string(c.key) == "bf_map_points" ? "bf_map_points_private" : "bf_map_points";
        const std::string text = std::string(R"({"version": "2.10.0", "is_orb": true, ")") + other +
                                 R"(": {"K": [["BF2_1", 5, 6]]}, ")" + c.key + "\": " + c.entry + "}";
        spit(w.data() / "cfg.json", text);
        std::unique_ptr<Variables> v;
        ASSERT_NO_THROW(v = std::make_unique<Variables>(w.root, testutil::ids()));
        EXPECT_EQ(v->cfg_value(c.key).dump(), c.kept);
        EXPECT_EQ(v->cfg_value(other).dump(), R"({"K":[["BF2_1",5,6]]})");  // the rest is kept
        EXPECT_TRUE(v->cfg_get<bool>("is_orb"));
        auto kept = broken_files(w.data());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(slurp(kept[0]), text);
        // The repaired settings replace the file, so the next start loads cleanly.
        EXPECT_EQ(slurp(w.data() / "cfg.json"), settings_file::dump(v->cfg_snapshot()));
        const std::string& msg = v->reset_cfg_data_msg;
        for (const std::string& part : c.named) EXPECT_NE(msg.find(part), std::string::npos) << part << " in " << msg;
        EXPECT_NE(msg.find(kept[0].filename().string()), std::string::npos) << msg;
        EXPECT_NE(msg.find("data/cfg.json"), std::string::npos) << msg;
        bool logged = false;
        for (const auto& l : w.log_lines())
            logged |= l.rfind("Variables|WARNING|", 0) == 0 && l.find(kept[0].filename().string()) != std::string::npos &&
                      l.find(c.key) != std::string::npos;
        EXPECT_TRUE(logged);
        v.reset();
        Variables again(w.root, testutil::ids());
        EXPECT_EQ(nlohmann::json::parse(again.cfg_value(c.key).dump()), nlohmann::json::parse(c.kept));  // sorted
        EXPECT_EQ(again.reset_cfg_data_msg, "");
        EXPECT_EQ(broken_files(w.data()).size(), 1u);
    }
}

// A selector index past the selector's entries would show no entry and be
// saved as -1: it takes its default, and the notice names it.
TEST(Settings, SelectorIndexOutOfRangeFallsBackWithANotice) {
    struct Case {
        const char* key;
        int stored;
        int loaded;
    };
    const Case cases[] = {{"bf_farm_area", -3, 0},  {"bf_farm_area", 100000, 0}, {"bf_farm_area", 47, 47},
                          {"ai_infer_speed", -5, 1}, {"ai_infer_speed", 2, 2},   {"HP_size", 99, 1},
                          {"HP_size", 3, 1},         {"EPIC_area", 6, 0},         {"EPIC_area", 5, 5},
                          {"zuve_area", 10, 0},      {"escape_method", 3, 1},     {"server_type", 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        WorkDir w;
        spit(w.data() / "cfg.json",
             std::string(R"({"version": "2.10.0", ")") + c.key + "\": " + std::to_string(c.stored) + "}");
        Variables v(w.root, testutil::ids());
        EXPECT_EQ(v.cfg_value(c.key), c.loaded);
        const std::string& msg = v.reset_cfg_data_msg;
        if (c.loaded == c.stored) {
            EXPECT_EQ(msg, "");
        } else {
            EXPECT_NE(msg.find(std::string("設定 ") + c.key + " 的值 " + std::to_string(c.stored)), std::string::npos)
                << msg;
            EXPECT_NE(msg.find(std::string("stored for ") + c.key + " in data/cfg.json"), std::string::npos) << msg;
        }
        EXPECT_TRUE(broken_files(w.data()).empty());
    }
}

// Many bad entries: the notice names the first dozen and counts the rest.
TEST(Settings, LongNoticeNamesADozenAndCountsTheRest) {
    WorkDir w;
    std::string points;
    for (int i = 0; i < 30; ++i) points += std::string(points.empty() ? "" : ", ") + "[" + std::to_string(i) + ", 1, 2]";
    spit(w.data() / "cfg.json", R"({"version": "2.10.0", "bf_map_points": {"L": [)" + points + "]}}");
    Variables v(w.root, testutil::ids());
    const std::string& msg = v.reset_cfg_data_msg;
    EXPECT_NE(msg.find("[11,1,2]"), std::string::npos) << msg;
    EXPECT_EQ(msg.find("[12,1,2]"), std::string::npos) << msg;
    EXPECT_NE(msg.find("18 more settings"), std::string::npos) << msg;
    EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 13) << msg;  // 12 entries, the count, the kept copy
    int logged = 0;
    for (const auto& l : w.log_lines()) logged += l.find("dropped (the map name is not a text)") != std::string::npos;
    EXPECT_EQ(logged, 30);
}

// Every entry filled with one value of each kind: an entry whose default is
// of another kind (or, for the server and the grab mode, outside 0 and 1)
// gets its default back and a warning naming it, so every reader of the
// settings finds the kind it reads.
TEST(Settings, EveryEntryOfTheWrongKindFallsBackToItsDefault) {
    const ordered_json fillers[] = {true, 7, 2.5, 5.0, "x", nullptr, ordered_json::array({1}), ordered_json{{"a", 1}}};
    const ordered_json defaults = static_tables::default_cfg();
    for (const ordered_json& filler : fillers) {
        SCOPED_TRACE(filler.dump());
        WorkDir w;
        ordered_json file = ordered_json::object();
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            if (!it.value().is_object()) file[it.key()] = filler;
        file["version"] = "2.10.0";
        spit(w.data() / "cfg.json", settings_file::dump(file));
        std::unique_ptr<Variables> v;
        ASSERT_NO_THROW(v = std::make_unique<Variables>(w.root, testutil::ids()));
        const std::vector<std::string> log = w.log_lines();
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            const std::string& key = it.key();
            const ordered_json& dflt = it.value();
            if (key == "version" || dflt.is_object()) continue;
            const ordered_json got = v->cfg_value(key);
            EXPECT_EQ(got.type(), dflt.type()) << key;
            const bool same_kind = (dflt.is_boolean() && filler.is_boolean()) ||
                                   (dflt.is_number_integer() && filler.is_number() && filler == 7) ||
                                   (dflt.is_number_integer() && filler.is_number() && filler == 5.0) ||
                                   (dflt.is_string() && filler.is_string()) ||
                                   ((key == "telegram_id" || key == "telegram_msg_name") && filler == 7);
            if (!same_kind) {
                EXPECT_EQ(got, dflt) << key;
                const bool logged = std::any_of(log.begin(), log.end(), [&](const std::string& l) {
                    return l.rfind("Variables|WARNING|settings entry '" + key + "'", 0) == 0;
                });
                EXPECT_TRUE(logged) << key;
            }
        }
        if (filler == 7) {
            EXPECT_EQ(v->cfg_value("slider_HP_min"), 7);  // the slider clamps it to its range
            EXPECT_EQ(v->cfg_value("server_type"), 0);
            EXPECT_EQ(v->cfg_value("bg_grab_mode"), 0);
        }
        if (filler == 5.0) {
            EXPECT_TRUE(v->cfg_value("slider_HP_min").is_number_integer());
        }
        if (filler == 7) {
            EXPECT_EQ(v->cfg_value("telegram_id"), "7");  // a chat id stored as a number
        }
        if (filler == "x") {
            EXPECT_EQ(v->cfg_value("now_language"), "x");
            EXPECT_EQ(v->cfg_value("hotkey_jump"), "SPACE");  // no key of that name
        }
        // Only the file's own faults are replaced: nothing is kept aside or written.
        EXPECT_TRUE(broken_files(w.data()).empty());
    }
}

// Key names: a key the engine can press stays, also where no selector offers
// it; any other name falls back to the entry's default, and the notice shown
// after the window opens says which entry held which name.
TEST(Settings, KeyNamesTheEngineCannotPressFallBackAndAreNoticed) {
    WorkDir w;
    spit(w.data() / "cfg.json", R"({"version": "2.10.0", "hotkey_map": "F13", "hotkey_jump": "F11", )"
                                R"("hotkey_bag": " ", "HP_low_click_hotkey": "MOUSE5", "resurrect_click_hotkey": " ", )"
                                R"("fixed_interval_click_hotkey_2": "="})");
    Variables v(w.root, testutil::ids());
    EXPECT_EQ(v.cfg_value("hotkey_map"), "M");
    EXPECT_EQ(v.cfg_value("hotkey_jump"), "F11");
    EXPECT_EQ(v.cfg_value("hotkey_bag"), "I");
    EXPECT_EQ(v.cfg_value("HP_low_click_hotkey"), " ");
    EXPECT_EQ(v.cfg_value("resurrect_click_hotkey"), " ");
    EXPECT_EQ(v.cfg_value("fixed_interval_click_hotkey_2"), "=");
    const std::string& msg = v.reset_cfg_data_msg;
    for (const char* part : {"hotkey_map", "F13", "hotkey_bag", "HP_low_click_hotkey", "MOUSE5"})
        EXPECT_NE(msg.find(part), std::string::npos) << part << " in " << msg;
    EXPECT_EQ(msg.find("F11"), std::string::npos) << msg;
    EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 2) << msg;
}

TEST(Settings, UnusableFileIsKeptAsideAndRebuilt) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"truncated", R"({"version": "2.10.0", "is_orb": tr)"},
        {"not json", "hello"},
        {"invalid utf-8", "{\"version\": \"2.10.0\", \"telegram_id\": \"\xff\"}"},
        {"byte-order mark", "\xEF\xBB\xBF{\"version\": \"2.10.0\"}"},
        {"array", R"([1, 2])"},
        {"number", "7"},
        {"no version", R"({"is_orb": true})"},
        {"two-part version", R"({"version": "2.10"})"},
        {"letter in version", R"({"version": "v2.10.0"})"},
        {"numeric version", R"({"version": 2})"},
        {"nested too deeply", R"({"version": "2.10.0", "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        WorkDir w;
        spit(w.data() / "cfg.json", text);
        Variables v(w.root, testutil::ids());
        auto kept = broken_files(w.data());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(slurp(kept[0]), text);
        EXPECT_EQ(kept[0].filename().string().rfind("cfg.json.broken-", 0), 0u);
        EXPECT_EQ(slurp(w.data() / "cfg.json"), kBootstrap);
        EXPECT_EQ(v.cfg_get<bool>("is_orb"), false);
        auto lines = w.log_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("Variables|WARNING|", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(kept[0].filename().string()), std::string::npos) << lines[0];
    }
}

// The load on a file held in memory (how the fuzz harness feeds it) is the
// load init_cfg runs on the settings file: the same settings, notice and
// bytes left as the file, and the disk of the object loading from memory
// stays as it was.
TEST(Settings, LoadThroughAnotherFileSideIsTheLoadOfTheSettingsFile) {
    const std::pair<const char*, std::string> cases[] = {
        {"clean", R"({"version": "2.10.0", "is_orb": true, "hotkey_jump": "F11"})"},
        {"unusable", R"({"version": "2.10.0", "is_orb": tr)"},
        {"dropped key, wrong kinds, key name",
         R"({"version": "2.10.0", "old": 1, "server_type": 2, "telegram_id": 12, "hotkey_map": "F13"})"},
        {"malformed point", R"({"version": "2.10.0", "bf_map_points": {"L": [["BF1_1", 1]]}})"},
        {"migrations", R"({"version": "2.1.0", "EPIC_HS_area": 3, "bf_map_points": {"L": [["BF3_3", 1.5, "2"]]}})"},
        {"reset and migrations", R"({"version": "1.0.0", "item_dict": 5})"},
    };
    WorkDir mem_dir;
    Variables mem(mem_dir.root, testutil::ids());
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        WorkDir w;
        spit(w.data() / "cfg.json", text);
        Variables disk(w.root, testutil::ids());
        const auto kept = broken_files(w.data());

        std::optional<std::string> bytes = text;
        int kept_aside = 0;
        SettingsFileSide side;
        side.read = [&] { return bytes; };
        side.write = [&](const std::string& b) { bytes = b; };
        side.keep_aside = [&] {
            ++kept_aside;
            bytes.reset();
            return kept.empty() ? std::string("nothing kept on disk") : kept[0].filename().string();
        };
        mem.load_cfg(side);
        mem.post_load_cfg(side);
        EXPECT_EQ(mem.cfg_snapshot(), disk.cfg_snapshot());
        EXPECT_EQ(mem.reset_cfg_data_msg, disk.reset_cfg_data_msg);
        EXPECT_EQ(bytes, slurp(w.data() / "cfg.json"));
        EXPECT_EQ(kept_aside, static_cast<int>(kept.size()));
    }
    EXPECT_EQ(slurp(mem_dir.data() / "cfg.json"), kBootstrap);
    EXPECT_TRUE(broken_files(mem_dir.data()).empty());
}

TEST(Settings, BracketsInsideTextsAreNotNesting) {
    WorkDir w;
    const std::string name = "\\\"" + std::string(100, '[');  // \" then a hundred brackets, inside one text
    spit(w.data() / "cfg.json", R"({"version": "2.10.0", "telegram_msg_name": ")" + name + "\"}");
    Variables v(w.root, testutil::ids());
    EXPECT_EQ(v.cfg_get<std::string>("telegram_msg_name"), "\"" + std::string(100, '['));
    EXPECT_TRUE(broken_files(w.data()).empty());
}

TEST(Settings, StartFailsWithoutDataFolderOrWithAFolderInTheWay) {
    WorkDir bare(false);
    EXPECT_THROW(Variables(bare.root, testutil::ids()), std::runtime_error);
    EXPECT_FALSE(fs::exists(bare.root / "data"));

    WorkDir w;
    fs::create_directory(w.data() / "cfg.json");
    EXPECT_THROW(Variables(w.root, testutil::ids()), std::exception);
    EXPECT_TRUE(fs::is_directory(w.data() / "cfg.json"));
    EXPECT_TRUE(broken_files(w.data()).empty());
}

TEST(Settings, MissingCalibrationTableEndsConstructionAfterTheFolders) {
    WorkDir w;
    fs::remove(w.data() / "pickle" / "BF5_7_private.pkl");
    try {
        Variables v(w.root, testutil::ids());
        FAIL();
    } catch (const pickle::PickleError& e) {
        EXPECT_NE(std::string(e.what()).find("data/pickle/BF5_7_private.pkl"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(w.data() / "cfg.json"));
    EXPECT_TRUE(fs::exists(w.data() / "log_viewer" / "source.json"));
}

TEST(SettingsFile, GoldenLayout) {
    ordered_json j = ordered_json::object();
    j["version"] = "2.10.0";
    j["b"] = {{"z", 1}, {"Z", true}, {"empty_list", ordered_json::array()}, {"empty_obj", ordered_json::object()}};
    j["a"] = ordered_json::array({ordered_json::array({"BF1_1", 10, 20}), nullptr, false, 1.5});
    j["text"] = "é掛\"\\\b\f\n\r\t\x01~\x7f😀";
    const std::string golden =
        "{\r\n"
        "  \"a\": [\r\n"
        "    [\r\n"
        "      \"BF1_1\",\r\n"
        "      10,\r\n"
        "      20\r\n"
        "    ],\r\n"
        "    null,\r\n"
        "    false,\r\n"
        "    1.5\r\n"
        "  ],\r\n"
        "  \"b\": {\r\n"
        "    \"Z\": true,\r\n"
        "    \"empty_list\": [],\r\n"
        "    \"empty_obj\": {},\r\n"
        "    \"z\": 1\r\n"
        "  },\r\n"
        "  \"text\": \"\\u00e9\\u639b\\\"\\\\\\b\\f\\n\\r\\t\\u0001~\\u007f\\ud83d\\ude00\",\r\n"
        "  \"version\": \"2.10.0\"\r\n"
        "}";
    EXPECT_EQ(settings_file::dump(j), golden);
    EXPECT_EQ(settings_file::dump(ordered_json::object()), "{}");

    WorkDir w;
    Variables v(w.root, testutil::ids());
    v.cfg_set("telegram_msg_name", "阿明");
    v.save_cfg();
    std::string saved = slurp(w.data() / "cfg.json");
    EXPECT_EQ(saved, settings_file::dump(v.cfg_snapshot()));
    EXPECT_NE(saved.find("\"telegram_msg_name\": \"\\u963f\\u660e\""), std::string::npos);
    EXPECT_EQ(ordered_json::parse(saved)["telegram_msg_name"], "阿明");
    // Nothing is left behind by the temporary-file write.
    for (const auto& e : fs::directory_iterator(w.data()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(SettingsFile, SavesKeepTheModeAndStaleTemporariesAreCleaned) {
    WorkDir w;
    {
        Variables v(w.root, testutil::ids());
        fs::permissions(w.data() / "cfg.json", fs::perms::owner_read | fs::perms::owner_write);
        v.cfg_set("is_orb", true);
        v.save_cfg();
        EXPECT_EQ(fs::status(w.data() / "cfg.json").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    // Left by saves that were killed part-way: a process that is gone (pid far
    // past any real one) and, not to be touched, our own live process and
    // names outside the pattern.
    const std::string own = ".cfg.json.tmp-" + std::to_string(::getpid()) + "-1";
    for (const std::string name : {".cfg.json.tmp-999999999-3", ".cfg.json.tmp-999999998-12", own.c_str(),
                                   ".cfg.json.tmp-abc-1", "cfg.json.tmp-999999999-1", ".cfg_2.json.tmp-999999999-1"})
        spit(w.data() / name, "{partial");
    Variables v(w.root, testutil::ids());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(w.data()))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected{".cfg.json.tmp-abc-1", own, ".cfg_2.json.tmp-999999999-1",
                                      "cfg.json.tmp-999999999-1"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(v.cfg_get<bool>("is_orb"));
    int warned = 0;
    for (const auto& l : w.log_lines()) warned += l.find("interrupted settings save") != std::string::npos;
    EXPECT_EQ(warned, 2);
}

// The repair of a dropped entry and the rebuild of an unusable file move the
// file aside and write a new one: the new one keeps the old one's mode, so a
// private file stays private, through a symbolic link too.
TEST(SettingsFile, RepairAndRebuildKeepTheMode) {
    struct Case {
        const char* what;
        std::string text;
        bool through_link;
        fs::perms mode;
    };
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
    const std::string bad_point = R"({"version": "2.10.0", "bf_map_points": {"L": [[5, 1, 2], ["BF1_1", 3, 4]]}})";
    const Case cases[] = {
        {"dropped farm point", bad_point, false, rw},
        {"not valid JSON", "{ not json", false, rw},
        {"dropped farm point, through a link", bad_point, true, rw},
        {"not valid JSON, through a link", "{ not json", true, rw},
        {"group-readable stays so", bad_point, false, rw | fs::perms::group_read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorkDir w;
        const fs::path real = c.through_link ? w.root / "real.json" : w.data() / "cfg.json";
        spit(real, c.text);
        fs::permissions(real, c.mode);
        if (c.through_link) fs::create_symlink(real, w.data() / "cfg.json");
        Variables v(w.root, testutil::ids());
        const auto kept = broken_files(real.parent_path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(slurp(kept[0]), c.text);
        EXPECT_EQ(fs::status(kept[0]).permissions() & fs::perms::all, c.mode);
        // Repaired: the settings as loaded; rebuilt: the first-start file.
        EXPECT_EQ(slurp(real), c.text == bad_point ? settings_file::dump(v.cfg_snapshot()) : kBootstrap);
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, c.mode);
        if (c.through_link) {
            EXPECT_TRUE(fs::is_symlink(w.data() / "cfg.json"));
        }
    }
}

// A settings file that is a symbolic link stays one: saves, repairs and the
// keeping aside of an unusable file happen at the file it leads to, in that
// file's folder. A link that leads nowhere gets its file; one that cannot
// lead anywhere stops the start with an error naming it.
TEST(SettingsFile, SymbolicLinkIsWrittenThroughAndKept) {
    WorkDir w;
    const fs::path elsewhere = w.root / "elsewhere";
    fs::create_directory(elsewhere);
    const fs::path real = elsewhere / "real.json";
    spit(real, R"({"version": "2.10.0", "is_orb": true})");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    // A chain: data/cfg.json -> data/hop.json -> ../elsewhere/real.json, both relative.
    fs::create_symlink("../elsewhere/real.json", w.data() / "hop.json");
    fs::create_symlink("hop.json", w.data() / "cfg.json");
    {
        Variables v(w.root, testutil::ids());
        EXPECT_TRUE(v.cfg_get<bool>("is_orb"));
        v.cfg_set("telegram_msg_name", "through the link");
        v.save_cfg();
        EXPECT_TRUE(fs::is_symlink(w.data() / "cfg.json"));
        EXPECT_TRUE(fs::is_symlink(w.data() / "hop.json"));
        EXPECT_EQ(fs::read_symlink(w.data() / "cfg.json"), "hop.json");
        EXPECT_EQ(slurp(real), settings_file::dump(v.cfg_snapshot()));
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        for (const fs::path& dir : {w.data(), elsewhere})
            for (const auto& e : fs::directory_iterator(dir))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    // A dropped farm point: the file as it was is kept beside the real file.
    const std::string bad = R"({"version": "2.10.0", "bf_map_points": {"L": [[5, 1, 2]]}})";
    spit(real, bad);
    {
        Variables v(w.root, testutil::ids());
        EXPECT_TRUE(fs::is_symlink(w.data() / "cfg.json"));
        EXPECT_EQ(slurp(real), settings_file::dump(v.cfg_snapshot()));
        const auto kept = broken_files(elsewhere);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(slurp(kept[0]), bad);
        EXPECT_NE(v.reset_cfg_data_msg.find(kept[0].string()), std::string::npos) << v.reset_cfg_data_msg;
        EXPECT_TRUE(broken_files(w.data()).empty());
    }
    // An unusable file behind the link: kept aside beside itself, the link stays.
    spit(real, "{ not json");
    {
        Variables v(w.root, testutil::ids());
        EXPECT_TRUE(fs::is_symlink(w.data() / "cfg.json"));
        EXPECT_EQ(slurp(real), kBootstrap);
        EXPECT_EQ(broken_files(elsewhere).size(), 2u);
        EXPECT_TRUE(broken_files(w.data()).empty());
    }
}

TEST(SettingsFile, SymbolicLinkThatLeadsNowhere) {
    {
        // Its folder exists: the first start makes the file there.
        WorkDir w;
        fs::create_symlink(w.root / "made.json", w.data() / "cfg.json");
        Variables v(w.root, testutil::ids());
        EXPECT_TRUE(fs::is_symlink(w.data() / "cfg.json"));
        EXPECT_EQ(slurp(w.root / "made.json"), kBootstrap);
        v.save_cfg();
        EXPECT_EQ(slurp(w.root / "made.json"), settings_file::dump(v.cfg_snapshot()));
    }
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name in data -> target
        const char* named;
    };
    const Case cases[] = {
        {"folder missing", {{"cfg.json", "no/such/folder/cfg.json"}}, "No such file or directory"},
        {"link to itself", {{"cfg.json", "cfg.json"}}, "loop of symbolic links"},
        {"two links in a loop", {{"cfg.json", "b.json"}, {"b.json", "cfg.json"}}, "loop of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorkDir w;
        for (const auto& [name, target] : c.links) fs::create_symlink(target, w.data() / name);
        try {
            Variables v(w.root, testutil::ids());
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("cannot write '" + (w.data() / "cfg.json").string() + "'"), std::string::npos) << what;
            EXPECT_NE(what.find(c.named), std::string::npos) << what;
        }
        for (const auto& [name, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(w.data() / name)) << name;
            EXPECT_EQ(fs::read_symlink(w.data() / name), target) << name;
        }
        EXPECT_TRUE(broken_files(w.data()).empty());
    }
}

// A value of another kind read from the settings names the file and the key.
TEST(Settings, WrongKindReadNamesTheFileAndTheKey) {
    WorkDir w;
    Variables v(w.root, testutil::ids());
    v.cfg_set("is_orb", "yes");
    try {
        (void)v.cfg_get<bool>("is_orb");
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("settings file 'data/cfg.json', entry 'is_orb'"), std::string::npos) << what;
        EXPECT_NE(what.find("type must be boolean"), std::string::npos) << what;
    }
    EXPECT_THROW((void)v.cfg_get<int>("no_such_key"), std::runtime_error);
}

TEST(Settings, InstanceFilesAndFolders) {
    WorkDir w;
    fs::create_directory(w.data() / "log_viewer_3");
    spit(w.data() / "log_viewer_3" / "source.json", R"({"20240101_00_00_00": {"text": "x", "img": ""}})");
    Variables v(w.root, testutil::ids());
    v.cfg_set("is_orb", true);
    v.switch_to_instance(3);
    EXPECT_EQ(v.CFG_JSON_FILE, "data/cfg_3.json");
    EXPECT_EQ(v.DEBUG_IMG_DIR, "data/debug_img_3");
    EXPECT_EQ(v.LOG_VIEWER_DIR, "data/log_viewer_3");
    EXPECT_EQ(v.LOG_VIEWER_SOURCE_JSON_FILE, "data/log_viewer_3/source.json");
    EXPECT_EQ(slurp(w.data() / "cfg_3.json"), kBootstrap);
    EXPECT_EQ(v.cfg_get<bool>("is_orb"), false);  // the instance's own settings, not instance 1's
    EXPECT_TRUE(fs::is_directory(w.data() / "debug_img_3"));
    EXPECT_EQ(slurp(w.data() / "log_viewer_3" / "source.json"), R"({"20240101_00_00_00": {"text": "x", "img": ""}})");
    EXPECT_EQ(slurp(w.data() / "cfg.json"), kBootstrap);
    EXPECT_EQ(slurp(w.data() / "log_viewer" / "source.json"), "{}");
    v.save_cfg();
    EXPECT_NE(slurp(w.data() / "cfg_3.json"), kBootstrap);
    EXPECT_EQ(slurp(w.data() / "cfg.json"), kBootstrap);
}

TEST(Settings, ConcurrentAccessToCfg) {
    WorkDir w;
    Variables v(w.root, testutil::ids());
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) v.cfg_set("bg_grab_mode", i);
    });
    std::thread saver([&] {
        for (int i = 0; i < 20; ++i) v.save_cfg();
    });
    for (int i = 0; i < 2000; ++i) EXPECT_GE(v.cfg_get<int>("bg_grab_mode"), 0);
    writer.join();
    saver.join();
    v.save_cfg();
    EXPECT_EQ(ordered_json::parse(slurp(w.data() / "cfg.json"))["bg_grab_mode"], 1999);
}

// ---------------------------------------------------------------- migrations

namespace {

const char* kNoticeA = "此版本重新優化過掛機點的設定, 以減少 BUG, 請重新設定掛機點 (AFK map farm points have been redesigned, please reset the farm points)";
const char* kNoticeB = "BF3_2 地圖掛機點需重新設定 (BF3_2 map farm points need to be reset)";
const char* kNoticeC = "與快捷鍵相關的設定需要重設 (Settings related to hotkeys need to be reset)";
const char* kNoticeD = "增加 BF3_3 地圖覆蓋, 所以增加 BF3_3_1 地圖掛機點, 原 BF3_3 地圖改為 BF3_3_0 \n(Added BF3_3_1 map farm points setting due to the addition of BF3_3 map overlay, the original BF3_3 map is changed to BF3_3_0)";
const char* kNoticeE = "BF4_4_1 地圖掛機點需重新設定 (BF4_4_1 map farm points need to be reset)";

std::string old_file(const std::string& version, const std::string& extra = "") {
    return R"({"version": ")" + version + R"(", )" + extra + R"(
      "bf_map_points": {"BF3 - Lv60": [["BF3_2", 1, 1], ["BF3_3", 2, 2], ["BF4_4_1", 3, 3]],
                        "EPIC_HS_110 - Lv110": [["EPIC_HS_110_0", 4, 4]]},
      "bf_map_points_private": {"BF3 - Lv60": [["BF3_2_private", 1, 1], ["BF3_3_private", 2, 2], ["BF4_4_1_private", 3, 3]]}})";
}

}  // namespace

TEST(Migrations, EveryDueRowRunsInOrder) {
    struct Case {
        std::string version;
        std::string rows;
    };
    const Case cases[] = {{"0.0.0", "ABCDE"}, {"1.9.10", "ABCDE"}, {"1.19.5", "ABCDE"}, {"1.19.6", "BCDE"},
                          {"1.20.0", "BCDE"}, {"1.22.0", "CDE"},   {"2.1.6", "DE"},     {"2.1.7", "E"},
                          {"2.5.0", "E"},     {"2.5.1", ""},       {"2.10.0", ""},      {"3.0.0", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        WorkDir w;
        spit(w.data() / "cfg.json", old_file(c.version));
        std::string before = slurp(w.data() / "cfg.json");
        Variables v(w.root, testutil::ids());
        auto has = [&](char r) { return c.rows.find(r) != std::string::npos; };

        std::string notice;
        const std::pair<char, const char*> notices[] = {{'A', kNoticeA}, {'B', kNoticeB}, {'C', kNoticeC},
                                                         {'D', kNoticeD}, {'E', kNoticeE}};
        for (const auto& [r, text] : notices)
            if (has(r)) notice += (notice.empty() ? "" : "\n") + std::string(text);
        EXPECT_EQ(v.reset_cfg_data_msg, notice);

        ordered_json g = v.cfg_value("bf_map_points"), p = v.cfg_value("bf_map_points_private");
        if (has('A')) {
            EXPECT_EQ(g, ordered_json::object());
        } else {
            std::string bf3 = g["BF3 - Lv60"].dump();
            EXPECT_EQ(bf3.find("\"BF3_2\"") == std::string::npos, has('B'));
            EXPECT_EQ(bf3.find("\"BF3_3_0\"") != std::string::npos, has('D'));
            EXPECT_EQ(bf3.find("\"BF4_4_1\"") == std::string::npos, has('E'));
            EXPECT_EQ(g.contains("EPIC_HS_118 - Lv118"), has('D'));
        }
        std::string priv = p["BF3 - Lv60"].dump();
        EXPECT_EQ(priv.find("\"BF3_2_private\"") == std::string::npos, has('B'));
        EXPECT_EQ(priv.find("\"BF3_3_0_private\"") != std::string::npos, has('D'));
        EXPECT_EQ(priv.find("\"BF4_4_1_private\"") == std::string::npos, has('E'));

        if (c.rows.empty()) {
            EXPECT_EQ(slurp(w.data() / "cfg.json"), before);
            EXPECT_EQ(v.cfg_get<std::string>("version"), c.version);
        } else {
            EXPECT_EQ(slurp(w.data() / "cfg.json"), settings_file::dump(v.cfg_snapshot()));
            EXPECT_EQ(v.cfg_get<std::string>("version"), "2.10.0");
        }
    }
}

TEST(Migrations, DungeonRenameAndCarriedOverKeys) {
    {
        WorkDir w;
        spit(w.data() / "cfg.json",
             old_file("2.1.6", R"("is_EPIC_HS_farm": true, "EPIC_HS_area": 1,
                 "bf_map_points_x": 0,)"));
        std::string text = slurp(w.data() / "cfg.json");
        // Points under both dungeon levels: the moved ones win.
        text.replace(text.find("\"EPIC_HS_110 - Lv110\""), 0,
                     R"("EPIC_HS_118 - Lv118": [["EPIC_HS_118_0", 9, 9]], )");
        spit(w.data() / "cfg.json", text);
        Variables v(w.root, testutil::ids());
        EXPECT_TRUE(v.cfg_get<bool>("is_EPIC_farm"));
        EXPECT_EQ(v.cfg_get<int>("EPIC_area"), 1);
        ordered_json g = v.cfg_value("bf_map_points");
        EXPECT_FALSE(g.contains("EPIC_HS_110 - Lv110"));
        EXPECT_EQ(g["EPIC_HS_118 - Lv118"].dump(), R"([["EPIC_HS_118_0",4,4]])");
        EXPECT_EQ(g["BF3 - Lv60"].dump(), R"([["BF3_2",1,1],["BF3_3_0",2,2]])");  // E removed BF4_4_1
    }
    {
        WorkDir w;
        spit(w.data() / "cfg.json", old_file("2.1.6", R"("is_EPIC_HS_farm": true, "EPIC_HS_area": null,)"));
        Variables v(w.root, testutil::ids());
        EXPECT_TRUE(v.cfg_get<bool>("is_EPIC_farm"));
        EXPECT_EQ(v.cfg_get<int>("EPIC_area"), 0);
    }
    {
        // Row B on a level holding only BF3_2 points keeps the level with an empty list.
        WorkDir w;
        spit(w.data() / "cfg.json", R"({"version": "1.20.0", "bf_map_points": {"L": [["BF3_2", 1, 1]]}})");
        Variables v(w.root, testutil::ids());
        EXPECT_EQ(v.cfg_value("bf_map_points").dump(), R"({"L":[]})");
    }
}
