#pragma once
// A main window on a private working folder: data/ links to the source
// tree's sample data (settings files are made fresh), the log goes to a
// file of the folder, information boxes are answered by a recorder and the
// window's pauses take no time.
#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game_variables/variables.h"
#include "ui_functions/message_service.h"
#include "ui_functions/ui_functions.h"

namespace shelltest {

namespace fs = std::filesystem;

struct Box {
    QString title;
    QString text;
    // The button Enter presses (questions only).
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

class RecordingMessages : public MessageService {
public:
    QMessageBox::StandardButton information(QWidget*, const QString& title, const QString& text) override {
        boxes.push_back({title, text});
        if (on_box) on_box();  // what the window shows while the box is up
        return answer;
    }
    // Answered as a user pressing Enter (the default button) unless
    // `question_answer` names the button clicked.
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
                                         QMessageBox::StandardButton default_button) override {
        boxes.push_back({title, text, default_button});
        return question_answer == QMessageBox::NoButton ? default_button : question_answer;
    }
    std::vector<Box> boxes;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    QMessageBox::StandardButton question_answer = QMessageBox::NoButton;
    std::function<void()> on_box;
};

struct Options {
    // Entries of the source data folder left out of the working folder.
    std::vector<std::string> leave_out;
    // Bytes of data/cfg.json before the state object is made (none: no file).
    std::string cfg_json;
    // Use the process-wide state object (made once, in a folder of its own
    // that becomes the working folder) instead of a private one: the busy
    // pop-up reads that one.
    bool process_state = false;
};

class ShellFixture {
public:
    explicit ShellFixture(Options opts = {});
    ~ShellFixture();

    // The state object and a constructed (not yet completed) window.
    Variables& vars() { return *vars_; }
    UIFunctions& window();
    // Constructs and runs later_init.
    UIFunctions& completed_window();
    std::string log() const;
    int count_in_log(const std::string& line) const;

    fs::path root;
    std::shared_ptr<RecordingMessages> messages = std::make_shared<RecordingMessages>();
    std::vector<double> pauses;
    // How the window opens pages and addresses (unset: the desktop's way);
    // set before the window is made.
    std::function<bool(const QUrl&)> open_url;
    // The version manifest's address and request time-out (unset: the
    // window's defaults); set before the window is made.
    std::function<std::string()> version_manifest_url;
    double version_request_timeout_s = 10.0;

private:
    std::unique_ptr<Variables> own_vars_;
    Variables* vars_ = nullptr;
    bool process_state_ = false;
    fs::path log_file_;
    std::unique_ptr<UIFunctions> window_;
};

// Runs the event loop for `ms` milliseconds.
void spin(int ms);

// Runs the event loop until `done` holds or `max_ms` have passed; returns
// whether it held. Waits on animations use this rather than a fixed spin, so
// a loaded machine that runs a fade late does not fail the test.
bool spin_until(const std::function<bool()>& done, int max_ms = 60000);

}  // namespace shelltest
