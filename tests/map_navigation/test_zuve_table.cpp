// Loading the boss point table chosen by the boss in/out selector.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "game_ctrl/map_navigation.h"
#include "nav_fakes.h"

using namespace map_navigation;
namespace fs = std::filesystem;

namespace {
std::string fixture(const std::string& c) { return std::string(DM_SOURCE_DIR) + "/tests/map_navigation/fixtures/" + c; }
}  // namespace

TEST(ZuveTable, LoadsChosenTableKeepingFileOrder) {
    NavRecorder rec;
    MapNavigator nav(rec.context(fixture("good")));
    rec.combo_index = 1;
    ASSERT_TRUE(nav.read_pickle_file());
    EXPECT_EQ(nav.zuve_id_pickle_file_name, "bf_out_info.pickle");
    EXPECT_EQ(nav.zuve_area_to_id_range.at(1), (std::array<int, 2>{1, 17}));
    EXPECT_EQ(nav.max_zuve_id, 66);
    EXPECT_EQ(rec.logs, (std::vector<std::string>{"self.max_zuve_id: 66"}));
    EXPECT_TRUE(rec.events.empty());

    std::vector<int> keys;
    for (const auto& [k, v] : nav.blue_wind_id_zuve_id_dict) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(nav.blue_wind_id_zuve_id_dict.at(4), (std::vector<int>{50, 65, 2}));
    // Vectors stored as tuples and as lists, ints and floats alike.
    EXPECT_EQ(nav.blue_wind_id_zuve_vector_dict.at(2), (std::vector<ScreenVector>{{45.0, 120.5}, {90.5, 130.0}}));
    EXPECT_EQ(nav.blue_wind_id_zuve_vector_dict.at(0).at(1), ScreenVector(10.0, 110.0));

    // A second run start with another choice replaces every field.
    rec.combo_index = 0;
    rec.logs.clear();
    ASSERT_TRUE(nav.read_pickle_file());
    EXPECT_EQ(nav.zuve_id_pickle_file_name, "bf_in_info.pickle");
    EXPECT_EQ(nav.max_zuve_id, 12);  // lists [3, 7] and [12, 5]
    EXPECT_EQ(nav.blue_wind_id_zuve_id_dict.size(), 2u);
    EXPECT_EQ(nav.blue_wind_id_zuve_id_dict.begin()->first, 5);
    EXPECT_EQ(nav.zuve_area_to_id_range.at(1), (std::array<int, 2>{0, 17}));
    EXPECT_EQ(rec.logs, (std::vector<std::string>{"self.max_zuve_id: 12"}));
}

TEST(ZuveTable, BadIndexAndMissingFileRefuse) {
    NavRecorder rec;
    MapNavigator nav(rec.context(fixture("good")));
    rec.combo_index = -1;
    EXPECT_FALSE(nav.read_pickle_file());
    EXPECT_EQ(nav.zuve_id_pickle_file_name, "ERROR");
    EXPECT_EQ(rec.logs, (std::vector<std::string>{"ERROR, comboBox_zuve_area_in_out index error"}));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"box ERROR | comboBox_zuve_area_in_out index error"}));

    // The inner + outer table is absent from this folder: refused although
    // the other two tables are there; no log line.
    rec.events.clear();
    rec.logs.clear();
    rec.combo_index = 2;
    EXPECT_FALSE(nav.read_pickle_file());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"box ERROR | 缺少 data/bf_in_out_info.pickle 檔案"}));
    EXPECT_TRUE(rec.logs.empty());

    // A folder in place of the file counts as missing.
    const fs::path dir = fs::temp_directory_path() / ("h5_zuve_dir_" + std::to_string(::getpid()));
    fs::create_directories(dir / "bf_out_info.pickle");
    NavRecorder rec2;
    MapNavigator nav2(rec2.context(dir.string()));
    EXPECT_FALSE(nav2.read_pickle_file());
    EXPECT_EQ(rec2.events, (std::vector<std::string>{"box ERROR | 缺少 data/bf_out_info.pickle 檔案"}));
    fs::remove_all(dir);
}

class DamagedTable : public ::testing::TestWithParam<const char*> {};

// A table that cannot be used refuses the run with a message instead of
// failing the program, and leaves the previously loaded table untouched.
TEST_P(DamagedTable, RefusesAndKeepsPreviousTable) {
    NavRecorder rec;
    MapNavContext ctx = rec.context(fixture("good"));
    MapNavigator nav(ctx);
    rec.combo_index = 0;
    ASSERT_TRUE(nav.read_pickle_file());
    ASSERT_EQ(nav.max_zuve_id, 12);

    nav.ctx.data_dir = fixture(GetParam());
    rec.combo_index = 1;
    rec.events.clear();
    rec.logs.clear();
    EXPECT_FALSE(nav.read_pickle_file());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"box ERROR | data/bf_out_info.pickle 檔案格式錯誤"}));
    ASSERT_EQ(rec.logs.size(), 1u);
    EXPECT_EQ(rec.logs[0].rfind("read_pickle_file, data/bf_out_info.pickle 檔案格式錯誤: ", 0), 0u) << rec.logs[0];
    EXPECT_EQ(nav.zuve_id_pickle_file_name, "bf_out_info.pickle");
    EXPECT_EQ(nav.max_zuve_id, 12);
    EXPECT_EQ(nav.blue_wind_id_zuve_id_dict.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedTable,
                         ::testing::Values("truncated", "not_pickle", "top_list", "missing_entry", "empty_id_list",
                                           "no_marker", "bad_vector", "code_call"));

// Without an injected lookup the loader asks the grellwick module itself.
TEST(ZuveTable, DefaultLookupIsTheLoadedModule) {
    const std::filesystem::path lib_dir = std::filesystem::path(DM_BINARY_DIR) / "lib";
    if (!std::filesystem::exists(identity::library_file(lib_dir, "grellwick")))
        GTEST_SKIP() << "grellwick module not built in " << lib_dir;
    identity::load_grellwick(lib_dir);
    NavRecorder rec;
    MapNavContext ctx = rec.context(fixture("good"));
    ctx.get_grellwick = nullptr;
    MapNavigator nav(ctx);
    rec.combo_index = 1;
    ASSERT_TRUE(nav.read_pickle_file());
    EXPECT_EQ(nav.zuve_id_pickle_file_name, "bf_out_info.pickle");
    EXPECT_EQ(nav.zuve_area_to_id_range.at(7), (std::array<int, 2>{50, 2}));
    EXPECT_EQ(nav.max_zuve_id, 66);
}
