// The start step: every refusal with its box in both languages, the run
// fields, the plugin link in both input modes, the busy pop-up, the start
// delay and the map-navigation wiring.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "run_start_fixture.h"
#include "signal_recorder.h"

namespace fs = std::filesystem;
using run_start_test::RunStartFixture;

namespace {

struct RefusalCase {
    const char* name;
    std::function<void(RunStartFixture&)> setup;
    const char* zh_title;
    const char* zh_text;
    const char* en_title;
    const char* en_text;
};

void quellspire(RunStartFixture& f) {
    f.set("is_bf_farm", false);
    f.set("is_quellspire_farm", true);
    f.set("escape_method", 2);
    f.set("is_detect_atk_escape", true);
    f.set("is_auto_buy_water", false);
    f.set("is_bf_farm_start_directly", true);
    f.set("is_return_to_afk", false);
}

const char* const kR_en =
    "This level of farming location has not been set yet. Please set the farming point in the map setting on the "
    "left side";
const char* const kCheckBg = "請先使用左側欄位的 \"背景執行檢測\" 欄位, 確認背景執行功能是否能正常使用";
const char* const kCheckBg_en =
    "Please use the \"Background Execution Detection\" field on the left side to confirm whether the background "
    "execution function can be used normally";
const char* const kBound = "綁定失敗, 該視窗已被綁定, 請找到綁定該視窗的外掛, 停止運行後就能解綁";
const char* const kBound_en =
    "Bind failed, the window has been bound. Please find Tarnvellisk that binds the window and stop it to unbind.";

std::string base_key(RunStartFixture& f) { return f.v().cfg_get<std::string>("hotkey_shortcut_2"); }
std::string tp_key(RunStartFixture& f) { return f.v().cfg_get<std::string>("hotkey_shortcut_1"); }

const std::vector<RefusalCase>& refusal_cases() {
    static const std::vector<RefusalCase> cases = {
        {"A: boss search, even with battlefield farming", [](RunStartFixture& f) { f.set("is_search_zuve", true); },
         "錯誤", "由於激戰地圖大改, 激戰尋王目前無法使用", "ERROR",
         "Due to the major changes in the battlefield map, the search boss function is currently unavailable"},
        {"B: two modes", [](RunStartFixture& f) { f.set("is_EPIC_farm", true); }, "錯誤",
         "激戰掛機, Quellspire掛機, 副本掛機 只能選取一種模式", "ERROR",
         "Only one mode can be selected: BF AFK, Quellspire AFK, Dungeon AFK"},
        {"C: no mode", [](RunStartFixture& f) { f.set("is_bf_farm", false); }, "錯誤",
         "請選擇掛機模式: 激戰掛機, Quellspire掛機, 副本掛機", "ERROR",
         "Please select one mode: BF AFK, Quellspire AFK, Dungeon AFK"},
        {"D: tower without TP escape (first failing rule only)",
         [](RunStartFixture& f) {
             quellspire(f);
             f.set("escape_method", 1);
             f.set("is_auto_buy_water", true);
         },
         "錯誤", "目前只支援Quellspire(5樓以上)的瞬間移動逃跑掛機方式, 請改用瞬間移動逃跑", "ERROR",
         "Only support TP escape from Quellspire 5F or above, please use TP escape"},
        {"E: tower without attack escape",
         [](RunStartFixture& f) {
             quellspire(f);
             f.set("is_detect_atk_escape", false);
         },
         "錯誤", "Quellspire掛機需要勾選 \"被攻擊才需逃跑\"", "ERROR",
         "Quellspire Farm requires \"Escape when atk\" to be checked"},
        {"F: tower with restock",
         [](RunStartFixture& f) {
             quellspire(f);
             f.set("is_auto_buy_water", true);
         },
         "錯誤", "Quellspire掛機時, 不支援 \"偵測補品數量 自動回村補水\", 請取消勾選", "ERROR",
         "Auto buy supplies is invalid when Quellspire Farm"},
        {"G: tower not in place",
         [](RunStartFixture& f) {
             quellspire(f);
             f.set("is_bf_farm_start_directly", false);
         },
         "錯誤", "Quellspire掛機時, 需要勾選 \"原地開始\"", "ERROR", "Quellspire Farm requires \"Directly\" to be checked"},
        {"H: tower with return to AFK",
         [](RunStartFixture& f) {
             quellspire(f);
             f.set("is_return_to_afk", true);
         },
         "錯誤", "Quellspire掛機時, 不支援 \"自動返回掛機\", 請取消勾選", "ERROR",
         "\"Return back AFK\" is invalid when Quellspire Farm, please uncheck it"},
        {"I: battlefield with TP escape", [](RunStartFixture& f) { f.set("escape_method", 2); }, "錯誤",
         "血量過低逃跑, 請改用 \"返回據點\" 逃跑", "ERROR",
         "The current method of escaping from posts and shelters in the BF is no longer effective. Please use the "
         "return-base method to escape."},
        {"J: no Base slot", [](RunStartFixture& f) { f.set("item_dict", {{"TP", "1"}}); }, "錯誤",
         "據點返回卷軸 以及 瞬間移動卷軸沒設定，請根據遊戲中的數字快捷鍵(1~8)設定好，再按下開始掛機", "ERROR",
         "Base Return Scroll and Teleport Scroll are not set. Please set them according to the number hotkeys (1~8) "
         "in the game, and then press Start."},
        {"quick slot that does not exist",
         [](RunStartFixture& f) { f.set("item_dict", {{"TP", "1"}, {"Base", "9"}}); }, "錯誤",
         "設定檔 data/cfg.json 的 item_dict 把 Base 放在快捷欄 \"9\", 但沒有這個快捷欄, 請到設定頁的快捷欄位重新選擇, "
         "再按下開始掛機",
         "ERROR",
         "The setting item_dict in data/cfg.json puts Base in the quick slot \"9\", which does not exist. Please "
         "choose the quick slots again on the settings page, and then press Start."},
        {"quick slot that is not a text",
         [](RunStartFixture& f) { f.set("item_dict", {{"TP", "1"}, {"Base", "2"}, {"Blue", 3}}); }, "錯誤",
         "設定檔 data/cfg.json 的 item_dict 把 Blue 放在快捷欄 3, 但沒有這個快捷欄, 請到設定頁的快捷欄位重新選擇, "
         "再按下開始掛機",
         "ERROR",
         "The setting item_dict in data/cfg.json puts Blue in the quick slot 3, which does not exist. Please choose "
         "the quick slots again on the settings page, and then press Start."},
        {"K: blank selector entry",
         [](RunStartFixture& f) { f.h.main_app().update([](MainAppSnapshot& s) { s.select_window_index = 0; }); },
         "WARNING", "請選擇一個有效的遊戲視窗", "WARNING", "Please select a valid game window"},
        {"L: window gone", [](RunStartFixture& f) { f.h.desktop().remove_window(f.h.game_window()); }, "ERROR",
         "視窗不存在, 請重新整理視窗列表", "ERROR", "Window does not exist, please refresh the window list"},
        {"N: minimised", [](RunStartFixture& f) { f.h.desktop().set_iconified(f.h.game_window(), true); }, "錯誤",
         "請勿把遊戲視窗縮下去", "錯誤", "Do not minimize the game window"},
        {"O: 1280 x 721",
         [](RunStartFixture& f) { f.h.desktop().set_client_rect(f.h.game_window(), {300, 150, 1580, 871}); },
         "錯誤", "請到遊戲設定 -> 環境 -> 畫面設定選擇 \"視窗模式\", 畫面大小選擇 \"1280 x 720\"", "ERROR",
         "Go to Duskmere Settings -> Environment -> Grapics -> Display settings: \"Windowed\", Display size: \"1280 x "
         "720\""},
        {"P: models not loaded", [](RunStartFixture& f) { f.v().load_ai_done = false; }, "錯誤",
         "AI模型還沒載入完成, 請稍後再試", "ERROR", "AI model is not loaded yet, please try again later"},
        {"Q: attack escape without low-HP escape",
         [](RunStartFixture& f) {
             f.set("is_detect_HP", false);
             f.set("is_detect_atk_escape", true);
         },
         "錯誤", "\"被攻擊才需逃跑\" 需要啟用 \"低血量逃跑\" 功能", "ERROR",
         "\"Escape when atk\" requires \"Low HP escape\" to be enabled"},
        {"R: level without points", [](RunStartFixture& f) { f.set("bf_map_points", {{"BF3 - Lv90", nlohmann::json::array()}}); },
         "錯誤", "此等級的掛機地點尚未設定 (激戰), 請到外掛左側欄位的 \"地圖\" 設定掛機點", "ERROR", kR_en},
        {"R: private server reads its own table",
         [](RunStartFixture& f) {
             f.set("server_type", 1);
             f.set("bf_map_points_private", nlohmann::json::object());
         },
         "錯誤", "此等級的掛機地點尚未設定 (激戰), 請到外掛左側欄位的 \"地圖\" 設定掛機點", "ERROR", kR_en},
        {"S: dungeon level without points",
         [](RunStartFixture& f) {
             f.set("is_bf_farm", false);
             f.set("is_EPIC_farm", true);
             f.h.main_app().update([](MainAppSnapshot& s) { s.EPIC_area_text = "EPIC_HS_90 - Lv90"; });
         },
         "錯誤", "此等級的掛機地點尚未設定 (副本掛機), 請到外掛左側欄位的 \"地圖\" 設定掛機點", "ERROR", kR_en},
        {"T: low-HP hotkey on the Base key",
         [](RunStartFixture& f) {
             f.set("is_HP_low_click_num_2", true);
             f.set("HP_low_click_hotkey_2", base_key(f));
         },
         "錯誤", "請勿將據點回城卷軸 或 瞬移卷軸 設定為 HP 過低按下的快捷鍵", "ERROR",
         "Please do not set the Base Return Scroll or Teleport Scroll to the hotkey for low HP detection"},
        {"U: interval hotkey on the TP key",
         [](RunStartFixture& f) {
             f.set("is_fixed_interval_click_num", true);
             f.set("fixed_interval_click_hotkey", tp_key(f));
         },
         "錯誤", "請勿將據點回城卷軸 或 瞬移卷軸 設定為 固定間隔按下的快捷鍵", "ERROR",
         "Please do not set the Base Return Scroll or Teleport Scroll to the hotkey for fixed interval detection"},
        {"V: resurrection hotkey on the TP key",
         [](RunStartFixture& f) {
             f.set("is_detect_dead", true);
             f.set("resurrect_click_hotkey", tp_key(f));
         },
         "錯誤", "請勿將據點回城卷軸 或 瞬移卷軸 設定為 死亡復活按下的快捷鍵", "ERROR",
         "Please do not set the Base Return Scroll or Teleport Scroll to the hotkey for resurrection"},
        {"message A: background-mode test running", [](RunStartFixture& f) { f.v().dm_debug_start_flag = true; },
         "錯誤", "請先到左側欄位的 \"背景執行\" 頁面, 停止操作後再開始掛機", "ERROR",
         "Please go to the \"Background Execution\" page on the left side to stop the operation before starting the "
         "botting"},
        {"message B: server program missing",
         [](RunStartFixture& f) { fs::remove(f.data_dir() / dm_plugin::dm_server_file_name()); }, "錯誤",
         "找不到 data/dm_server 檔案, 請重新下載完整安裝包進行安裝, 或是將 app/ 資料夾整個加到防毒白名單",
         "ERROR",
         "Cannot find the data/dm_server file. Please re-download the complete installation package to "
         "install. Or add the app/ folder to the antivirus whitelist."},
        {"server program present but not executable",
         [](RunStartFixture& f) {
             fs::permissions(f.data_dir() / dm_plugin::dm_server_file_name(),
                             fs::perms::owner_read | fs::perms::owner_write);
         },
         "錯誤", "app/data/ 內的背景伺服器程式無法執行, 請重新下載完整安裝包進行安裝, 或確認該檔案有執行權限",
         "ERROR",
         "The plugin server program in app/data/ cannot be run. Please re-download the complete installation "
         "package to install, or make sure the file may be executed."},
        {"message C: plugin file missing",
         [](RunStartFixture& f) { fs::remove(f.data_dir() / "DM" / dm_plugin::dm_plugin_file_names().back()); },
         "錯誤", "app/data/DM/ 資料夾內檔案不完整, 請重新下載完整安裝包進行安裝, 或是將 app/ 資料夾整個加到防毒白名單",
         "ERROR",
         "The files in the app/data/DM/ folder are incomplete. Please re-download the complete installation package "
         "to install. Or add the app/ folder to the antivirus whitelist."},
        {"message D: init refused", [](RunStartFixture& f) { f.answer("init", {{"ok", false}}); }, "錯誤", kCheckBg,
         "ERROR", kCheckBg_en},
        {"message D: setpath refused", [](RunStartFixture& f) { f.answer("setpath", {{"ok", false}}); }, "錯誤",
         kCheckBg, "ERROR", kCheckBg_en},
        {"message D: bind refused (background)",
         [](RunStartFixture& f) {
             f.h.main_app().update([](MainAppSnapshot& s) { s.is_bg_mode_checked = true; });
             f.answer("bind", {{"ok", false}, {"error", "no such window"}});
         },
         "錯誤", kCheckBg, "ERROR", kCheckBg_en},
        {"message E: bound elsewhere (background)",
         [](RunStartFixture& f) {
             f.h.main_app().update([](MainAppSnapshot& s) { s.is_bg_mode_checked = true; });
             f.answer("bind", {{"ok", false}, {"error", "already bound"}});
         },
         "ERROR", kBound, "ERROR", kBound_en},
        {"message E: bound elsewhere (foreground)",
         [](RunStartFixture& f) { f.answer("is_bind", {{"ok", true}, {"is_bind", 1}}); }, "ERROR", kBound, "ERROR",
         kBound_en},
        {"message E: bound elsewhere, answered as JSON true",
         [](RunStartFixture& f) { f.answer("is_bind", {{"ok", true}, {"is_bind", true}}); }, "ERROR", kBound, "ERROR",
         kBound_en},
        {"message F: is_bind refused", [](RunStartFixture& f) { f.answer("is_bind", {{"ok", false}}); }, "ERROR",
         kCheckBg, "ERROR", kCheckBg},
    };
    return cases;
}

}  // namespace

TEST(RunStartRefusals, EachRowShowsItsBoxInBothLanguagesAndRefuses) {
    for (const RefusalCase& c : refusal_cases()) {
        for (const bool zh : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (zh ? " [zh-TW]" : " [en-US]"));
            RunStartFixture f;
            f.set("now_language", zh ? "zh-TW" : "en-US");
            c.setup(f);
            EXPECT_FALSE(f.g().start_game_task());
            const auto boxes = f.boxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].first, zh ? c.zh_title : c.en_title);
            EXPECT_EQ(boxes[0].second, zh ? c.zh_text : c.en_text);
            // The busy pop-up opened first and is left to the game loop.
            EXPECT_EQ(f.h.signals().names().front(), "activate_loading_win_Signal");
            EXPECT_FALSE(f.v().loading_close_flag.load());
        }
    }
}

TEST(RunStartValidation, GameWindowLineNamesItsThreadAndProcess) {
    engine_test::LogCapture log;
    RunStartFixture f;
    ASSERT_TRUE(f.g().start_game_task());
    // The fake desktop names no owner: both read 0.
    EXPECT_EQ(log.count("INFO|Game_Ctrl|game hwnd: " + std::to_string(f.h.game_window()) + ", tid: 0, pid: 0\n"), 1)
        << log.text();
}

TEST(RunStartRefusals, TelegramOffSkipsTheNameCheck) {
    RunStartFixture f;
    f.set("is_telegram_id", false);
    f.set("telegram_id", "12345");
    f.set("telegram_msg_name", "bad name!");
    ASSERT_TRUE(f.g().start_game_task());
    EXPECT_EQ(f.g().telegram_id, "0");
    EXPECT_EQ(f.g().telegram_msg_name, "tester");
    EXPECT_TRUE(f.boxes().empty());
}

TEST(RunStartRefusals, TowerFarmingWithItsRulesPassesAndKeepsThePoints) {
    RunStartFixture f;
    quellspire(f);
    f.g().bf_map_points = {{"KEEP", 1, 2}};
    ASSERT_TRUE(f.g().start_game_task());
    EXPECT_EQ(f.g().bf_map_points, (std::vector<FarmPoint>{{"KEEP", 1, 2}}));
    EXPECT_EQ(f.g().bf_farm_state, "arrival");
    EXPECT_TRUE(f.g().is_auto_on_off_success);
}

TEST(RunStartRefusals, HotkeyOnAScrollKeyWithItsRuleOffIsAccepted) {
    RunStartFixture f;
    f.set("is_HP_low_click_num", false);
    f.set("HP_low_click_hotkey", base_key(f));
    EXPECT_TRUE(f.g().start_game_task());
}

// ------------------------------------------------------------- run fields

TEST(RunStartFields, GeometryLevelsPointsAndTimers) {
    RunStartFixture f;
    f.h.desktop().set_client_rect(f.h.game_window(), {100, 50, 1380, 770});
    f.set("dismantle_time", 2);
    f.set("fixed_interval_click_num_time", 62);
    f.set("fixed_interval_click_num_2_time", 0);
    f.set("slider_resurrect_limit", 7);
    f.set("zuve_area", 2);
    f.g().state = "go_base";
    f.g().escape_num_list = {1.0};
    const double t0 = f.h.clock().now();
    ASSERT_TRUE(f.g().start_game_task());
    Game_Ctrl& g = f.g();

    EXPECT_EQ((std::vector<int>{g.x1, g.y1, g.w, g.h, g.x2, g.y2}), (std::vector<int>{100, 50, 1280, 720, 1380, 770}));
    EXPECT_DOUBLE_EQ(g.w_ratio, 2.0);
    EXPECT_DOUBLE_EQ(g.h_ratio, 1.125);
    EXPECT_EQ(g.BF_MAP, "BF3");
    EXPECT_EQ(g.BF_OBJECT_NAME, "bf_3");
    EXPECT_EQ(g.ENTER_TO_BF_NAME, "enter_to_bf_3");
    EXPECT_EQ(g.EPIC_MAP, "EPIC_TS_97");
    EXPECT_EQ(g.bf_map_points, (std::vector<FarmPoint>{{"BF3_0", 100, 200}, {"BF3_1", 300, 400}}));
    EXPECT_EQ(g.bf_farm_state, "init");
    EXPECT_FALSE(g.is_auto_on_off_success);
    EXPECT_EQ(g.state, "normal");
    EXPECT_TRUE(g.escape_num_list.empty());
    EXPECT_EQ(g.dead_num_max, 7);
    EXPECT_DOUBLE_EQ(g.dismantle_timeout, 7200.0);
    EXPECT_EQ(g.fixed_interval_click_num_time, 180);
    EXPECT_EQ(g.fixed_interval_click_num_2_time, 1);
    EXPECT_DOUBLE_EQ(g.dismantle_time, t0);
    EXPECT_DOUBLE_EQ(g.escape_cd_time, t0 - 15.0);
    EXPECT_DOUBLE_EQ(g.group_monster_time, t0);
    EXPECT_GE(g.bf_farm_search_zuve_timeout, t0 + 1.0);  // renewed after the pop-up's second
    EXPECT_TRUE(f.v().trigger_stop_from_button.load());
    // Boss walk of the navigator: area 2 wraps (7 .. max, 0 .. 1).
    EXPECT_EQ(g.map_nav.zuve_id_begin, 7);
    EXPECT_EQ(g.map_nav.zuve_id_end, 1);
    EXPECT_EQ(g.map_nav.zuve_id_range_list,
              map_navigation::zuve_id_range_list_for(7, 1, g.map_nav.max_zuve_id));
    EXPECT_EQ(g.map_nav.now_zuve_id, -1);
    EXPECT_EQ(g.map_nav.w, 1280);
}

TEST(RunStartFields, LatencyOptionSetsVotesAndPause) {
    struct Row {
        int speed, combat_vote;
        double pause;
    };
    for (const Row r : {Row{0, 4, 0.1}, Row{1, 3, 0.4}, Row{2, 2, 1.0}}) {
        SCOPED_TRACE(r.speed);
        RunStartFixture f;
        f.set("ai_infer_speed", r.speed);
        ASSERT_TRUE(f.g().start_game_task());
        EXPECT_EQ(f.g().auto_on_off_success_num, r.combat_vote);
        EXPECT_EQ(f.g().detect_warning_escape_success_num, 2);
        EXPECT_DOUBLE_EQ(f.g().wait_time, r.pause);
        EXPECT_DOUBLE_EQ(f.g().map_nav.wait_time, r.pause);
    }
}

TEST(RunStartFields, FarmPointsByModeAndServer) {
    {
        RunStartFixture f;  // private server, battlefield
        f.set("server_type", 1);
        ASSERT_TRUE(f.g().start_game_task());
        EXPECT_EQ(f.g().bf_map_points, (std::vector<FarmPoint>{{"BF3_0_private", 7, 8}}));
    }
    {
        RunStartFixture f;  // dungeon
        f.set("is_bf_farm", false);
        f.set("is_EPIC_farm", true);
        ASSERT_TRUE(f.g().start_game_task());
        EXPECT_EQ(f.g().bf_map_points, (std::vector<FarmPoint>{{"EPIC_TS_97_0", 5, 6}}));
    }
}

// ---------------------------------------------------------- plugin link

TEST(RunStartLink, ForegroundChecksTheBindingAndLetsGoOfThePipe) {
    RunStartFixture f;
    const auto other = f.h.desktop().add_window("Other", "Other", {0, 0, 100, 100});
    f.h.desktop().set_foreground(other);
    ASSERT_TRUE(f.g().start_game_task());

    EXPECT_EQ(f.commands(), (std::vector<std::string>{"init", "setpath", "is_bind"}));
    const auto req = dmtest::Json::parse(f.srv.requests().at(1));
    EXPECT_EQ(req["dm_path"], fs::absolute(f.data_dir() / "DM").lexically_normal().string());
    EXPECT_EQ(dmtest::Json::parse(f.srv.requests().at(2))["hwnd"], static_cast<std::int64_t>(f.h.game_window()));
    EXPECT_FALSE(f.g().dm->connected());
    ASSERT_TRUE(f.g().dm->server_process());
    EXPECT_FALSE(f.v().start_flag_dm_init_done.load());
    EXPECT_FALSE(f.v().cfg_get<bool>("is_bg_mode"));
    EXPECT_DOUBLE_EQ(f.g().drag_len_ratio, 1.0);
    EXPECT_TRUE(f.v().loading_close_flag.load());
    EXPECT_EQ(f.h.desktop().foreground_window(), f.h.game_window());
    // The busy pop-up stayed up one second of engine time.
    EXPECT_GE(f.h.clock().now() - f.g().start_game_time, 1.0);
}

TEST(RunStartLink, BackgroundBindsAndWaitsForTheKeepAliveMark) {
    RunStartFixture f;
    f.h.main_app().update([](MainAppSnapshot& s) { s.is_bg_mode_checked = true; });
    f.simulate_keep_alive();
    const auto other = f.h.desktop().add_window("Other", "Other", {0, 0, 100, 100});
    f.h.desktop().set_foreground(other);
    ASSERT_TRUE(f.g().start_game_task());

    const auto cmds = f.commands();
    ASSERT_GE(cmds.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(cmds.begin(), cmds.begin() + 4)),
              (std::vector<std::string>{"init", "setpath", "bind", "ping"}));
    EXPECT_TRUE(f.g().dm->connected());
    EXPECT_TRUE(f.v().start_flag_dm_init_done.load());
    EXPECT_TRUE(f.v().cfg_get<bool>("is_bg_mode"));
    EXPECT_DOUBLE_EQ(f.g().drag_len_ratio, 0.7);
    EXPECT_EQ(f.h.desktop().foreground_window(), other);  // never brought forward in background mode
}

TEST(RunStartLink, KeepAliveMarkThatNeverComesRefusesWithAMessage) {
    RunStartFixture f;
    f.h.main_app().update([](MainAppSnapshot& s) { s.is_bg_mode_checked = true; });
    f.set("now_language", "en-US");
    EXPECT_FALSE(f.g().start_game_task());
    ASSERT_EQ(f.boxes().size(), 1u);
    EXPECT_EQ(f.boxes()[0].first, "ERROR");
    EXPECT_NE(f.boxes()[0].second.find("does not respond"), std::string::npos);
}

TEST(RunStartLink, ServerThatNeverOpensThePipeRefusesWithAMessage) {
    RunStartFixture f;
    f.srv.stop();
    f.g().dm_connect_timeout = 5.0;
    EXPECT_FALSE(f.g().start_game_task());
    ASSERT_EQ(f.boxes().size(), 1u);
    EXPECT_NE(f.boxes()[0].second.find("外掛伺服器沒有回應"), std::string::npos);
}

TEST(RunStartLink, TheConnectingThreadAloneDecidesTheOutcome) {
    // A connection made at the deadline counts: the start goes on.
    {
        RunStartFixture f;
        f.g().dm_connect_timeout = 0.0;
        EXPECT_TRUE(f.g().start_game_task());
        EXPECT_TRUE(f.boxes().empty());
        EXPECT_TRUE(f.v().start_flag.load());
    }
    // A time-out is refused with its box; the user's start request is left
    // alone (nothing but the user and the loop's own stop step clears it).
    {
        RunStartFixture f;
        f.srv.stop();
        f.g().dm_connect_timeout = 5.0;
        EXPECT_FALSE(f.g().start_game_task());
        EXPECT_EQ(f.boxes().size(), 1u);
        EXPECT_TRUE(f.v().start_flag.load());
        EXPECT_LT(f.g().dm_connect_deadline.load(), 0.0);  // no deadline outlives the attempt
    }
}

TEST(RunStartLink, OtherLinkFailuresAreShownWithTheirReason) {
    RunStartFixture f;
    f.set("now_language", "en-US");
    f.srv.set_handler([](const dmtest::Json& req) {
        if (req.value("cmd", "") == "init")
            return dmtest::FakePluginServer::frame(dm_plugin::DM_Client::TYPE_JSON, "not json {");
        return dmtest::FakePluginServer::json(dmtest::Json{{"ok", true}});
    });
    EXPECT_FALSE(f.g().start_game_task());
    ASSERT_EQ(f.boxes().size(), 1u);
    EXPECT_EQ(f.boxes()[0].first, "ERROR");
    EXPECT_EQ(f.boxes()[0].second.rfind("Cannot link to the plugin server", 0), 0u) << f.boxes()[0].second;
    EXPECT_NE(f.boxes()[0].second.find("("), std::string::npos);  // with its reason
}

TEST(RunStartLink, StopDuringTheLinkWaitEndsSilently) {
    RunStartFixture f;
    f.h.main_app().update([](MainAppSnapshot& s) { s.is_bg_mode_checked = true; });
    Variables* v = &f.v();
    f.h.clock().set_on_sleep([v](double) {
        if (v->start_flag_dm_init_done.load()) v->start_flag = false;
    });
    EXPECT_FALSE(f.g().start_game_task());
    EXPECT_TRUE(f.boxes().empty());
}

TEST(RunStartDelay, CountsDownOnTheLogLabelAndStopEndsIt) {
    {
        RunStartFixture f;
        f.set("is_delay_start", true);
        f.set("delay_start_sec", 2);
        f.set("delay_start_min", 0);
        ASSERT_TRUE(f.g().start_game_task());
        std::vector<std::string> texts;
        for (const auto& e : f.h.signals().of("set_label_log_Signal")) texts.push_back(e.args.at(0));
        EXPECT_EQ(texts, (std::vector<std::string>{"等待 2 秒後開始執行", "等待 1 秒後開始執行"}));
        EXPECT_EQ(f.h.signals().of("widget_enable_to_start").size(), 1u);
    }
    {
        RunStartFixture f;
        f.set("is_delay_start", true);
        f.set("delay_start_sec", 30);
        f.set("delay_start_min", 1);
        Variables* v = &f.v();
        engine_test::SignalRecorder* rec = &f.h.signals();
        f.h.clock().set_on_sleep([rec, v](double) {
            if (rec->of("set_label_log_Signal").size() == 5) v->start_flag = false;
        });
        EXPECT_FALSE(f.g().start_game_task());
        EXPECT_TRUE(f.boxes().empty());
        EXPECT_EQ(f.h.signals().of("set_label_log_Signal").size(), 5u);
        EXPECT_EQ(f.h.signals().of("set_label_log_Signal").front().args.at(0), "等待 90 秒後開始執行");
    }
}

// ---------------------------------------------------------- log viewer

TEST(RunStartLogViewer, PrunesEntriesOlderThanSevenDays) {
    RunStartFixture f;
    const fs::path folder = f.v().abs_path(f.v().LOG_VIEWER_DIR);
    fs::create_directories(folder);
    // Virtual start time 1700000000 = 2023-11-15 06:13:20 UTC+8.
    const std::string old_key = "20231108_06_13_19";   // 7 days + 1 s before
    const std::string edge_key = "20231108_06_13_20";  // exactly 7 days before
    std::ofstream(folder / (old_key + ".jpg")) << "x";
    std::ofstream(folder / (edge_key + ".jpg")) << "x";
    std::ofstream(folder / "stray.txt") << "x";
    std::ofstream(folder / "source.json")
        << "{\"" << old_key << "\": {\"text\": \"a\", \"img\": \"" << old_key << ".jpg\"}, \"" << edge_key
        << "\": {\"text\": \"b\", \"img\": \"" << edge_key << ".jpg\"}}";
    ASSERT_TRUE(f.g().start_game_task());
    EXPECT_FALSE(fs::exists(folder / (old_key + ".jpg")));
    EXPECT_TRUE(fs::exists(folder / (edge_key + ".jpg")));
    EXPECT_FALSE(fs::exists(folder / "stray.txt"));
    std::ifstream in(folder / "source.json");
    const auto j = nlohmann::ordered_json::parse(in);
    EXPECT_FALSE(j.contains(old_key));
    EXPECT_TRUE(j.contains(edge_key));
}

// ------------------------------------------------------- map navigation

TEST(RunStartMapNavigation, BossTableGoodMissingOrDamaged) {
    {
        RunStartFixture f;
        ASSERT_TRUE(f.g().start_game_task());
        EXPECT_GE(f.g().map_nav.max_zuve_id, 0);
        EXPECT_EQ(f.g().map_nav.zuve_id_pickle_file_name, run_start_test::kBossTable);
    }
    {
        RunStartFixture f;
        fs::remove(f.data_dir() / run_start_test::kBossTable);
        EXPECT_FALSE(f.g().start_game_task());
        ASSERT_EQ(f.boxes().size(), 1u);
        EXPECT_EQ(f.boxes()[0], (std::pair<std::string, std::string>{"ERROR", "缺少 data/bf_out_info.pickle 檔案"}));
    }
    {
        RunStartFixture f;
        std::ofstream(f.data_dir() / run_start_test::kBossTable, std::ios::trunc) << "not a pickle";
        EXPECT_FALSE(f.g().start_game_task());
        ASSERT_EQ(f.boxes().size(), 1u);
        EXPECT_EQ(f.boxes()[0].first, "ERROR");
        EXPECT_TRUE(f.commands().empty());  // refused before the plugin server
    }
    {
        RunStartFixture f;  // a selector index the lookup does not know
        f.h.main_app().update([](MainAppSnapshot& s) { s.zuve_area_in_out_index = 3; });
        EXPECT_FALSE(f.g().start_game_task());
        ASSERT_EQ(f.boxes().size(), 1u);
        EXPECT_EQ(f.boxes()[0],
                  (std::pair<std::string, std::string>{"ERROR", "comboBox_zuve_area_in_out index error"}));
    }
}

TEST(RunStartMapNavigation, NavigatorServicesReachTheController) {
    RunStartFixture f;
    f.h.set_running();
    f.h.clear_records();
    map_navigation::MapNavContext& c = f.g().map_nav.ctx;
    c.mouse_click_left({10, 20});
    c.press_esc();
    const auto ev = f.h.events();
    const bool clicked = std::any_of(ev.begin(), ev.end(), [](const platform::InputEvent& e) {
        return e.kind == platform::InputEvent::Kind::Click && e.to == platform::Point{310, 170};
    });
    const bool esc = std::any_of(ev.begin(), ev.end(), [](const platform::InputEvent& e) {
        return e.kind == platform::InputEvent::Kind::KeyDown && e.vk_code == 27;
    });
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(esc);
    EXPECT_DOUBLE_EQ(c.time(), f.h.clock().now());
    c.trigger_QMessageBox("t", "x");
    EXPECT_EQ(f.boxes().back(), (std::pair<std::string, std::string>{"t", "x"}));
    f.v().start_flag = false;
    EXPECT_THROW(c.check_breakloop(1.0), BreakLoopException);
}

// ------------------------------------------------------------- settings of the wrong kind

// A settings file whose every entry holds a value of one wrong kind is loaded
// and a run of the real loop is started on it: the start is accepted or
// refused with its box, and nothing ends on a type error.
TEST(RunStartSettings, EntriesOfTheWrongKindNeverEndARun) {
    const nlohmann::ordered_json fillers[] = {true, 5, 2.5, "F13", nullptr, nlohmann::ordered_json::array()};
    for (const auto& filler : fillers) {
        SCOPED_TRACE(filler.dump());
        engine_test::LogCapture log;
        RunStartFixture f;
        std::error_code ec;
        fs::create_symlink(fs::path(DM_SOURCE_DIR) / "data" / "digit.pt", f.data_dir() / "digit.pt", ec);
        const cv::Mat blank = f.h.blank_frame();
        f.h.desktop().set_frame_source([blank](const platform::Rect&) { return blank.clone(); });
        f.h.main_app().update([](MainAppSnapshot& s) { s.ai_infer_speed_text = "中 (Medium)"; });

        nlohmann::ordered_json cfg = f.v().cfg_snapshot();
        for (auto it = f.v().now_default_cfg.begin(); it != f.v().now_default_cfg.end(); ++it)
            if (it.key() != "version" && !it.value().is_object()) cfg[it.key()] = filler;
        std::ofstream(f.data_dir() / "cfg.json", std::ios::binary | std::ios::trunc) << cfg.dump();
        f.v().init_cfg("data/cfg.json");

        int sleeps = 0;
        f.h.clock().set_on_sleep([&](double s) {
            if (++sleeps == 60) f.v().start_flag = false;
            if (sleeps > 60 && s == 0.3 && f.v().do_stop_task_run_model.load()) f.v().on_closing_flag = true;
        });
        f.v().start_flag = true;
        EXPECT_NO_THROW(f.g().run_model());
        EXPECT_FALSE(f.v().is_exception.load()) << log.text();
        EXPECT_EQ(log.count("type_error"), 0) << log.text();
        // With no entry of a fitting kind the settings are the defaults, which
        // start a run: the passes ran too.
        if (!filler.is_boolean() && !filler.is_number_integer()) {
            EXPECT_EQ(log.count("init_start_run_model DONE"), 1) << log.text();
            EXPECT_GT(f.h.detector().predict_count(), 0);
        }
    }
}

// A farm point that reaches the start without the load's check (set while
// the program runs) fails with an error that names the settings file, the
// key and the point, which the run's last catch shows.
TEST(RunStartSettings, UnusablePointNamesTheFileAndTheKey) {
    RunStartFixture f;
    f.set("bf_map_points", {{"BF3 - Lv90", {{5, 600, 300}}}});
    try {
        f.g().start_game_task();
        ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("settings file 'data/cfg.json', entry 'bf_map_points'"), std::string::npos) << what;
        EXPECT_NE(what.find("[5,600,300]"), std::string::npos) << what;
        EXPECT_NE(what.find("type must be string"), std::string::npos) << what;
    }
}
