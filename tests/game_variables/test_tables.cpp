#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "common/pickle_reader.h"
#include "game_variables/variables.h"
#include "work_dir.h"

using nlohmann::ordered_json;
using testutil::slurp;
using testutil::spit;
using testutil::WorkDir;
namespace fs = std::filesystem;

TEST(Tables, KeyCodesAndHotkeyNames) {
    const auto& vk = static_tables::vk_codes();
    ASSERT_EQ(vk.size(), 89u);
    std::map<std::string, int> m(vk.begin(), vk.end());
    EXPECT_EQ(m.size(), 89u);
    const std::pair<const char*, int> spot[] = {{"A", 65}, {"Z", 90}, {"0", 48}, {"F10", 121}, {"F12", 123},
                                                {"ENTER", 13}, {"SHIFT_R", 161}, {"DOWN", 40}, {"NUMPAD9", 105},
                                                {"=", 187}, {"`", 192}, {"\\", 220}, {"'", 222}, {"DELETE", 46}};
    for (const auto& [k, code] : spot) EXPECT_EQ(m.at(k), code) << k;

    const auto& hk = static_tables::valid_hotkey_list();
    ASSERT_EQ(hk.size(), 67u);
    EXPECT_EQ(hk[0], "SPACE");
    EXPECT_EQ(hk[1], "TAB");
    EXPECT_EQ(hk[2], "0");
    EXPECT_EQ(hk[56], "NUMPAD9");
    EXPECT_EQ(hk[57], "`");
    EXPECT_EQ(hk.back(), "/");
    for (const auto& k : hk) EXPECT_TRUE(m.count(k)) << k;
    for (const char* absent : {"F10", "F11", "F12", "=", "ENTER", "DOWN", " "})
        EXPECT_EQ(std::find(hk.begin(), hk.end(), absent), hk.end()) << absent;
}

TEST(Tables, ItemToHotkeyMapping) {
    WorkDir w;
    Variables v(w.root, testutil::ids());
    EXPECT_EQ(v.vk_code("F10"), 121);
    EXPECT_EQ(v.vk_code(" "), std::nullopt);
    EXPECT_EQ(v.valid_hotkey_list.size(), 67u);

    struct Case {
        ordered_json item_dict;
        std::map<std::string, std::string> want;
    };
    const Case cases[] = {
        {{{"TP", "3"}, {"Base", "expanded_2"}}, {{"TP", "3"}, {"Base", "NUMPAD2"}}},
        {{{"TP", "9"}, {"Base", "1"}, {"Blue", "1"}}, {{"Base", "1"}, {"Blue", "1"}}},
        {ordered_json::object(), {}},
    };
    for (const auto& c : cases) {
        v.cfg_set("item_dict", c.item_dict);
        v.create_item_dict_map_hotkey();
        EXPECT_EQ(v.item_dict_mapping_hotkey, c.want) << c.item_dict.dump();
    }
    v.cfg_set("hotkey_shortcut_3", "F");
    v.cfg_set("item_dict", {{"TP", "3"}});
    v.create_item_dict_map_hotkey();
    EXPECT_EQ(v.item_dict_mapping_hotkey.at("TP"), "F");
}

TEST(Tables, StaticPointsAndOrbBox) {
    WorkDir w;
    Variables v(w.root, testutil::ids());
    v.load_static_cfg();
    ordered_json plain = ordered_json::parse(slurp(w.data() / "static_cfg.json"));
    EXPECT_EQ(v.static_cfg, plain);
    EXPECT_GE(v.static_cfg.size(), 104u);
    for (const char* k : {"HP_x1", "water_8_y", "bookmark_7_y", "bookmark_y_offset", "purchase_cancel_x",
                          "EPIC_HS_90_1_private_cancel_move_point_y", "EPIC_HS_90_walk_sec"})
        EXPECT_TRUE(v.static_cfg.contains(k)) << k;

    v.load_static_cfg_orb();
    ordered_json orb = ordered_json::parse(slurp(w.data() / "static_cfg_orb.json"));
    for (auto it = plain.begin(); it != plain.end(); ++it) {
        bool hp = it.key() == "HP_x1" || it.key() == "HP_y1" || it.key() == "HP_w" || it.key() == "HP_h";
        EXPECT_EQ(v.static_cfg[it.key()], hp ? orb[it.key()] : it.value()) << it.key();
    }

    // An orb file without HP_w: the entries before it are already replaced.
    v.load_static_cfg();
    spit(w.data() / "static_cfg_orb.json", R"({"HP_x1": 1, "HP_y1": 2, "HP_h": 4})");
    EXPECT_THROW(v.load_static_cfg_orb(), std::runtime_error);
    EXPECT_EQ(v.static_cfg["HP_y1"], 2);
    EXPECT_EQ(v.static_cfg["HP_h"], plain["HP_h"]);

    fs::remove(w.data() / "static_cfg.json");
    EXPECT_THROW(v.load_static_cfg(), std::runtime_error);
    EXPECT_TRUE(v.static_cfg.empty());
}

TEST(Tables, CalibrationTablesOfAllMaps) {
    WorkDir w;
    Variables v(w.root, testutil::ids());
    const auto& names = static_tables::calibration_map_names();
    ASSERT_EQ(names.size(), 81u);
    EXPECT_EQ(names[42], "EPIC_TS_126_0");
    EXPECT_EQ(names[78], "BF5_7_private");
    EXPECT_EQ(names[80], "EPIC_HS_90_1_private");
    ASSERT_EQ(v.map_calibration_dict.size(), 81u);
    for (const auto& [name, table] : v.map_calibration_dict) {
        ASSERT_FALSE(table.empty()) << name;
        for (const auto& p : table) {
            EXPECT_TRUE(p.cls == "red" || p.cls == "blue_house" || p.cls == "blue_wind" || p.cls == "gray");
            EXPECT_TRUE(p.x >= 0 && p.x <= 1280 && p.y >= 0 && p.y <= 720);
        }
    }
    // A table of the wrong shape is refused with the file's name.
    spit(w.data() / "pickle" / "BF1_1.pkl", std::string("\x80\x04]\x94.", 5));
    try {
        v.load_map_calibration("BF1_1");
        FAIL();
    } catch (const pickle::PickleError& e) {
        EXPECT_NE(std::string(e.what()).find("data/pickle/BF1_1.pkl"), std::string::npos) << e.what();
    }
}

TEST(Tables, BossPointTablesHaveTheirEntries) {
    for (const char* f : {"bf_in_info.pickle", "bf_out_info.pickle", "bf_in_out_info.pickle"}) {
        pickle::Value v = pickle::load_file(std::string(DM_SOURCE_DIR) + "/data/" + f);
        const pickle::Value* ids = v.get("blue_wind_id_zuve_id_dict");
        const pickle::Value* vecs = v.get("blue_wind_id_zuve_vector_dict");
        ASSERT_TRUE(ids && vecs) << f;
        std::int64_t max_id = -1;
        for (const auto& [landmark, list] : ids->as_dict()) {
            ASSERT_FALSE(list.as_list().empty());
            EXPECT_EQ(vecs->get(landmark.as_int())->as_list().size(), list.as_list().size());
            for (const auto& id : list.as_list()) max_id = std::max(max_id, id.as_int());
        }
        EXPECT_GE(max_id, 37) << f;  // covers the ids of its area table
    }
}

TEST(Tables, InstallationSettings) {
    WorkDir w;
    InstallSettings none = read_install_settings(w.data() / "install_settings.json");
    EXPECT_EQ(none.telegram_bot_token, "");
    EXPECT_EQ(none.telegram_api_base, "https://api.telegram.org");

    InstallSettings sample = read_install_settings(fs::path(DM_SOURCE_DIR) / "data" / "install_settings.sample.json");
    EXPECT_EQ(sample.telegram_bot_token, "");
    EXPECT_EQ(sample.manifest_base_url, "");

    spit(w.data() / "install_settings.json",
         R"({"telegram_bot_token": "123:SECRET", "telegram_api_base": "http://127.0.0.1:9", "storage_base_url": "http://127.0.0.1:8"})");
    Variables v(w.root, testutil::ids());
    EXPECT_EQ(v.duskmere_notify_bot_API_TOKEN, "123:SECRET");
    EXPECT_EQ(v.install_settings.telegram_api_base, "http://127.0.0.1:9");
    EXPECT_EQ(v.install_settings.storage_base_url, "http://127.0.0.1:8");
    EXPECT_EQ(v.cfg_snapshot().dump().find("SECRET"), std::string::npos);
    EXPECT_EQ(slurp(w.log).find("SECRET"), std::string::npos);

    spit(w.data() / "install_settings.json", R"({"telegram_bot_token": "123:SECRET)");
    try {
        read_install_settings(w.data() / "install_settings.json");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
    }

    // The inference thread count: a whole number from 0 (automatic) to 64.
    EXPECT_EQ(sample.inference_threads, 0);
    spit(w.data() / "install_settings.json", R"({"inference_threads": 2})");
    EXPECT_EQ(read_install_settings(w.data() / "install_settings.json").inference_threads, 2);
    for (const char* bad : {R"({"inference_threads": -1})", R"({"inference_threads": 65})",
                            R"({"inference_threads": "4"})", R"({"inference_threads": 1.5})"}) {
        spit(w.data() / "install_settings.json", bad);
        EXPECT_THROW(read_install_settings(w.data() / "install_settings.json"), std::runtime_error) << bad;
    }
}

TEST(Tables, ProcessObjectIsCreatedOnce) {
    WorkDir w;
    fs::path old = fs::current_path();
    fs::current_path(w.root);
    Variables* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&seen, i] { seen[i] = &my_var(); });
    for (auto& t : threads) t.join();
    fs::current_path(old);
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(seen[0]->work_dir, w.root);
    EXPECT_EQ(seen[0]->version(), "2.10.0");
    EXPECT_EQ(&my_var(), seen[0]);
}

// A table that is a FIFO (or a device) in the data folder once blocked the
// start-up in its open for good; it is refused at once, naming the file.
TEST(Tables, TablesThatAreNotRegularFilesAreRefusedWithoutWaiting) {
    WorkDir w;
    Variables v(w.root, testutil::ids());
    const fs::path static_cfg = w.data() / "static_cfg.json";
    const fs::path table = w.data() / "pickle" / "BF5_7_private.pkl";
    struct Case {
        fs::path file;
        std::function<void()> read;
    };
    const Case cases[] = {
        {static_cfg, [&] { v.load_static_cfg(); }},
        {table, [&] { Variables again(w.root, testutil::ids()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        fs::remove(c.file);
        ASSERT_EQ(::mkfifo(c.file.c_str(), 0600), 0);
        auto outcome = std::async(std::launch::async, [&c] {
            try {
                c.read();
                return std::string("read");
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        });
        if (outcome.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the read waits on the FIFO";
            std::ofstream(c.file).flush();  // a writer lets the blocked open through
            outcome.wait();
            continue;
        }
        EXPECT_NE(outcome.get().find("'" + c.file.string() + "' is a FIFO, not a regular file"), std::string::npos);
    }
}
