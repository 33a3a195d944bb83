#pragma once
// The two sides of one exchange under the busy pop-up, shared by the upload
// dialogs and the clean-up dialog.
#include <QThread>
#include <QWidget>
#include <functional>
#include <string>

#include "common/logging.h"

namespace sub_widget {

// Worker side, on the worker's thread: records the thread for cancellation
// (its id into my_var().loading_cancel_thread_id), runs `upload` (true:
// succeeded) with every HTTP request it makes cancellable by that record,
// then passes the worker's cancellation point, and ends with one outcome
// flag. A cancel, also one that ended the upload with an error, logs
// "<worker_name>, 偵測到停止運行或是例外狀況"; another error logs its text
// with the traceback, then "網路連錯誤". Nothing escapes.
void run_watched_upload(const dmlog::Logger& logger, const std::string& worker_name,
                        const std::function<bool()>& upload);

// Opener side, on the GUI thread: builds the pop-up over `dialog` (clearing
// the flags) before it starts `thread`, runs the pop-up modally, then quits
// the thread and waits for it with wait_keeping_events.
void run_under_popup(QWidget* dialog, QThread* thread);

// Returns once `thread` has finished. Meanwhile the GUI thread's event loop
// keeps running, user input aside, so a worker that is slow to end never
// freezes the program. Should something end that loop early (the program
// quits), the watched worker is cancelled and then waited for.
void wait_keeping_events(QThread* thread);

enum class Outcome { Cancelled, Failed, Succeeded };
// Read after run_under_popup. Cancelled when the user cancelled (logged as
// "user cancel Loading_Popup window"), whatever the worker reported;
// Succeeded only when the worker set the success flag and not the error flag.
Outcome read_outcome(const dmlog::Logger& logger);

// read_outcome, then `on_failure` or `on_success` (nothing for a cancel).
void report_outcome(const dmlog::Logger& logger, const std::function<void()>& on_failure,
                    const std::function<void()>& on_success);

// A request of the main window fetched as the uploads are: `request` runs
// on a thread of its own under the busy pop-up over `parent` (with its
// cancel button) while the GUI thread's event loop keeps running; the HTTP
// requests it makes end within about a second of a cancel. `request`
// returns true when it got what it asked for. The outcome as read_outcome
// gives it.
Outcome run_request_under_popup(QWidget* parent, const dmlog::Logger& logger, const std::string& worker_name,
                                const std::function<bool()>& request);

// The message of the exception being handled (call inside a catch block).
std::string failure_message();

}  // namespace sub_widget
