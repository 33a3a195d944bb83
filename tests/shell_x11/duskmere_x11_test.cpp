// Starts the real program in a private working folder on the test's X server
// and drives it like a user: the account prompt is found among the desktop's
// windows and answered with synthetic key strokes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop_user.h"
#include "platform/platform.h"
#include "x11_session.h"

namespace fs = std::filesystem;
using platform::WindowId;

namespace {

using desktop_user::kVkEscape;
using desktop_user::kVkReturn;
using x11_session::read_text;
using x11_session::wait_until;

// A working folder of its own (data/ links to the source tree's data, except
// the entries named in `own`, which the test writes itself).
class WorkFolder : public x11_session::WorkFolder {
public:
    explicit WorkFolder(const std::vector<std::string>& own = {}) : x11_session::WorkFolder("dm_shell_x11_", own) {}
};

// One run of the program on the test's X server (QT_QPA_PLATFORM=xcb).
class Program : public x11_session::Program {
public:
    // `extra_env` entries (NAME=value) replace the inherited ones.
    Program(const fs::path& folder, const std::string& output_name, const std::vector<std::string>& extra_env = {})
        : x11_session::Program({DUSKMERE_BIN}, folder, folder / output_name, with_xcb(extra_env)) {}

private:
    static std::vector<std::string> with_xcb(std::vector<std::string> env) {
        env.insert(env.begin(), "QT_QPA_PLATFORM=xcb");
        return env;
    }
};

class DuskmereX11Test : public ::testing::Test, protected desktop_user::DesktopUser {
protected:
    void type_into(WindowId id, const std::vector<int>& vk_codes) { ASSERT_TRUE(DesktopUser::type_into(id, vk_codes)); }

    // Answers the account prompt of a fresh program and waits for its main window.
    void log_in(x11_session::Program& prog) {
        ASSERT_TRUE(wait_until([&] { return windows_titled("Account").size() == 1; }, 60.0)) << prog.output();
        std::vector<int> keys = keys_for("tester01");
        keys.push_back(kVkReturn);
        type_into(windows_titled("Account").at(0), keys);
        ASSERT_TRUE(wait_until([&] { return windows_titled(kMainTitle).size() == 1; }, 60.0)) << prog.output();
    }
    // log_in, then waits until the program working in `folder` has logged
    // that its main window is shown (the hand-over is complete).
    void log_in_until_shown(x11_session::Program& prog, const fs::path& folder) {
        log_in(prog);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(wait_until(
            [&] { return read_text(folder / "app_log_1.log").find("main window shown") != std::string::npos; }, 60.0));
    }
    // The title bar's close button (rightmost, 28 x 28, inside the 10-pixel
    // margin and the title bar's right margin), once the 500 ms fade-in is over.
    void click_close_button(WindowId main_window) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const platform::Rect r = p_.windows->client_rect(main_window);
        ASSERT_TRUE(p_.windows->bring_to_front(main_window));
        p_.input->click({r.right - 34, r.top + 35}, platform::MouseButton::Left);
    }
    static constexpr const char* kMainTitle = "Duskmere AUTO - Tarnvellisk - 1";

    platform::Platform& p_ = platform();
    WorkFolder dir_;
};

}  // namespace

TEST_F(DuskmereX11Test, TypedAccountNameReachesTheMainWindowAndItsCloseButtonEndsTheProgram) {
    Program prog(dir_.path(), "out_1.txt");
    ASSERT_TRUE(prog.started());

    ASSERT_TRUE(wait_until([&] { return windows_titled("Account").size() == 1; }, 60.0)) << prog.output();
    EXPECT_TRUE(has_window_containing("Loading"));
    EXPECT_TRUE(fs::exists(dir_.path() / "app_log_1.log"));

    std::vector<int> keys = keys_for("tester01");
    keys.push_back(kVkReturn);
    type_into(windows_titled("Account").at(0), keys);

    // Start-up runs through the worker and the hand-over; the main window
    // of instance 1 appears with its fade-in.
    const std::string title = "Duskmere AUTO - Tarnvellisk - 1";
    ASSERT_TRUE(wait_until([&] { return windows_titled(title).size() == 1; }, 60.0)) << prog.output();
    EXPECT_TRUE(windows_titled("Account").empty());
    const std::string log_path = (dir_.path() / "app_log_1.log").string();
    ASSERT_TRUE(wait_until([&] { return read_text(log_path).find("main window shown") != std::string::npos; }, 60.0));
    const WindowId main_window = windows_titled(title).at(0);
    const platform::Rect r = p_.windows->client_rect(main_window);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 900);

    // The title bar's close button fades the window out and closes it; the
    // program then ends in order.
    click_close_button(main_window);
    const std::optional<int> status = prog.wait_exit(60.0);
    ASSERT_TRUE(status.has_value()) << prog.output();
    EXPECT_EQ(*status, 0) << prog.output();

    const std::string log = read_text(log_path);
    for (const char* step : {"APP_NAME:", "load engine: grellwick loaded from", "Main_UI_Signal connections: 26 + 2",
                             "pre load DONE", "Success Loading", "LOADING_STATE=2", "worker thread run_model",
                             "worker thread dm_debug_thread", "main window shown", "press close 準備關閉app",
                             "trigger closeEvent 準備關閉app", "save cfg file DONE", "event loop returned"}) {
        EXPECT_NE(log.find(step), std::string::npos) << step << "\n" << log;
    }
    EXPECT_LT(log.find("load engine: grellwick"), log.find("check duplicated")) << log;
    EXPECT_LT(log.find("worker thread run_model"), log.find("worker thread cpu_detect")) << log;
    EXPECT_LT(log.find("worker thread cpu_detect"), log.find("worker thread light_func_thread")) << log;
    EXPECT_LT(log.find("worker thread light_func_thread"), log.find("worker thread dm_thread")) << log;
    EXPECT_LT(log.find("worker thread dm_thread"), log.find("worker thread dm_debug_thread ")) << log;
    EXPECT_LT(log.find("worker thread dm_debug_thread "), log.find("main window shown")) << log;
    EXPECT_EQ(log.find("thread exception"), std::string::npos) << log;
    EXPECT_EQ(prog.output().find("[Init check]"), std::string::npos) << prog.output();
    // The close saved the settings of instance 1.
    EXPECT_TRUE(fs::is_regular_file(dir_.path() / "data" / "cfg.json"));
}

TEST_F(DuskmereX11Test, DisplayThatCannotBeOpenedIsReportedPlainly) {
    Program prog(dir_.path(), "out_1.txt", {"DISPLAY=:4095"});
    const std::optional<int> status = prog.wait_exit(60.0);
    ASSERT_TRUE(status.has_value()) << prog.output();
    EXPECT_EQ(*status, 1) << prog.output();
    EXPECT_NE(prog.output().find("No X display could be opened: DISPLAY=:4095"), std::string::npos) << prog.output();
    EXPECT_FALSE(fs::exists(dir_.path() / "app_log_1.log"));
}

TEST_F(DuskmereX11Test, SecondCopyAlongsideTakesInstanceTwoAndBothEndOnCancel) {
    Program first(dir_.path(), "out_1.txt");
    ASSERT_TRUE(wait_until([&] { return windows_titled("Account").size() == 1; }, 60.0)) << first.output();
    Program second(dir_.path(), "out_2.txt");
    ASSERT_TRUE(wait_until([&] { return windows_titled("Account").size() == 2; }, 60.0)) << second.output();

    const fs::path data = dir_.path() / "data";
    EXPECT_TRUE(fs::is_regular_file(dir_.path() / "app_log_2.log"));
    EXPECT_TRUE(fs::is_regular_file(data / "cfg_2.json"));
    EXPECT_TRUE(fs::is_directory(data / "debug_img_2"));
    EXPECT_TRUE(fs::is_directory(data / "log_viewer_2"));
    EXPECT_FALSE(fs::exists(dir_.path() / "app_log_3.log"));

    // Cancelling a prompt ends that copy quietly, with status 0.
    for (WindowId id : windows_titled("Account")) type_into(id, {kVkEscape});
    const auto s1 = first.wait_exit(60.0);
    const auto s2 = second.wait_exit(60.0);
    ASSERT_TRUE(s1.has_value()) << first.output();
    ASSERT_TRUE(s2.has_value()) << second.output();
    EXPECT_EQ(*s1, 0);
    EXPECT_EQ(*s2, 0);
    for (const char* log : {"app_log_1.log", "app_log_2.log"}) {
        EXPECT_NE(read_text(dir_.path() / log).find("LOADING_STATE=0"), std::string::npos) << log;
    }
    EXPECT_EQ(first.output().find("[Init check]"), std::string::npos);
    EXPECT_EQ(second.output().find("[Init check]"), std::string::npos);
}

// Started from a folder that is not its working folder, the program finds
// its data itself: the folder DUSKMERE_HOME names, or an installed copy's
// folder above its bin/. Nothing is written where it was started.
TEST_F(DuskmereX11Test, StartedFromAnotherFolderFindsItsWorkingFolder) {
    const fs::path elsewhere = dir_.path() / "elsewhere";
    fs::create_directories(elsewhere);
    // An installed copy: inst/bin/duskmere, inst/lib (the run-time libraries
    // it loads from ../lib), inst/data.
    const x11_session::WorkFolder inst_folder("dm_shell_x11_inst_");
    const fs::path& inst = inst_folder.path();
    fs::create_directories(inst / "bin");
    fs::copy_file(DUSKMERE_BIN, inst / "bin" / "duskmere");
    fs::create_directory_symlink(fs::path(DUSKMERE_BIN).parent_path().parent_path() / "lib", inst / "lib");

    x11_session::Program named({DUSKMERE_BIN}, elsewhere, dir_.path() / "out_1.txt",
                               {"QT_QPA_PLATFORM=xcb", "DUSKMERE_HOME=" + dir_.path().string()});
    x11_session::Program installed({(inst / "bin" / "duskmere").string()}, elsewhere, inst / "out_1.txt",
                                   {"QT_QPA_PLATFORM=xcb", "DUSKMERE_HOME="});
    ASSERT_TRUE(wait_until([&] { return windows_titled("Account").size() == 2; }, 60.0))
        << named.output() << installed.output();

    const std::string named_log = read_text(dir_.path() / "app_log_1.log");
    EXPECT_NE(named_log.find("working folder " + dir_.path().string() + " (DUSKMERE_HOME)"), std::string::npos)
        << named_log;
    const std::string installed_log = read_text(inst / "app_log_1.log");
    EXPECT_NE(installed_log.find("working folder " + inst.string() + " (found from the program's location"),
              std::string::npos)
        << installed_log;
    EXPECT_TRUE(fs::is_directory(inst / "data" / "log_viewer"));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    for (WindowId id : windows_titled("Account")) type_into(id, {kVkEscape});
    const auto s1 = named.wait_exit(60.0);
    const auto s2 = installed.wait_exit(60.0);
    ASSERT_TRUE(s1.has_value()) << named.output();
    ASSERT_TRUE(s2.has_value()) << installed.output();
    EXPECT_EQ(*s1, 0) << named.output();
    EXPECT_EQ(*s2, 0) << installed.output();
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A model that cannot be loaded ends the program through the exception watch:
// a box names the file and the reason while the main window is still up; its
// OK closes the window, the settings are saved and the status says it failed.
TEST_F(DuskmereX11Test, ModelThatCannotLoadIsNamedInABoxBeforeTheProgramCloses) {
    struct Case {
        const char* model;
        std::string bytes;  // empty: the file is missing, or a FIFO
        bool fifo;
        const char* says;
    };
    const std::string onnx = read_text(fs::path(DM_SOURCE_DIR) / "data" / "obj.onnx");
    // A FIFO once blocked the model's loader in its open for good: no box,
    // and Start only greyed out Start and Stop.
    const std::vector<Case> cases = {
        {"obj.onnx", onnx.substr(0, onnx.size() / 2), false, "is not a readable ONNX model"},
        {"digit.pt", "", false, "digit model file cannot be used: cannot open"},
        {"obj.onnx", "", true, "detection model file cannot be used: "},
        {"digit.pt", "", true, "digit model file cannot be used: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.fifo ? " (FIFO)" : ""));
        WorkFolder dir({c.model});
        if (!c.bytes.empty()) x11_session::write_text(dir.path() / "data" / c.model, c.bytes);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo((dir.path() / "data" / c.model).c_str(), 0600), 0);
        }
        Program prog(dir.path(), "out_1.txt");
        ASSERT_TRUE(prog.started());
        log_in(prog);

        ASSERT_TRUE(wait_until([&] { return windows_titled("Exception").size() == 1; }, 60.0)) << prog.output();
        EXPECT_EQ(windows_titled(kMainTitle).size(), 1u);  // the box comes first
        const fs::path log_path = dir.path() / "app_log_1.log";
        const std::string model_path = (dir.path() / "data" / c.model).string();
        ASSERT_TRUE(wait_until([&] { return read_text(log_path).find("worker failure box:") != std::string::npos; },
                               10.0));
        const std::string log = read_text(log_path);
        const std::string box = log.substr(log.find("worker failure box:"));
        EXPECT_NE(box.find("run_model: "), std::string::npos) << box;
        EXPECT_NE(box.find(model_path), std::string::npos) << box;
        EXPECT_NE(box.find(c.says), std::string::npos) << box;
        if (c.fifo) {
            EXPECT_NE(box.find("'" + model_path + "' is a FIFO, not a regular file"), std::string::npos) << box;
        }

        type_into(windows_titled("Exception").at(0), {kVkReturn});
        const std::optional<int> status = prog.wait_exit(60.0);
        ASSERT_TRUE(status.has_value()) << prog.output();
        EXPECT_EQ(*status, 1) << prog.output();
        const std::string end = read_text(log_path);
        EXPECT_NE(end.find("save cfg file DONE"), std::string::npos) << end;
        EXPECT_LT(end.find("worker failure box:"), end.find("trigger closeEvent")) << end;
        EXPECT_TRUE(fs::is_regular_file(dir.path() / "data" / "cfg.json"));
    }
}

// A log file the logging configuration names that is a FIFO: the program
// once blocked in its open before any window. It is refused as a fault of
// the configuration: a box and stderr say which file, the status is 1.
TEST_F(DuskmereX11Test, LogTargetThatIsAFifoIsRefusedAtStartUp) {
    WorkFolder dir({"my_logger.conf"});
    const fs::path fifo = dir.path() / "extra.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string conf = read_text(fs::path(DM_SOURCE_DIR) / "data" / "my_logger.conf");
    auto replace = [&](const std::string& from, const std::string& to) {
        ASSERT_NE(conf.find(from), std::string::npos) << from;
        conf.replace(conf.find(from), from.size(), to);
    };
    replace("keys=fileHandler,consoleHandler", "keys=fileHandler,consoleHandler,extraHandler");
    replace("handlers=fileHandler,consoleHandler", "handlers=fileHandler,consoleHandler,extraHandler");
    conf += "\n[handler_extraHandler]\nclass=FileHandler\nlevel=INFO\nformatter=simpleFormatter\nargs=('" +
            fifo.string() + "', 'a')\n";
    x11_session::write_text(dir.path() / "data" / "my_logger.conf", conf);

    Program prog(dir.path(), "out_1.txt");
    ASSERT_TRUE(prog.started());
    ASSERT_TRUE(wait_until([&] { return windows_titled("Exception").size() == 1; }, 60.0)) << prog.output();
    EXPECT_TRUE(windows_titled("Account").empty());
    type_into(windows_titled("Exception").at(0), {kVkReturn});
    const std::optional<int> status = prog.wait_exit(60.0);
    ASSERT_TRUE(status.has_value()) << prog.output();
    EXPECT_EQ(*status, 1) << prog.output();
    EXPECT_NE(prog.output().find("[handler_extraHandler] log file '" + fifo.string() + "' is a FIFO"),
              std::string::npos)
        << prog.output();
}

namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

struct SignalCase {
    int signo;
    const char* name;
};
const SignalCase kTerminationSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

}  // namespace

// Logout (SIGTERM), a closed terminal (SIGHUP) and Ctrl+C (SIGINT) at the
// main window close it as its close button does: the settings are saved and
// the status, 128 + the signal's number, says what ended it.
TEST_F(DuskmereX11Test, TerminationSignalAtTheMainWindowClosesItInOrder) {
    for (const SignalCase& c : kTerminationSignals) {
        SCOPED_TRACE(c.name);
        WorkFolder dir;
        Program prog(dir.path(), "out_1.txt");
        ASSERT_TRUE(prog.started());
        log_in_until_shown(prog, dir.path());
        if (HasFatalFailure()) return;
        const fs::path log_path = dir.path() / "app_log_1.log";

        ASSERT_TRUE(prog.send_signal(c.signo));
        const std::optional<int> status = prog.wait_exit(60.0);
        ASSERT_TRUE(status.has_value()) << prog.output();
        EXPECT_EQ(*status, 128 + c.signo) << prog.output();
        const std::string log = read_text(log_path);
        for (const std::string& step : {std::string(c.name) + " received: closing the program in order",
                                       std::string("press close 準備關閉app"), std::string("trigger closeEvent"),
                                       std::string("save cfg file DONE"), std::string("event loop returned"),
                                       "ended by " + std::string(c.name)}) {
            EXPECT_NE(log.find(step), std::string::npos) << step << "\n" << log;
        }
        EXPECT_TRUE(windows_titled(kMainTitle).empty());
    }
}

// At the account prompt a signal ends the start as the prompt's Cancel does:
// no main window, nothing started, the status names the signal.
TEST_F(DuskmereX11Test, TerminationSignalAtTheAccountPromptEndsTheStart) {
    Program prog(dir_.path(), "out_1.txt");
    ASSERT_TRUE(prog.started());
    ASSERT_TRUE(wait_until([&] { return windows_titled("Account").size() == 1; }, 60.0)) << prog.output();
    ASSERT_TRUE(prog.send_signal(SIGHUP));
    const std::optional<int> status = prog.wait_exit(60.0);
    ASSERT_TRUE(status.has_value()) << prog.output();
    EXPECT_EQ(*status, 128 + SIGHUP) << prog.output();
    const std::string log = read_text(dir_.path() / "app_log_1.log");
    EXPECT_NE(log.find("SIGHUP received: closing the program in order"), std::string::npos) << log;
    EXPECT_NE(log.find("LOADING_STATE=0"), std::string::npos) << log;
    EXPECT_NE(log.find("ended by SIGHUP"), std::string::npos) << log;
    EXPECT_EQ(log.find("main window shown"), std::string::npos) << log;
    EXPECT_EQ(log.find("worker thread run_model"), std::string::npos) << log;
    EXPECT_TRUE(windows_titled("Account").empty());
}

// Signals that keep coming while the close runs (an impatient Ctrl+C, a
// session manager that repeats itself) start nothing more: one close, one
// whole settings file, the status of the first signal.
TEST_F(DuskmereX11Test, FurtherSignalsDuringTheCloseLeaveTheSaveWhole) {
    Program prog(dir_.path(), "out_1.txt");
    ASSERT_TRUE(prog.started());
    log_in_until_shown(prog, dir_.path());
    if (HasFatalFailure()) return;
    const fs::path log_path = dir_.path() / "app_log_1.log";

    ASSERT_TRUE(prog.send_signal(SIGTERM));
    ASSERT_TRUE(wait_until([&] { return read_text(log_path).find("SIGTERM received") != std::string::npos; }, 60.0))
        << read_text(log_path);
    // Until the event loop has returned; the process is not reaped before
    // wait_exit, so its pid stays ours throughout.
    const int more[] = {SIGINT, SIGHUP, SIGTERM};
    for (int i = 0; i < 1500 && read_text(log_path).find("event loop returned") == std::string::npos; ++i) {
        prog.send_signal(more[i % 3]);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::optional<int> status = prog.wait_exit(60.0);
    ASSERT_TRUE(status.has_value()) << prog.output();
    EXPECT_EQ(*status, 128 + SIGTERM) << prog.output();
    const std::string log = read_text(log_path);
    EXPECT_NE(log.find("received while closing: the close under way goes on"), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "trigger closeEvent"), 1u) << log;
    EXPECT_EQ(count_of(log, "save cfg file DONE"), 1u) << log;
    const std::string saved = read_text(dir_.path() / "data" / "cfg.json");
    EXPECT_TRUE(nlohmann::json::accept(saved)) << saved;
    EXPECT_NE(saved.find("\"is_bg_mode\""), std::string::npos) << saved;
}

// `duskmere | head -c 100`: the console copy of the log goes to a pipe
// whose reader leaves during the start. The program goes on (it once died
// of SIGPIPE, status 141, the settings unsaved), says once in its file log
// that the console handler was dropped, and closes normally.
TEST_F(DuskmereX11Test, ConsolePipeWhoseReaderLeftDoesNotEndTheProgram) {
    // The program itself under bash's exec, its stdout a pipe into head.
    x11_session::Program prog({"/bin/bash", "-c", "exec \"$0\" > >(head -c 100 > /dev/null)", DUSKMERE_BIN},
                              dir_.path(), dir_.path() / "out_1.txt", {"QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(prog.started());
    log_in_until_shown(prog, dir_.path());
    if (HasFatalFailure()) return;
    const fs::path log_path = dir_.path() / "app_log_1.log";

    click_close_button(windows_titled(kMainTitle).at(0));
    const std::optional<int> status = prog.wait_exit(60.0);
    ASSERT_TRUE(status.has_value()) << prog.output();
    EXPECT_EQ(*status, 0) << prog.output();
    const std::string log = read_text(log_path);
    EXPECT_EQ(count_of(log, "the console log handler on stdout was dropped: writing failed (Broken pipe)"), 1u)
        << log;
    EXPECT_NE(log.find("save cfg file DONE"), std::string::npos) << log;
}

// The settings file a symbolic link to a file elsewhere, holding a farm point
// the run cannot use and a selector index past its selector: the program
// starts, the box after the fade-in tells (the log names the entries), and
// the close saves through the link: the link stays, the file it leads to
// holds the repaired settings, and the file as it was is kept beside it.
TEST_F(DuskmereX11Test, SettingsThroughALinkWithABadFarmPointAreRepairedAndToldOnce) {
    WorkFolder dir({"cfg.json"});
    const fs::path elsewhere = dir.path() / "synced";
    fs::create_directories(elsewhere);
    const fs::path real = elsewhere / "cfg.json";
    x11_session::write_text(real, R"({"version": "2.10.0", "HP_size": 99, )"
                                  R"("bf_map_points": {"BF3 - Lv90": [[5, 600, 300], ["BF3_1", 10, 20]]}})");
    fs::create_symlink("../synced/cfg.json", dir.path() / "data" / "cfg.json");

    Program prog(dir.path(), "out_1.txt");
    ASSERT_TRUE(prog.started());
    log_in(prog);
    ASSERT_TRUE(wait_until([&] { return windows_titled("Warning").size() == 1; }, 60.0)) << prog.output();
    const std::string log_path = (dir.path() / "app_log_1.log").string();
    const std::string log = read_text(log_path);
    EXPECT_NE(log.find("settings entry 'bf_map_points': The farm point [5,600,300] of \"BF3 - Lv90\" dropped"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("settings entry 'HP_size' must be 0 to 2, found 99"), std::string::npos) << log;
    type_into(windows_titled("Warning").at(0), {kVkReturn});
    ASSERT_TRUE(wait_until([&] { return windows_titled("Warning").empty(); }, 60.0));

    const WindowId main_window = windows_titled(kMainTitle).at(0);
    const platform::Rect r = p_.windows->client_rect(main_window);
    ASSERT_TRUE(p_.windows->bring_to_front(main_window));
    p_.input->click({r.right - 34, r.top + 35}, platform::MouseButton::Left);
    const std::optional<int> status = prog.wait_exit(60.0);
    ASSERT_TRUE(status.has_value()) << prog.output();
    EXPECT_EQ(*status, 0) << prog.output();
    EXPECT_EQ(windows_titled("Warning").size(), 0u);

    EXPECT_TRUE(fs::is_symlink(dir.path() / "data" / "cfg.json"));
    const std::string saved = read_text(real);
    EXPECT_NE(saved.find("\"HP_size\": 1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"BF3_1\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("600"), std::string::npos) << saved;
    int kept = 0;
    for (const auto& e : fs::directory_iterator(elsewhere))
        kept += e.path().filename().string().rfind("cfg.json.broken-", 0) == 0;
    EXPECT_EQ(kept, 1);
}
