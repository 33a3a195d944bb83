#include <gtest/gtest.h>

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
    EXPECT_EQ(w.log_lines(), (std::vector<std::string>{"Variables|INFO|delete cfg : []",
                                                       "Variables|INFO|add cfg : " + pyfmt::py_str_list(added)}));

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

TEST(Settings, MergeDropsUnknownKeysAndRepairsStaleContent) {
    WorkDir w;
    spit(w.data() / "cfg.json", R"({"version": "2.10.0", "old_key": 1, "is_orb": "yes",
        "item_dict": {"TP": "3", "Mana": "4"},
        "bf_map_points": {"BF1 - Lv40": [["BF1_1", 100.9, "200"], ["BF1_1", -3.7, " 7 "]], "empty": []}})");
    Variables v(w.root, testutil::ids());
    ordered_json cfg = v.cfg_snapshot();
    EXPECT_FALSE(cfg.contains("old_key"));
    EXPECT_EQ(cfg["is_orb"], "yes");
    EXPECT_EQ(cfg["item_dict"], ordered_json::object());
    EXPECT_EQ(cfg["bf_map_points"].dump(), R"({"BF1 - Lv40":[["BF1_1",100,200],["BF1_1",-3,7]],"empty":[]})");
    EXPECT_EQ(w.log_lines().at(0), "Variables|INFO|delete cfg : ['old_key']");
    EXPECT_EQ(cfg.size(), 91u);

    WorkDir w2;
    spit(w2.data() / "cfg.json", R"({"version": "2.10.0", "item_dict": {"-": "1", "Base": "2"}})");
    Variables v2(w2.root, testutil::ids());
    EXPECT_EQ(v2.cfg_value("item_dict").dump(), R"({"-":"1","Base":"2"})");
}

TEST(Settings, MalformedPointsFailTheLoad) {
    for (const char* points : {R"([["BF1_1", 1]])", R"([["BF1_1", 1, 2, 3]])", R"([["BF1_1", "x", 2]])",
                               R"([["BF1_1", 2.5e30, 2]])", R"("not a list")"}) {
        WorkDir w;
        std::string text = std::string(R"({"version": "2.10.0", "bf_map_points_private": {"L": )") + points + "}}";
        spit(w.data() / "cfg.json", text);
        EXPECT_THROW(Variables(w.root, testutil::ids()), std::runtime_error) << points;
        EXPECT_EQ(slurp(w.data() / "cfg.json"), text);
    }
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
