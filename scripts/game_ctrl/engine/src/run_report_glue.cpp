// The controller's log viewer and Telegram: thin wiring of the reporting
// library onto the controller's settings, clock and signals.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "game_ctrl/game_ctrl.h"
#include "game_ctrl/run_report/cpu_detect.h"
#include "game_ctrl/run_report/log_viewer.h"
#include "game_ctrl/run_report/telegram_notifier.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

namespace {

// The controller's clock as the reporting library's wall clock (tests run
// on a virtual clock, so entry keys follow it).
run_report::Wall_Clock wall_clock_of(std::shared_ptr<engine::Clock> clock) {
    return [clock] {
        using namespace std::chrono;
        return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(clock->now())));
    };
}

}  // namespace

run_report::Telegram_Notifier& Game_Ctrl::telegram_notifier() {
    std::lock_guard<std::mutex> lk(report_mutex);
    if (!telegram_notifier_obj) {
        Variables* v = &vars;
        run_report::Telegram_Settings settings{
            [v] { return v->cfg_get<bool>("is_telegram_id"); },
            [v] { return v->cfg_get<std::string>("telegram_msg_name"); },
            [v] { return v->cfg_get<std::string>("now_language"); },
        };
        Main_UI_Signal* sig = main_ui_signal;
        auto box = [sig](const std::string& title, const std::string& text) {
            if (sig) sig->trigger_QMessageBox(title, text);
        };
        telegram_notifier_obj = std::make_shared<run_report::Telegram_Notifier>(
            vars.install_settings.telegram_api_base, duskmere_notify_bot_API_TOKEN, std::move(settings), std::move(box),
            wall_clock_of(clock));
    }
    return *telegram_notifier_obj;
}

run_report::Log_Viewer& Game_Ctrl::log_viewer() {
    std::lock_guard<std::mutex> lk(report_mutex);
    if (!log_viewer_obj) {
        run_report::Log_Viewer_Telegram tg;
        tg.send_msg = [this](const std::string& token, const nlohmann::json& chat_id, const std::string& text) {
            send_msg_to_telegram(token, chat_id, text);
        };
        tg.send_photo = [this](const std::string& token, const nlohmann::json& chat_id, const cv::Mat& photo,
                               const std::string& caption) { send_photo_by_cv2(token, chat_id, photo, caption); };
        tg.default_token = [this] { return duskmere_notify_bot_API_TOKEN; };
        tg.default_chat_id = [this] { return nlohmann::json(telegram_id); };
        const std::filesystem::path folder = vars.abs_path(vars.LOG_VIEWER_DIR);
        const std::filesystem::path source = vars.abs_path(vars.LOG_VIEWER_SOURCE_JSON_FILE);
        const std::filesystem::path html = vars.abs_path(vars.LOG_VIEWER_HTML_FILE);
        log_viewer_obj = std::make_shared<run_report::Log_Viewer>(
            folder, std::move(tg), wall_clock_of(clock),
            source.has_filename() ? source.filename().string() : std::string("source.json"),
            html.has_filename() ? html.filename().string() : std::string("log_view.html"));
    }
    return *log_viewer_obj;
}

void Game_Ctrl::save_to_log_viewer(std::optional<cv::Mat> img_arg, const std::string& my_str, bool telegram_notify) {
    run_report::Log_Entry entry;
    entry.img = std::move(img_arg);
    entry.my_str = my_str;
    entry.telegram_notify = telegram_notify;
    try {
        log_viewer().save_to_log_viewer(entry);
    } catch (const std::exception& e) {
        // Only a failure before the Telegram request gets here (an image
        // that cannot be encoded): the entry is lost, the run goes on.
        logger.error(std::string("save_to_log_viewer failed: ") + e.what());
    }
}

void Game_Ctrl::send_msg_to_telegram(const std::string& token, const nlohmann::json& chat_id,
                                     const std::string& my_str) {
    telegram_notifier().send_msg_to_telegram(token, chat_id, my_str);
}

void Game_Ctrl::send_photo_by_cv2(const std::string& token, const nlohmann::json& chat_id, const cv::Mat& photo,
                                  const std::optional<std::string>& caption) {
    telegram_notifier().send_photo_by_cv2(token, chat_id, photo, caption);
}

bool Game_Ctrl::check_valid_telegram_name() {
    auto& tg = telegram_notifier();
    tg.set_telegram_msg_name(telegram_msg_name);
    const bool ok = tg.check_valid_telegram_name();
    telegram_msg_name = tg.telegram_msg_name();
    return ok;
}

void Game_Ctrl::light_func_thread() {
    Variables* v = &vars;
    std::shared_ptr<engine::Clock> c = clock;
    run_report::Telegram_Test_Env env;
    env.is_exception = [v] { return v->is_exception.load(); };
    env.on_closing_flag = [v] { return v->on_closing_flag.load(); };
    env.light_func_start_flag = [v] { return v->light_func_start_flag.load(); };
    env.clear_light_func_start_flag = [v] { v->light_func_start_flag = false; };
    env.set_is_exception = [v] { v->is_exception = true; };
    env.set_telegram_test_remaining_time = [v](int s) { v->telegram_test_remaining_time = s; };
    env.telegram_id_setting = [v] { return nlohmann::json(v->cfg_value("telegram_id")); };
    env.user_name = [v] { return v->USER_NAME.get(); };
    env.sleep = [c](double s) { c->sleep(s); };
    run_report::light_func_thread(telegram_notifier(), env);
}

void Game_Ctrl::cpu_detect() {
    Variables* v = &vars;
    std::shared_ptr<engine::Clock> c = clock;
    std::shared_ptr<platform::SystemInfo> sys = platform.system;
    Main_UI_Signal* sig = main_ui_signal;
    run_report::Cpu_Detect_Env env;
    env.is_exception = [v] { return v->is_exception.load(); };
    env.on_closing_flag = [v] { return v->on_closing_flag.load(); };
    env.start_flag = [v] { return v->start_flag.load(); };
    env.sample = [sys, c] {
        if (!sys) {
            c->sleep(1.0);
            return 0.0;
        }
        return sys->cpu_percent_over(1.0);
    };
    env.set_label_cpu_usage = [sig](const std::string& text) {
        if (sig) sig->set_label_cpu_usage(text);
    };
    env.sleep = [c](double s) { c->sleep(s); };
    run_report::cpu_detect(env);
}
