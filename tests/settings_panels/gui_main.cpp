// GUI tests need one application object for the whole run. The windows that
// reach the process-wide state object (the speed-test window) find it built
// in a private working folder.
#include <filesystem>

#include <QApplication>
#include <gtest/gtest.h>

#include "common/identity.h"
#include "game_variables/variables.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    QApplication app(argc, argv);
    char tmpl[] = "/tmp/dm_settings_main_XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    fs::create_directories(root / "data");
    const fs::path src = fs::path(DM_SOURCE_DIR) / "data";
    fs::copy(src / "pickle", root / "data" / "pickle");
    for (const char* f : {"static_cfg.json", "static_cfg_orb.json"}) fs::copy_file(src / f, root / "data" / f);
    fs::copy(src / "icons", root / "data" / "icons", fs::copy_options::recursive);
    fs::current_path(root);
    identity::load_tamsell();
    my_var();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    fs::current_path("/");
    fs::remove_all(root);
    return rc;
}
