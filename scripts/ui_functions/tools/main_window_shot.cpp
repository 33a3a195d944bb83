// Takes a picture of the real main window: UIFunctions built with both of
// its construction steps on the repository's sample data (in a scratch
// working folder, so nothing of the repository is written), shown with its
// opening fade, then grabbed. tools/screenshot-main-window runs it under a
// private Xvfb.
//
//   dm_main_window_shot OUT.png [page] [en] page: an object name, default home;
//       en: the English texts (the language switch of page setting)
//   dm_main_window_shot --widgets NAME...  prints "<object name> x y w h" of
//       each widget named (pixels from the window's top-left corner), then
//       "window w h": where a test driving the real program clicks
#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/identity.h"
#include "common/logging.h"
#include "game_variables/variables.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"

namespace fs = std::filesystem;

namespace {

int print_geometry(const QWidget& window, int n, char** names) {
    int status = 0;
    for (int i = 0; i < n; ++i) {
        const QWidget* w = window.findChild<QWidget*>(QString::fromLocal8Bit(names[i]));
        if (!w) {
            std::fprintf(stderr, "no widget %s\n", names[i]);
            status = 1;
            continue;
        }
        const QPoint p = w->mapTo(&window, QPoint(0, 0));
        std::printf("%s %d %d %d %d\n", names[i], p.x(), p.y(), w->width(), w->height());
    }
    std::printf("window %d %d\n", window.width(), window.height());
    std::fflush(stdout);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [page] [en] | --widgets NAME...\n", argv[0]);
        return 2;
    }
    // Not "--geometry": Qt's X11 platform takes that option (and its value) for itself.
    const bool geometry = std::string(argv[1]) == "--widgets";
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString page = argc > 2 && !geometry ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("home");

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
        if (!geometry && argc > 3 && std::string(argv[3]) == "en") window.trans_to_en_US();
        if (QPushButton* b = window.findChild<QPushButton*>("btn_" + page)) b->click();
        window.show_with_fade_in();
        QTimer::singleShot(900, [&] {
            if (geometry) {
                status = print_geometry(window, argc - 2, argv + 2);
            } else {
                status = window.grab().save(out) ? 0 : 1;
            }
            app.quit();
        });
        app.exec();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    if (status == 0 && !geometry) std::printf("wrote %s\n", argv[1]);
    return status;
}
