#include "shell/startup_worker.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "signal/loading_window_signal.h"
#include "template_class/loop_exceptions.h"

namespace shell {

std::string startup_text::version_too_old(const std::string& url) {
    return "版本太舊, 無法自動更新, 請至官網重新下載 " + url +
           "  (Your version is too old, cannot update by patch, please download latest version from " + url +
           ".)";
}

namespace {

// A planned end of start-up; its message is already stored.
class StartupFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string join_titles(const std::vector<std::string>& titles) {
    std::string out = "[";
    for (size_t i = 0; i < titles.size(); ++i) {
        if (i) out += ", ";
        out += "'" + titles[i] + "'";
    }
    return out + "]";
}

}  // namespace

void my_main_thread(StartupWorkerEnv& env) {
    auto& log = *env.logger;
    auto sleep = [&](double s) {
        if (env.sleep) {
            env.sleep(s);
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(s));
        }
    };
    auto label = [&](const char* text) {
        if (env.l_signal) env.l_signal->set_loading_window_label(text);
    };
    auto duplicate_check = [&] {
        if (!env.check_duplicated_app_opened) return;  // window listing not part of this build
        if (env.check_duplicated_app_opened()) {
            env.need_to_upload_error_log->store(false);
            env.values->set_error_msg_box(startup_text::kDuplicate, "Init check");
            throw StartupFailure("check_duplicated_app_opened FAILED");
        }
    };

    try {
        log.info("APP_NAME:" + env.APP_NAME + ", VERSION:" + env.VERSION +
                 ", CPU_ONLY:" + (env.CPU_ONLY ? "True" : "False"));

        // 1. Account name.
        for (;;) {
            const auto [code, name] = env.account_result();
            if (code == "PASS") {
                if (env.store_user_name) env.store_user_name(name);
                break;
            }
            if (code.empty()) {
                sleep(0.2);
                continue;
            }
            sleep(1.0);
            throw BreakLoopException();
        }

        // 2. Engine and duplicate check.
        if (env.load_engine) env.load_engine();
        label("check duplicated");
        duplicate_check();

        // 3. Update check.
        label("check updates");
        if (!env.make_updater) {
            log.info("update client not built yet, update check skipped");
        } else {
            std::shared_ptr<UpdateClient> updater = env.make_updater(env.l_signal);
            if (!updater->check_new_update()) {
                env.values->set_error_msg_box(startup_text::kCheckFailed, "Init check");
                log.info("check_new_update() ERROR");
                throw StartupFailure("check_new_update() ERROR");
            }
            if (!updater->need_to_update()) {
                log.info("check_sucess, no need to call Updater.exe");
            } else {
                env.values->LOADING_STATE.store(kLoadingUpdateQuestion);
                int answer = kUpdateNotAsked;
                for (;;) {
                    sleep(0.2);
                    answer = env.values->NEED_TO_UPDATE.load();
                    if (answer == kUpdateDeclined || answer == kUpdateAccepted) break;
                }
                if (answer == kUpdateAccepted) {
                    // Every road of an accepted update ends the program.
                    std::vector<std::string> others;
                    if (env.list_window_titles) {
                        for (const auto& t : env.list_window_titles()) {
                            if (t.find(env.APP_TITLE + " - ") != std::string::npos) others.push_back(t);
                        }
                    }
                    if (!others.empty()) {
                        log.info("Found other Tarnvellisk windows still opened: " + join_titles(others));
                        env.need_to_upload_error_log->store(false);
                        env.values->set_error_msg_box(startup_text::kCloseAll, "Init check");
                        throw StartupFailure("Other Tarnvellisk apps still open, cannot update");
                    }
                    if (!updater->check_update_by_patch_available()) {
                        const std::string msg =
                            "Your version is too old, cannot update by patch, please download latest version.";
                        env.values->set_error_msg_box(startup_text::version_too_old(env.download_page_url),
                                                      "Version Check");
                        log.info(msg);
                        env.need_to_upload_error_log->store(false);
                        throw StartupFailure(msg);
                    }
                    if (!updater->download_patch_and_update_Updater()) {
                        const std::string why = updater->download_failure_reason();
                        env.values->set_error_msg_box(
                            why.empty() ? std::string(startup_text::kDownloadFailed)
                                        : std::string(startup_text::kDownloadFailed) + "\n" + why,
                            "Init check");
                        log.info("download_patch_and_update_Updater() ERROR");
                        throw StartupFailure("download_patch_and_update_Updater() ERROR");
                    }
                    log.info("os.startfile('Updater.exe')");
                    env.need_to_upload_error_log->store(false);
                    env.values->NEED_TO_UPDATE.store(kUpdatePatchReady);
                    throw StartupFailure("Close app to update");
                }
            }
        }
        label("check updates DONE");

        // 4. The main window's own update client.
        if (env.make_updater && env.set_Updater_class) env.set_Updater_class(env.make_updater(nullptr));

        // 5. The bot controller.
        if (!env.create_game_ctrl) {
            env.need_to_upload_error_log->store(false);
            env.values->set_error_msg_box(startup_text::kEngineNotBuilt, "Init check");
            throw StartupFailure("Game_Ctrl not built yet");
        }
        env.q->put(env.create_game_ctrl());

        // 6. Second duplicate check.
        duplicate_check();

        // 7. Done.
        if (env.l_signal) env.l_signal->hide_btn();
        label("pre load DONE");
        log.info("pre load DONE");
        sleep(0.5);
        env.values->LOADING_STATE.store(kLoadingDone);
    } catch (const BreakLoopException&) {
        // Account prompt cancelled or refused: end quietly.
    } catch (...) {
        const std::string text = dmlog::current_exception_text();
        try {
            env.values->LOADING_STATE.store(kLoadingFailed);
            env.is_exception->store(true);
            if (!env.values->error_msg_box() && env.need_to_upload_error_log->load()) {
                env.values->set_error_msg_box(text, "Exception");
            }
            log.info("thread exception, program close");
            log.error(text);
        } catch (...) {
        }
    }
}

}  // namespace shell
