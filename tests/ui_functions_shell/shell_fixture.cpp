#include "shell_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/identity.h"
#include "common/logging.h"

namespace shelltest {

namespace {
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

ShellFixture::ShellFixture(Options opts) : process_state_(opts.process_state) {
    static fs::path process_root;
    static int process_runs = 0;
    if (process_state_ && !process_root.empty()) {
        root = process_root;
        log_file_ = root / ("test_" + std::to_string(++process_runs) + ".log");
        dmlog::configure_from_file((root / "log.conf").string(), log_file_.string());
        vars_ = &my_var();
        return;
    }
    char tmpl[] = "/tmp/dm_ui_shell_XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directory(root / "data");
    for (const auto& e : fs::directory_iterator(fs::path(DM_SOURCE_DIR) / "data")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("cfg", 0) == 0 || name.rfind("debug_img", 0) == 0 || name.rfind("log_viewer", 0) == 0) continue;
        if (std::find(opts.leave_out.begin(), opts.leave_out.end(), name) != opts.leave_out.end()) continue;
        if (name == "images") {
            // Per-file links, so a test can leave out one picture or folder.
            fs::create_directory(root / "data" / "images");
            for (const auto& i : fs::directory_iterator(e.path())) {
                const std::string iname = "images/" + i.path().filename().string();
                if (std::find(opts.leave_out.begin(), opts.leave_out.end(), iname) != opts.leave_out.end()) continue;
                fs::create_symlink(fs::canonical(i.path()), root / "data" / iname);
            }
            continue;
        }
        fs::create_symlink(e.path(), root / "data" / name);
    }
    if (!opts.cfg_json.empty()) {
        std::ofstream out(root / "data" / "cfg.json", std::ios::binary);
        out << opts.cfg_json;
    }
    std::ofstream(root / "log.conf") << "[loggers]\nkeys=root\n[handlers]\nkeys=file\n[formatters]\nkeys=f\n"
                                        "[logger_root]\nlevel=INFO\nhandlers=file\n"
                                        "[handler_file]\nclass=FileHandler\nformatter=f\nargs=('unused.log',)\n"
                                        "[formatter_f]\nformat=%(name)s|%(levelname)s|%(message)s\n";
    log_file_ = root / (process_state_ ? "test_0.log" : "test.log");
    dmlog::configure_from_file((root / "log.conf").string(), log_file_.string());
    if (process_state_) {
        process_root = root;
        fs::current_path(root);
        identity::load_tamsell();
        vars_ = &my_var();
    } else {
        identity::Tamsell ids;
        ids.VERSION = "2.10.0";
        ids.APP_TITLE = "Duskmere AUTO - Tarnvellisk";
        own_vars_ = std::make_unique<Variables>(root, ids);
        vars_ = own_vars_.get();
    }
    vars_->APP_TITLE_WINDOW_NUM = "Duskmere AUTO - Tarnvellisk - 1";
    vars_->USER_NAME.set("tester01");
}

ShellFixture::~ShellFixture() {
    window_.reset();
    if (process_state_) return;  // the process-wide state and its folder stay
    own_vars_.reset();
    dmlog::shutdown();
    std::error_code ec;
    fs::remove_all(root, ec);
}

UIFunctions& ShellFixture::window() {
    if (!window_) {
        UIFunctionsDeps deps;
        deps.vars = vars_;
        deps.messages = messages;
        deps.sleep = [this](double s) { pauses.push_back(s); };
        deps.open_url = open_url;
        deps.version_manifest_url = version_manifest_url;
        deps.version_request_timeout_s = version_request_timeout_s;
        window_ = std::make_unique<UIFunctions>(std::move(deps));
    }
    return *window_;
}

UIFunctions& ShellFixture::completed_window() {
    UIFunctions& w = window();
    w.later_init();
    return w;
}

std::string ShellFixture::log() const { return slurp(log_file_); }

int ShellFixture::count_in_log(const std::string& line) const {
    const std::string text = log();
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
}

bool spin_until(const std::function<bool()>& done, int max_ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= max_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

}  // namespace shelltest
