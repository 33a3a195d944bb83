// Program entry: prepares the process (administrator check, instance number,
// logging), brings up the state, shows the loading window with the account
// prompt, runs the start-up worker, hands over to the main window and its
// worker threads, and ends with the exit sequence.
#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/identity.h"
#include "common/logging.h"
#include "game_variables/variables.h"
#include "shell/instance_lock.h"
#include "shell/loading_loop.h"
#include "shell/message_box.h"
#include "shell/startup_values.h"
#include "shell/startup_worker.h"
#include "signal/connect_signals.h"
#include "signal/loading_window_signal.h"
#include "signal/main_ui_signal.h"
#include "template_class/my_thread.h"
#include "ui_loading/loading_ui.h"

#if DM_HAVE_PLATFORM
#include "platform/linux_system_info.h"
#include "platform/platform.h"
#endif
#if DM_HAVE_PLATFORM_QT
#include "platform/qt_shell.h"
#endif
#if DM_HAVE_PLATFORM_IPC
#include "platform/process_launcher.h"
#endif
#if DM_HAVE_GAME_CTRL
#include "game_ctrl/dm_client.h"
#include "game_ctrl/game_ctrl.h"
#endif

namespace fs = std::filesystem;

namespace {

const char* const kAdminText = "請用管理員權限開啟本軟體 (Please open this app with administrator.)";
const char* const kMainWindowNotBuilt = "主視窗尚未建置 (The main window is not built yet.)";

bool is_admin() {
#if DM_HAVE_PLATFORM
    try {
        platform::LinuxSystemInfo info("", platform::ShellOpener());
        return info.is_admin();
    } catch (...) {
        return false;
    }
#else
    return true;
#endif
}

std::string describe_current_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        return std::string("Exception: ") + e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Ends the process without running static destructors: daemon threads may
// still be running and must not see the state torn down under them.
[[noreturn]] void end_process(int status) {
    try {
        dmlog::shutdown();
    } catch (...) {
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

std::vector<std::string> list_window_titles() {
#if DM_HAVE_PLATFORM
    try {
        auto p = platform::make_x11_platform();
        std::vector<std::string> titles;
        for (const auto& w : p.windows->list_top_level_windows()) {
            if (w.visible) titles.push_back(w.title);
        }
        return titles;
    } catch (...) {
        return {};
    }
#else
    return {};
#endif
}

int run(int argc, char** argv) {
    shell::DesktopMessageBox message_box;

    // 1. The COM apartment mode has no counterpart on this platform.
    // 2. Administrator check.
    if (!is_admin()) {
        message_box.show(kAdminText, "Admin");
        return 0;
    }

    // 3. Instance number: the smallest N whose log file this process can lock.
    static InstanceLock instance = InstanceLock::acquire();
    const int N = instance.number();

    // 4. Logging.
    dmlog::configure_from_file("data/my_logger.conf", fs::absolute(instance.log_name()).string());
    dmlog::Logger& logger = dmlog::get_logger("main");

    // 5. Guarded initialisation: identity constants, the state object and
    // the switch to this instance's own files.
    static shell::StartupValues values;
    const identity::Tamsell* ids = nullptr;
    Variables* vars = nullptr;
    try {
        ::setenv("QT_FONT_DPI", "96", 1);
        ids = &identity::load_tamsell();
        vars = &my_var();
        vars->now_window_num = N;
        vars->app_log_name = instance.log_name();
        vars->APP_TITLE_WINDOW_NUM = ids->APP_TITLE + " - " + std::to_string(N);
        vars->switch_to_instance(N);
    } catch (...) {
        const std::string text = dmlog::current_exception_text();
        message_box.show(text, "Exception");
        logger.error(text);
        return 0;
    }
    const identity::Tamsell& id = *ids;
    Variables& state = *vars;

    // 6. Qt application.
    static int qt_argc = argc;
    static QApplication app(qt_argc, argv);
    {
        std::string args = "[";
        for (int i = 0; i < argc; ++i) args += std::string(i ? ", '" : "'") + argv[i] + "'";
        logger.info(args + "]");
    }
    if (fs::is_regular_file(id.APP_ICON_FILE)) app.setWindowIcon(QIcon(QString::fromStdString(id.APP_ICON_FILE)));

    // 7. Old log of earlier releases.
    if (fs::is_regular_file("app_log.log")) fs::remove("app_log.log");

    // 8. Signal objects.
    static Loading_Window_Signal l_signal;
    static Main_UI_Signal main_ui_signal;

    // 9. Loading window.
    Loading_UI::Options opts;
    opts.loading_title = QString::fromStdString(id.LOADING_TITLE);
    opts.recent_account_file = QString::fromStdString(state.abs_path(state.RECENT_ACCOUNT_FILE).string());
    static Loading_UI l(opts);
    connect_loading_window_signal(&l_signal, &l);
    l.show();

    // 10-11. The main window and its 26 connections join here once the main
    // window is part of the build (connect_main_ui_signal(&main_ui_signal, main_ui)).
    const bool main_window_built = false;

    // 12. Start-up worker (daemon: the process does not wait for it).
    static shell::HandOverQueue<shell::BotController> q;
    static shell::StartupWorkerEnv wenv;
    wenv.values = &values;
    wenv.q = &q;
    wenv.is_exception = &state.is_exception;
    wenv.need_to_upload_error_log = &state.NEED_TO_UPLOAD_ERROR_LOG;
    wenv.l_signal = &l_signal;
    wenv.logger = &logger;
    wenv.account_result = [] {
        const auto r = l.account_result();
        return std::make_pair(r.first.toStdString(), r.second.toStdString());
    };
    wenv.store_user_name = [](const std::string& name) { my_var().USER_NAME.set(name); };
    wenv.APP_NAME = id.APP_NAME;
    wenv.VERSION = id.VERSION;
    wenv.CPU_ONLY = id.CPU_ONLY;
    wenv.APP_TITLE = id.APP_TITLE;
    wenv.download_page_url = state.install_settings.product_page_url;
    wenv.list_window_titles = list_window_titles;
    wenv.remove_pycache = [] {
        std::error_code ec;
        fs::remove_all("__pycache__", ec);
    };
#if DM_HAVE_GAME_CTRL
    // The engine: its duplicate check on the desktop's windows, and the
    // controller itself. Its five thread bodies (run_model, cpu_detect,
    // light_func_thread, dm_thread, dm_debug_thread) join
    // BotController::thread_targets here as the engine provides them.
    wenv.check_duplicated_app_opened = [] {
        try {
            auto p = platform::make_x11_platform();
            return check_duplicated_app_opened(*p.windows, my_var().APP_TITLE_WINDOW_NUM);
        } catch (...) {
            return false;
        }
    };
    wenv.create_game_ctrl = [] {
        GameCtrlDeps deps;
        deps.vars = &my_var();
        deps.platform = platform::make_x11_platform(nullptr
#if DM_HAVE_PLATFORM_QT
                                                    , platform::qt_shell_opener()
#endif
        );
        deps.main_ui_signal = &main_ui_signal;
        shell::BotController c;
        c.object = std::make_shared<Game_Ctrl>(std::move(deps));
        return c;
    };
#endif
    std::thread(shell::my_main_thread, std::ref(wenv)).detach();

    // 13. Bring the loading window to the front.
    l.raise();
    l.activateWindow();

    // Loading loop.
    shell::LoadingLoopEnv lenv;
    lenv.values = &values;
    lenv.l = &l;
    lenv.l_signal = &l_signal;
    lenv.logger = &logger;
    const int loading_state = shell::run_loading_loop(lenv);

    static std::vector<std::unique_ptr<MyThread>> workers;
    if (loading_state == shell::kLoadingDone) {
        if (!main_window_built) {
            // Start-up itself succeeded; the window to hand over to is missing.
            state.NEED_TO_UPLOAD_ERROR_LOG.store(false);
            values.set_error_msg_box(kMainWindowNotBuilt, "Init check");
        } else {
            shell::BotController ctrl = q.take();
            for (auto& [name, target] : ctrl.thread_targets) {
                auto t = std::make_unique<MyThread>(target, true, name);
                t->set_class_var(state.is_exception, logger);
                t->start();
                workers.push_back(std::move(t));
            }
            app.exec();
        }
    }

    // Exit sequence.
    shell::ExitEnv xenv;
    xenv.values = &values;
    xenv.is_exception = state.is_exception.load();
    xenv.need_to_upload_error_log = state.NEED_TO_UPLOAD_ERROR_LOG.load();
    xenv.is_china = id.IS_CHINA;
    xenv.logger = &logger;
    xenv.message_box = &message_box;
    xenv.shutdown_logging = [] { dmlog::shutdown(); };
#if DM_HAVE_PLATFORM_IPC
    xenv.start_updater = [] {
        platform::LaunchSpec spec;
        spec.program = (fs::current_path() / "Updater.exe").string();
        spec.working_dir = fs::current_path().string();
        platform::ProcessLauncher::start(spec);
    };
#endif
    return shell::run_exit_sequence(xenv);
}

}  // namespace

int main(int argc, char** argv) {
    int status = 1;
    try {
        status = run(argc, argv);
    } catch (...) {
        std::cerr << describe_current_exception() << std::endl;
        status = 1;
    }
    end_process(status);
}
