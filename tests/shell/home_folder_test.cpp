#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/home_folder.h"
#include "test_support.h"

namespace fs = std::filesystem;
using shell_test::TempDir;

namespace {

// A tree of folders under one temp folder:
//   repo/.git/  repo/data/my_logger.conf  repo/build/default/bin/duskmere
//   repo/build/default/data/dm_server (a data folder without the marker)
//   inst/bin/duskmere  inst/data/my_logger.conf  (an installed copy, marker one up)
//   flat/duskmere  flat/data/my_logger.conf      (marker beside the program)
//   above/data/my_logger.conf  above/repo2/.git/  above/repo2/bin/duskmere
//   work/data/my_logger.conf  (a prepared working folder)   empty/
class HomeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(dir_.path());
        for (const char* d : {"repo/.git", "repo/build/default/bin", "repo/build/default/data", "inst/bin", "flat",
                              "above/repo2/.git", "above/repo2/bin", "work", "empty"})
            fs::create_directories(root_ / d);
        for (const char* f : {"repo/data/my_logger.conf", "repo/build/default/bin/duskmere",
                              "repo/build/default/data/dm_server", "inst/bin/duskmere", "inst/data/my_logger.conf",
                              "flat/duskmere", "flat/data/my_logger.conf", "above/data/my_logger.conf",
                              "above/repo2/bin/duskmere", "work/data/my_logger.conf"}) {
            fs::create_directories((root_ / f).parent_path());
            shell_test::write_file((root_ / f).string(), "");
        }
    }
    fs::path at(const std::string& rel) const { return rel.empty() ? fs::path() : root_ / rel; }

    TempDir dir_;
    fs::path root_;
};

}  // namespace

TEST_F(HomeFolderTest, PicksTheVariableThenAPreparedCurrentFolderThenTheProgramsLocation) {
    struct Case {
        const char* what;
        std::optional<std::string> variable;
        std::string current, executable, expected;
    };
    const std::vector<Case> cases = {
        {"variable wins over a prepared current folder", "inst", "work", "repo/build/default/bin/duskmere", "inst"},
        {"variable may name a folder without data yet", "empty", "work", "", "empty"},
        {"empty variable counts as unset", "", "work", "inst/bin/duskmere", "work"},
        {"prepared current folder wins over the program's location", std::nullopt, "work",
         "repo/build/default/bin/duskmere", "work"},
        {"build tree: repository root above build/default/bin, skipping a data folder without the marker",
         std::nullopt, "empty", "repo/build/default/bin/duskmere", "repo"},
        {"installed copy: data beside bin/", std::nullopt, "empty", "inst/bin/duskmere", "inst"},
        {"data beside the program", std::nullopt, "empty", "flat/duskmere", "flat"},
        {"the search stops at a repository root", std::nullopt, "empty", "above/repo2/bin/duskmere", "empty"},
        {"no program path: the current folder", std::nullopt, "empty", "", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string var = c.variable ? *c.variable : std::string();
        if (c.variable && !var.empty()) var = at(var).string();
        const shell::HomeFolder h =
            shell::find_home_folder(c.variable ? var.c_str() : nullptr, at(c.current), at(c.executable));
        EXPECT_EQ(h.path, at(c.expected));
        EXPECT_FALSE(h.reason.empty());
    }
}

TEST_F(HomeFolderTest, RelativeInputsAreTakenFromTheCurrentFolder) {
    const shell::HomeFolder from_var = shell::find_home_folder("../inst", at("empty"), {});
    EXPECT_EQ(from_var.path, at("inst"));
    EXPECT_TRUE(from_var.path.is_absolute());
    const shell::HomeFolder from_exe = shell::find_home_folder(nullptr, at("empty"), "../inst/bin/duskmere");
    EXPECT_EQ(from_exe.path, at("inst"));
}
