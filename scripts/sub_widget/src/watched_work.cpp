// Both sides of an exchange under the busy pop-up.
#include "sub_widget/watched_work.h"

#include <QEventLoop>
#include <exception>
#include <memory>

#include "game_variables/variables.h"
#include "net/http_client.h"
#include "sub_widget/break_loop.h"
#include "sub_widget/cancel_registry.h"
#include "sub_widget/loading_popup.h"

namespace sub_widget {

std::string failure_message() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return dmlog::current_exception_text();
    }
}

void run_watched_upload(const dmlog::Logger& logger, const std::string& worker_name,
                        const std::function<bool()>& upload) {
    Variables& v = my_var();
    Cancel_Registry& reg = Cancel_Registry::instance();
    const std::string stop_line = worker_name + ", 偵測到停止運行或是例外狀況";
    try {
        Cancel_Registry::Record record = reg.record();
        v.loading_cancel_thread_id = record.id();
        // A cancel reaches the requests of the upload while they run, not
        // only the check point after it: a stalled or trickling peer cannot
        // hold the cancel back.
        const dmnet::Cancel_Scope transfers_cancellable([&reg] { return reg.pending(); });
        bool success = false;
        try {
            const bool result = upload();
            reg.check();   // a cancel that arrived while the upload ran
            success = result;
        } catch (const BreakLoopException&) {
            logger.info(stop_line);
            v.loading_error_flag = true;
        } catch (...) {
            if (reg.pending()) {
                // The upload ended because of the cancel: report the cancel.
                logger.info(stop_line);
            } else {
                logger.exception(failure_message());
                logger.info("網路連錯誤");
            }
        }
        if (success)
            v.loading_success_flag = true;
        else
            v.loading_error_flag = true;
    } catch (const BreakLoopException&) {
        logger.info(stop_line);
        v.loading_error_flag = true;
    } catch (...) {
        if (current_is_break_loop()) logger.info(stop_line);
        logger.info(worker_name + ", 偵測到其他例外狀況");
        logger.exception(failure_message());
        v.loading_error_flag = true;
    }
}

void run_under_popup(QWidget* dialog, QThread* thread) {
    auto* popup = new Loading_Popup(dialog);   // clears the flags: before the worker starts
    thread->start();
    popup->exec();                             // deletes the pop-up when it returns
    thread->quit();
    wait_keeping_events(thread);
}

Outcome run_request_under_popup(QWidget* parent, const dmlog::Logger& logger, const std::string& worker_name,
                                const std::function<bool()>& request) {
    const std::unique_ptr<QThread> thread(
        QThread::create([&logger, &worker_name, &request] { run_watched_upload(logger, worker_name, request); }));
    run_under_popup(parent, thread.get());
    return read_outcome(logger);
}

void wait_keeping_events(QThread* thread) {
    if (thread->isRunning()) {
        // Timers, repaints and queued signals go on while the worker ends;
        // the user's clicks and keys wait until it has.
        QEventLoop loop;
        bool finished = false;
        QObject::connect(thread, &QThread::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        if (thread->isRunning()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!finished && thread->isRunning()) {
            // The loop was ended from outside (the program is quitting):
            // cancel the worker, whose requests then end within a second.
            Cancel_Registry::instance().request(my_var().loading_cancel_thread_id.load());
        }
    }
    thread->wait();
}

Outcome read_outcome(const dmlog::Logger& logger) {
    Variables& v = my_var();
    if (v.loading_popup_forced_cancel) {
        logger.info("user cancel Loading_Popup window");
        return Outcome::Cancelled;
    }
    // Only a reported success counts as one: a worker that set neither flag
    // did not deliver.
    if (v.loading_error_flag || !v.loading_success_flag) return Outcome::Failed;
    return Outcome::Succeeded;
}

void report_outcome(const dmlog::Logger& logger, const std::function<void()>& on_failure,
                    const std::function<void()>& on_success) {
    switch (read_outcome(logger)) {
    case Outcome::Cancelled:
        break;
    case Outcome::Failed:
        on_failure();
        break;
    case Outcome::Succeeded:
        on_success();
        break;
    }
}

}  // namespace sub_widget
