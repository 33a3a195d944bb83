// Where the main window's widgets sit: builds the real main window (both of
// its construction steps, on the sample data in a scratch folder) on the
// current display, shows it, and prints "<object name> x y w h" for every
// name given, in pixels from the window's top-left corner, then
// "window w h". The system test clicks the running program's widgets there.
//
//   dm_widget_geometry NAME...
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/identity.h"
#include "game_variables/variables.h"
#include "ui_functions/ui_functions.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/dm_widget_geometry_XXXXXX";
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
        vars.USER_NAME.set("geometry");
        UIFunctionsDeps deps;
        deps.vars = &vars;
        UIFunctions window(std::move(deps));
        window.later_init();
        window.show_with_fade_in();
        QTimer::singleShot(700, [&] {
            status = 0;
            for (int i = 1; i < argc; ++i) {
                const QWidget* w = window.findChild<QWidget*>(QString::fromLocal8Bit(argv[i]));
                if (!w) {
                    std::fprintf(stderr, "no widget %s\n", argv[i]);
                    status = 1;
                    continue;
                }
                const QPoint p = w->mapTo(&window, QPoint(0, 0));
                std::printf("%s %d %d %d %d\n", argv[i], p.x(), p.y(), w->width(), w->height());
            }
            std::printf("window %d %d\n", window.width(), window.height());
            std::fflush(stdout);
            app.quit();
        });
        app.exec();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
