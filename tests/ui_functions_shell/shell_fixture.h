#pragma once
// A main window on a private working folder: data/ links to the source
// tree's sample data (settings files are made fresh), the log goes to a
// file of the folder, information boxes are answered by a recorder and the
// window's pauses take no time.
#include <QMessageBox>
#include <QString>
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
};

class RecordingMessages : public MessageService {
public:
    QMessageBox::StandardButton information(QWidget*, const QString& title, const QString& text) override {
        boxes.push_back({title, text});
        if (on_box) on_box();  // what the window shows while the box is up
        return answer;
    }
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text) override {
        boxes.push_back({title, text});
        return QMessageBox::Yes;
    }
    std::vector<Box> boxes;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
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

private:
    std::unique_ptr<Variables> own_vars_;
    Variables* vars_ = nullptr;
    bool process_state_ = false;
    fs::path log_file_;
    std::unique_ptr<UIFunctions> window_;
};

// Runs the event loop for `ms` milliseconds.
void spin(int ms);

}  // namespace shelltest
