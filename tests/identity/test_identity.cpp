#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "common/identity.h"

namespace fs = std::filesystem;

namespace {

std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

fs::path empty_dir() {
    char tmpl[] = "/tmp/dm_identity_XXXXXX";
    return ::mkdtemp(tmpl);
}

}  // namespace

TEST(Tamsell, ConstantsOfThisBuild) {
    const identity::Tamsell& t = identity::load_tamsell();
    EXPECT_TRUE(t.CPU_ONLY);
    EXPECT_FALSE(t.IS_CHINA);
    EXPECT_FALSE(t.IS_DEBUG);
    EXPECT_EQ(t.PLATFORM, "Win11 23H2");
    EXPECT_EQ(t.ML_FRAMEWORK, "");
    EXPECT_EQ(t.CUDA_VER, "");
    EXPECT_EQ(t.APP_NAME, "Duskmere");
    EXPECT_EQ(t.APP_TITLE, "Duskmere AUTO - Tarnvellisk");
    EXPECT_EQ(t.APP_ICON_FILE, "data/Tarnvellisk_48_48_circle.ico");
    EXPECT_EQ(t.LOADING_TITLE, "Loading - Tarnvellisk");
    EXPECT_EQ(t.VERSION, "2.10.0");
    EXPECT_EQ(t.UPGRADE_DIFF_JSON_NAME, "upgrade_diff.json");
    EXPECT_EQ(t.DOWNGRADE_DIFF_JSON_NAME, "downgrade_diff.json");
    EXPECT_EQ(t.RELEASE_NAME, "Duskmere_cpu_2.10.0");
    EXPECT_EQ(t.PATCH_NAME, "Duskmere_cpu_patch_2.10.0");
    // Two lines, each "- " + label, the last one ending with a line break.
    EXPECT_EQ(t.VERSION_INFO.rfind("- 新增: ", 0), 0u);
    EXPECT_NE(t.VERSION_INFO.find("\n- 修正: "), std::string::npos);
    EXPECT_EQ(t.VERSION_INFO.back(), '\n');
    EXPECT_EQ(&identity::tamsell(), &t);
}

TEST(Tamsell, GpuBuildChangesOnlyTheTwoNames) {
    identity::Tamsell cpu = identity::read_tamsell(identity::default_library_dir());
    identity::Tamsell gpu = identity::read_tamsell(std::getenv("DM_TEST_GPU_LIB_DIR"));
    EXPECT_FALSE(gpu.CPU_ONLY);
    EXPECT_EQ(gpu.RELEASE_NAME, "Duskmere_gpu_2.10.0");
    EXPECT_EQ(gpu.PATCH_NAME, "Duskmere_gpu_patch_2.10.0");
    gpu.CPU_ONLY = cpu.CPU_ONLY;
    gpu.RELEASE_NAME = cpu.RELEASE_NAME;
    gpu.PATCH_NAME = cpu.PATCH_NAME;
    EXPECT_EQ(gpu.VERSION_INFO, cpu.VERSION_INFO);
    EXPECT_EQ(gpu.APP_TITLE, cpu.APP_TITLE);
}

TEST(Tamsell, LoadFailuresNameLibraryAndSymbol) {
    fs::path empty = empty_dir();
    std::string err = error_of([&] { identity::read_tamsell(empty); });
    EXPECT_NE(err.find("cannot load library 'tamsell'"), std::string::npos) << err;
    err = error_of([] { identity::read_tamsell(std::getenv("DM_TEST_INCOMPLETE_LIB_DIR")); });
    EXPECT_EQ(err, "library 'tamsell' has no symbol 'PATCH_NAME'");
    err = error_of([&] { identity::Grellwick g(empty); });
    EXPECT_NE(err.find("cannot load library 'grellwick'"), std::string::npos) << err;
    // A folder with a library of the wrong kind: the symbol is missing.
    fs::copy_file(identity::library_file(identity::default_library_dir(), "tamsell"),
                  identity::library_file(empty, "grellwick"));
    err = error_of([&] { identity::Grellwick g(empty); });
    EXPECT_EQ(err, "library 'grellwick' has no symbol 'get_grellwick'");
    fs::remove_all(empty);
}

TEST(Grellwick, TablesOfTheThreeSelections) {
    EXPECT_THROW(identity::get_grellwick(1), std::runtime_error);  // not loaded yet
    identity::load_grellwick();
    using Table = std::map<int, std::array<int, 2>>;
    const std::pair<std::string, Table> expected[] = {
        {"bf_in_info.pickle",
         {{1, {1, 17}}, {2, {1, 9}}, {3, {10, 17}}, {4, {18, 30}}, {5, {18, 23}}, {6, {24, 30}}, {7, {9, 0}},
          {8, {31, 36}}, {9, {37, 0}}}},
        {"bf_out_info.pickle",
         {{1, {3, 24}}, {2, {3, 13}}, {3, {14, 24}}, {4, {25, 49}}, {5, {25, 37}}, {6, {38, 49}}, {7, {50, 2}},
          {8, {50, 65}}, {9, {66, 2}}}},
        {"bf_in_out_info.pickle",
         {{1, {6, 38}}, {2, {6, 20}}, {3, {21, 38}}, {4, {39, 67}}, {5, {39, 52}}, {6, {53, 67}}, {7, {68, 5}},
          {8, {68, 84}}, {9, {85, 5}}}},
    };
    for (int i = 0; i < 3; ++i) {
        identity::GrellwickResult r = identity::get_grellwick(i);
        EXPECT_EQ(r.zuve_id_pickle_file_name, expected[i].first);
        EXPECT_EQ(r.zuve_area_to_id_range, expected[i].second);
    }
    for (int bad : {-1, 3, 1000}) {
        identity::GrellwickResult r = identity::get_grellwick(bad);
        EXPECT_EQ(r.zuve_id_pickle_file_name, "ERROR");
        EXPECT_TRUE(r.zuve_area_to_id_range.empty());
    }
    // Each call builds its own table.
    auto a = identity::get_grellwick(1);
    a.zuve_area_to_id_range[7][0] = 999;
    EXPECT_EQ(identity::get_grellwick(1).zuve_area_to_id_range.at(7)[0], 50);
}
