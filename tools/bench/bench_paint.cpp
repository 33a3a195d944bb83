// Painting cost of the main window: CPU time of a page switch (Home <-> Guide,
// until the window has painted and sent its picture) and of a hover sweep
// over the seven menu buttons (each one entered and left 120 ms later, until
// the last colour fade has ended), at the normal size and maximised, each
// with the window's drop shadow and without it, in one run.
//
//   QT_QPA_PLATFORM=xcb tools/with-xvfb build/default/bin/bench_paint [--switches N] [--sweeps N]
//
// The window is UIFunctions built with both construction steps on the
// repository's sample data in a scratch folder (as the program builds it).
// CPU time is the whole process's (all threads: what /proc/PID/stat shows);
// the X server's own time is not in it. Medians are printed.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGraphicsEffect>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/identity.h"
#include "game_variables/variables.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"

namespace fs = std::filesystem;

namespace {

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs the event loop for `ms` milliseconds.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Handles what is pending, painting included, and sends it to the server.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QGuiApplication::sync();
}

// The shadow on or off: the graphics effect of bgApp (disabled, it draws its
// source as it is) or a child widget that paints it.
void set_shadow(UIFunctions& w, bool on) {
    if (QGraphicsEffect* e = w.ui->bgApp->graphicsEffect()) e->setEnabled(on);
    if (auto* s = w.findChild<QWidget*>(QStringLiteral("windowShadow"))) s->setVisible(on && !w.returStatus());
    settle();
}

struct Figures {
    double switch_cpu = 0, switch_wall = 0, sweep_cpu = 0;
};

Figures measure(UIFunctions& w, int switches, int sweeps) {
    Figures f;
    std::vector<double> cpu, wall;
    QPushButton* pages[2] = {w.ui->btn_guide, w.ui->btn_home};
    for (int i = 0; i < switches; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpu_ms();
        pages[i % 2]->click();
        settle();
        cpu.push_back(cpu_ms() - c0);
        wall.push_back(t.nsecsElapsed() / 1e6);
        spin(30);
    }
    f.switch_cpu = median(cpu);
    f.switch_wall = median(wall);

    const std::vector<QPushButton*> menu = {w.ui->btn_home,         w.ui->btn_guide,         w.ui->btn_about,
                                            w.ui->btn_afk_point_setting, w.ui->btn_hotkey_setting,
                                            w.ui->btn_bg_setting,   w.ui->btn_setting};
    std::vector<double> sweep;
    for (int n = 0; n < sweeps; ++n) {
        const double c0 = cpu_ms();
        for (QPushButton* b : menu) {
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(b, &enter);
            spin(120);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(b, &leave);
        }
        spin(1200);  // the last fade (1 s) runs out
        sweep.push_back(cpu_ms() - c0);
    }
    f.sweep_cpu = median(sweep);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int switches = 21, sweeps = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--switches") && i + 1 < argc)
            switches = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--sweeps") && i + 1 < argc)
            sweeps = std::max(1, std::atoi(argv[++i]));
    }
    char tmpl[] = "/tmp/dm_bench_paint_XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    fs::create_directory(root / "data");
    for (const auto& e : fs::directory_iterator(fs::path(DM_SOURCE_DIR) / "data")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("cfg", 0) == 0 || name.rfind("debug_img", 0) == 0 || name.rfind("log_viewer", 0) == 0) continue;
        fs::create_symlink(e.path(), root / "data" / name);
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        const identity::Tamsell& ids = identity::load_tamsell();
        Variables vars(root, ids);
        vars.APP_TITLE_WINDOW_NUM = ids.APP_TITLE + " - 1";
        vars.USER_NAME.set("player_one");
        UIFunctionsDeps deps;
        deps.vars = &vars;
        UIFunctions w(std::move(deps));
        w.later_init();
        w.setWindowOpacity(1.0);
        w.show();
        spin(500);

        std::printf("%d page switches, %d hover sweeps each; medians; CPU of the whole process\n", switches, sweeps);
        std::printf("%-22s %-10s %18s %18s %18s\n", "window", "shadow", "switch CPU ms", "switch wall ms",
                    "hover sweep CPU ms");
        for (const bool maximised : {false, true}) {
            if (maximised) {
                w.maximize_restore();
                // Without a window manager nobody grants the maximise: take
                // the screen as one would.
                const QRect screen = w.screen()->geometry();
                if (w.size() != screen.size()) w.setGeometry(screen);
                settle();
                spin(300);
            }
            Figures with{}, without{};
            for (const bool shadow : {true, false}) {
                set_shadow(w, shadow);
                spin(200);
                (shadow ? with : without) = measure(w, switches, sweeps);
            }
            set_shadow(w, true);
            char size[32];
            std::snprintf(size, sizeof size, "%dx%d%s", w.width(), w.height(), maximised ? " max" : "");
            for (const bool shadow : {true, false}) {
                const Figures& f = shadow ? with : without;
                std::printf("%-22s %-10s %18.1f %18.1f %18.1f\n", size, shadow ? "drawn" : "none", f.switch_cpu,
                            f.switch_wall, f.sweep_cpu);
            }
            std::printf("%-22s %-10s %18.2f %18.2f %18.2f\n", size, "ratio", with.switch_cpu / without.switch_cpu,
                        with.switch_wall / without.switch_wall, with.sweep_cpu / without.sweep_cpu);
        }
        w.hide();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
