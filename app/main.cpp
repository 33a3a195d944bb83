// Program entry: prepares the process (administrator check, instance number,
// logging), brings up the state, shows the loading window with the account
// prompt, runs the start-up worker, hands over to the main window and its
// worker threads, and ends with the exit sequence.
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QStringList>
#include <atomic>
#include <chrono>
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
#include "common/regular_file_qt.h"
#include "game_variables/variables.h"
#include "shell/home_folder.h"
#include "shell/instance_lock.h"
#include "shell/loading_loop.h"
#include "shell/message_box.h"
#include "shell/runtime_dir.h"
#include "shell/startup_values.h"
#include "shell/startup_worker.h"
#include "shell/termination_signals.h"
#include "shell/updater_wiring.h"
#include "shell/worker_threads.h"
#include "signal/connect_signals.h"
#include "signal/loading_window_signal.h"
#include "signal/main_ui_signal.h"
#include "template_class/my_thread.h"
#include "ui_functions/ui_functions.h"
#include "ui_loading/loading_ui.h"

#include "platform/linux_system_info.h"
#include "platform/platform.h"
#include "platform/qt_shell.h"
#include "platform/process_launcher.h"
#include "game_ctrl/dm_client.h"
#include "game_ctrl/game_ctrl.h"
#include "game_ctrl/main_app_view.h"

namespace fs = std::filesystem;

namespace {

const char* const kAdminText = "請用管理員權限開啟本軟體 (Please open this app with administrator.)";
// Exit status when no X display can be opened: nothing can be shown.
constexpr int kExitNoDisplay = 1;

Main_UI_Signal& main_ui_signal_object() {
    static Main_UI_Signal main_ui_signal;
    return main_ui_signal;
}

// The plugin server built or installed beside this program; empty when there
// is none, and the controller then starts data/<server>.
std::string server_beside_program() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path server = exe.parent_path() / dm_plugin::dm_server_file_name();
    return fs::is_regular_file(server, ec) ? server.string() : std::string();
}

// The bot controller and the bodies of its five long-lived threads, in
// start order.
shell::BotController create_bot_controller(Main_UI_Signal& main_ui_signal, std::shared_ptr<MainAppView> main_app) {
    GameCtrlDeps deps;
    deps.vars = &my_var();
    deps.platform = platform::make_x11_platform(nullptr, platform::qt_shell_opener());
    deps.main_ui_signal = &main_ui_signal;
    deps.main_app = std::move(main_app);  // what the main window publishes
    deps.dm_server_program = server_beside_program();
    auto ctrl = std::make_shared<Game_Ctrl>(std::move(deps));
    Game_Ctrl* g = ctrl.get();
    shell::BotController c;
    c.object = ctrl;
    auto& targets = c.thread_targets;
    targets.emplace_back("run_model", [g] { g->run_model(); });
    targets.emplace_back("cpu_detect", [g] { g->cpu_detect(); });
    targets.emplace_back("light_func_thread", [g] { g->light_func_thread(); });
    targets.emplace_back("dm_thread", [g] { g->dm_thread(); });
    targets.emplace_back("dm_debug_thread", [g] { g->dm_debug_thread(); });
    return c;
}

bool is_admin() {
    try {
        platform::LinuxSystemInfo info("", platform::ShellOpener());
        return info.is_admin();
    } catch (...) {
        return false;
    }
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
}

int run(int argc, char** argv) {
    // Every relative path (data/, the instance logs) is taken from the
    // working folder: move there first, wherever the program was started.
    const shell::HomeFolder home = shell::find_home_folder();
    fs::current_path(home.path);

    shell::DesktopMessageBox message_box;

    // 0. Every window and every input action needs the X display: without
    // one, say so plainly instead of failing inside the toolkit.
    if (!platform::x11_display_opens()) {
        const char* d = std::getenv("DISPLAY");
        std::cerr << "無法開啟 X 顯示 (No X display could be opened: "
                  << (d && *d ? std::string("DISPLAY=") + d : std::string("DISPLAY is not set"))
                  << "). The program needs an X display with the XTest extension." << std::endl;
        return kExitNoDisplay;
    }

    // 1. Xlib is already set up for use from several threads (main()); the
    // toolkit needs nothing more before the first window.
    // 2. Administrator check.
    if (!is_admin()) {
        message_box.show(kAdminText, "Admin");
        return 0;
    }

    // 3. Instance number: the smallest N whose log file this process can lock.
    static InstanceLock instance = InstanceLock::acquire();
    const int N = instance.number();

    // 4. Logging.
    dmlog::configure_from_file((home.path / shell::kHomeMarker).string(), fs::absolute(instance.log_name()).string());
    dmlog::Logger& logger = dmlog::get_logger("main");
    logger.info("working folder " + home.path.string() + " (" + home.reason + ")");

    // 5. Guarded initialisation: identity constants, the state object and
    // the switch to this instance's own files.
    static shell::StartupValues values;
    const identity::Tamsell* ids = nullptr;
    Variables* vars = nullptr;
    try {
        ::setenv("QT_FONT_DPI", "96", 1);
        shell::provide_runtime_dir();  // spares the console Qt's warning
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
        return 1;  // the program could not start: not an orderly end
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
    if (const QIcon icon = regular_file::icon(QString::fromStdString(id.APP_ICON_FILE)); !icon.isNull())
        app.setWindowIcon(icon);

    // 7. Old log of earlier releases.
    if (fs::is_regular_file("app_log.log")) fs::remove("app_log.log");

    // 8. Signal objects.
    static Loading_Window_Signal l_signal;
    Main_UI_Signal& main_ui_signal = main_ui_signal_object();

    // 9. Loading window.
    Loading_UI::Options opts;
    opts.loading_title = QString::fromStdString(id.LOADING_TITLE);
    opts.recent_account_file = QString::fromStdString(state.abs_path(state.RECENT_ACCOUNT_FILE).string());
    static Loading_UI l(opts);
    connect_loading_window_signal(&l_signal, &l);
    l.show();

    // 10. The main window, hidden until the hand-over.
    UIFunctionsDeps ui_deps;
    ui_deps.vars = &state;
    static UIFunctions* main_ui = new UIFunctions(std::move(ui_deps));

    // 11. Connections: the 26 of the table and the 2 beyond it. A close
    // request of the busy pop-up counts from the moment the engine asks for
    // the pop-up, even when it comes before the pop-up exists.
    const int table = connect_main_ui_signal(&main_ui_signal, main_ui);
    const int extras = connect_main_ui_signal_extras(&main_ui_signal, main_ui);
    logger.info("Main_UI_Signal connections: " + std::to_string(table) + " + " + std::to_string(extras));
    main_ui_signal.before_activate_loading_win = [] { UIFunctions::mark_busy_popup_request(my_var()); };

    // From here on SIGTERM, SIGHUP and SIGINT close the windows in order.
    static bool main_window_up = false;
    static shell::TerminationCloseEnv tenv;
    tenv.logger = &logger;
    tenv.main_window_up = [] { return main_window_up; };
    tenv.close_main_window = [] { main_ui->on_closing(); };
    tenv.close_loading_window = [] {
        if (!l.app_finish) l.close_window("MANUAL_CLOSE");
    };
    shell::watch_termination_signals(
        [](int signo, int count) { shell::close_on_termination_signal(signo, count, tenv); });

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
    // The engine: its duplicate check on the desktop's windows, and the
    // controller itself with the bodies of its five long-lived threads.
    wenv.check_duplicated_app_opened = [] {
        try {
            auto p = platform::make_x11_platform();
            return check_duplicated_app_opened(*p.windows, my_var().APP_TITLE_WINDOW_NUM);
        } catch (...) {
            return false;
        }
    };
    // The engine's first load also loads the boss-area module.
    wenv.load_engine = [&logger] {
        const fs::path dir = identity::default_library_dir();
        identity::load_grellwick(dir);
        logger.info("load engine: grellwick loaded from " + identity::library_file(dir, "grellwick").string());
    };
    wenv.create_game_ctrl = [] {
        return create_bot_controller(main_ui_signal_object(), main_ui->main_app_view());
    };
    // The update check, and the main window's own update client.
    shell::wire_updater(wenv, updater::cloud_settings_from_state,
                        [](std::shared_ptr<updater::Updater> u) { main_ui->set_Updater_class(std::move(u)); });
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
    lenv.later_init = [] { main_ui->later_init(); };
    const int loading_state = shell::run_loading_loop(lenv);

    static shell::StartedWorkers workers;
    // A signal during start-up ends it like the loading window's close.
    if (loading_state == shell::kLoadingDone && shell::termination_signal() == 0) {
        // Hand-over: the controller is in the queue before the state turns
        // 2, so this take does not wait.
        static shell::BotController game_ctrl = q.take();
        workers = shell::start_worker_threads(game_ctrl, state.is_exception, logger,
                                              [](const std::string& why) { my_var().failure_reason.keep(why); });
        // Show the window with its fade-in, start the exception watch, run
        // the event loop until the window has closed.
        main_window_up = true;
        main_ui->show_with_fade_in();
        main_ui->detect_exception_timer->start(1000);
        logger.info("main window shown");
        app.exec();
        logger.info("event loop returned");
        state.loading_close_flag = true;  // a busy pop-up still open ends too
    } else if (loading_state == shell::kLoadingDone) {
        logger.info("start-up ended by " + shell::signal_name(shell::termination_signal()) +
                    ": the main window is not shown");
    }

    // Exit sequence.
    shell::ExitEnv xenv;
    xenv.values = &values;
    xenv.is_exception = state.is_exception.load();
    xenv.need_to_upload_error_log = state.NEED_TO_UPLOAD_ERROR_LOG.load();
    xenv.is_china = id.IS_CHINA;
    xenv.loading_state = loading_state;
    xenv.logger = &logger;
    xenv.message_box = &message_box;
    xenv.shutdown_logging = [] { dmlog::shutdown(); };
    xenv.upload_error_log = shell::exit_error_log_upload(updater::cloud_settings_from_state);
    xenv.start_updater = [] {
        platform::LaunchSpec spec;
        spec.program = (fs::current_path() / "Updater.exe").string();
        spec.working_dir = fs::current_path().string();
        platform::ProcessLauncher::start(spec);
    };
    const int status = shell::run_exit_sequence(xenv);
    if (const int signo = shell::termination_signal()) {
        logger.info("ended by " + shell::signal_name(signo));
        return shell::termination_exit_status(signo);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A console or log pipe whose reader went away makes writes fail, never
    // ends the program.
    shell::ignore_broken_pipes();
    // Before any other X11 or GUI call: several threads use Xlib.
    platform::init_x11_threads();
    int status = 1;
    try {
        status = run(argc, argv);
    } catch (...) {
        // Outside the guarded parts: say why, on every channel there is.
        const std::string text = describe_current_exception();
        std::cerr << text << std::endl;
        try {
            dmlog::get_logger("main").error("start-up failed: " + text);
        } catch (...) {
        }
        try {
            shell::DesktopMessageBox().show(text, "Exception");
        } catch (...) {
        }
        status = 1;
    }
    end_process(status);
}
