// Takes a picture of the real main window: UIFunctions built with both of
// its construction steps on the repository's sample data (in a scratch
// working folder, so nothing of the repository is written), shown with its
// opening fade, then grabbed. tools/screenshot-main-window runs it under a
// private Xvfb.
//
//   dm_main_window_shot OUT.png [page]     page: an object name, default home
#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/identity.h"
#include "common/logging.h"
#include "game_variables/variables.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [page]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString page = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("home");

    char tmpl[] = "/tmp/dm_main_window_shot_XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    fs::create_directory(root / "data");
    for (const auto& e : fs::directory_iterator(fs::path(DM_SOURCE_DIR) / "data")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("cfg", 0) == 0 || name.rfind("debug_img", 0) == 0 || name.rfind("log_viewer", 0) == 0) continue;
        fs::create_symlink(e.path(), root / "data" / name);
    }
    int status = 1;
    {
        QApplication app(argc, argv);
        const identity::Tamsell& ids = identity::load_tamsell();
        Variables vars(root, ids);
        vars.APP_TITLE_WINDOW_NUM = ids.APP_TITLE + " - 1";
        vars.USER_NAME.set("player_one");
        UIFunctionsDeps deps;
        deps.vars = &vars;
        UIFunctions window(std::move(deps));
        window.later_init();
        if (QPushButton* b = window.findChild<QPushButton*>("btn_" + page)) b->click();
        window.show_with_fade_in();
        QTimer::singleShot(900, [&] {
            status = window.grab().save(out) ? 0 : 1;
            app.quit();
        });
        app.exec();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    if (status == 0) std::printf("wrote %s\n", argv[1]);
    return status;
}
