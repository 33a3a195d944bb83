#include "shell/loading_loop.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <chrono>
#include <thread>

#include "signal/loading_window_signal.h"
#include "ui_loading/loading_ui.h"

namespace shell {

namespace {
void process_once(LoadingLoopEnv& env) {
    if (env.process_events) {
        env.process_events();
    } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
}  // namespace

static void sleep_for_ms(LoadingLoopEnv& env, int ms) {
    if (env.sleep_ms) {
        env.sleep_ms(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void pump(LoadingLoopEnv& env) {
    for (int i = 0; i < 20; ++i) {
        sleep_for_ms(env, 10);
        process_once(env);
    }
}

int run_loading_loop(LoadingLoopEnv& env) {
    auto& values = *env.values;
    auto& l = *env.l;
    bool later_init_done = false;
    for (;;) {
        process_once(env);
        if (l.manual_close) {
            values.LOADING_STATE.store(kLoadingClosedByUser);
            pump(env);
            break;
        }
        const int state = values.LOADING_STATE.load();
        if (state == kLoadingDone) {
            if (!later_init_done) {
                if (env.later_init) {
                    try {
                        env.later_init();
                    } catch (...) {
                        // The main window cannot be completed: end start-up
                        // as failed, with the reason in the exit message.
                        const std::string text = dmlog::current_exception_text();
                        env.logger->error("later_init FAILED: " + text);
                        if (!values.error_msg_box()) values.set_error_msg_box(text, "Exception");
                        values.LOADING_STATE.store(kLoadingFailed);
                        continue;
                    }
                }
                later_init_done = true;
                env.l_signal->set_loading_window_label("Success Loading");
                env.logger->info("Success Loading");
                l.loop_anim_finish_flag = true;
                pump(env);
                if (l.manual_close) {
                    values.LOADING_STATE.store(kLoadingClosedByUser);
                    pump(env);
                    break;
                }
            }
            if (l.app_finish) {
                pump(env);
                break;
            }
        } else if (state == kLoadingFailed) {
            l.close_window("ERROR_CLOSE");
            pump(env);
            break;
        } else if (state == kLoadingUpdateQuestion && values.NEED_TO_UPDATE.load() == kUpdateNotAsked) {
            bool yes = false;
            if (env.ask_update) {
                yes = env.ask_update(&l);
            } else {
                yes = QMessageBox::question(&l, "Version Check",
                                            QString::fromUtf8("有新版, 要更新嗎? (Update to new version?)"),
                                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
            }
            values.NEED_TO_UPDATE.store(yes ? kUpdateAccepted : kUpdateDeclined);
        }
        // Nothing left this pass: give the processor back for a moment
        // instead of spinning (the window's timers tick at 20 ms or more).
        sleep_for_ms(env, kIdlePassMs);
    }
    const int final_state = values.LOADING_STATE.load();
    env.logger->info("LOADING_STATE=" + std::to_string(final_state));
    return final_state;
}

int run_exit_sequence(ExitEnv& env) {
    auto& log = *env.logger;
    if (env.is_exception && env.need_to_upload_error_log && !env.is_china) {
        log.info("upload error log ...");
        if (!env.upload_error_log) {
            log.info("upload error log skipped: the upload client is not built yet");
        } else {
            try {
                env.upload_error_log();
            } catch (...) {
                log.info("upload error log FAILED");
                log.exception("upload error log FAILED");
            }
        }
        if (env.shutdown_logging) env.shutdown_logging();
    }
    // A start-up that failed is not an orderly end, whatever it shows; nor
    // is a close forced by a failed worker.
    const bool startup_failed = env.loading_state == kLoadingFailed &&
                                env.values->NEED_TO_UPDATE.load() != kUpdatePatchReady;
    const bool failed = startup_failed || (env.loading_state == kLoadingDone && env.is_exception);
    if (auto box = env.values->error_msg_box()) {
        env.message_box->show(box->first, box->second);
        return failed ? 1 : 0;
    }
    if (env.values->NEED_TO_UPDATE.load() == kUpdatePatchReady) {
        try {
            if (!env.start_updater) throw std::runtime_error("the updater start is not built yet");
            env.start_updater();
        } catch (const std::exception& e) {
            // The patch is in place but cannot be applied now: say so
            // instead of vanishing without a word.
            log.error(std::string("start Updater.exe FAILED: ") + e.what());
            env.message_box->show(std::string("更新程式無法啟動, 請重新開啟程式 (The updater could not be started, "
                                              "please restart the app.)\n") + e.what(),
                                  "Init check");
            return 1;
        }
        return 0;
    }
    return failed ? 1 : 0;
}

}  // namespace shell
