#include "dm_fixture.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "game_ctrl/dm_client.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

namespace fs = std::filesystem;

namespace dmthreads_test {

// ---------------------------------------------------------------- recorder

PanelRecorder::PanelRecorder(Main_UI_Signal& s) {
    const auto dc = Qt::DirectConnection;
    auto none = [this](const char* n) { return [this, n] { record(n, {}); }; };
    QObject::connect(&s, &Main_UI_Signal::trigger_QMessageBox_Signal, &ctx_,
                     [this](const QString& t, const QString& m) { record("message", {t.toStdString(), m.toStdString()}); },
                     dc);
    QObject::connect(&s, &Main_UI_Signal::append_text_to_textEdit_bg_setting_Signal, &ctx_,
                     [this](const QString& t) { record("line", {t.toStdString()}); }, dc);
    QObject::connect(&s, &Main_UI_Signal::stop_signal, &ctx_,
                     [this](const QString& t, const QString& m) { record("stop_run", {t.toStdString(), m.toStdString()}); },
                     dc);
    QObject::connect(&s, &Main_UI_Signal::activate_loading_win_Signal, &ctx_, none("busy"), dc);
    QObject::connect(&s, &Main_UI_Signal::set_bg_setting_ui_to_disable_Signal, &ctx_, none("disable"), dc);
    QObject::connect(&s, &Main_UI_Signal::set_bg_setting_ui_to_start_Signal, &ctx_, none("to_start"), dc);
    QObject::connect(&s, &Main_UI_Signal::set_comboBox_bg_setting_list_windows_Signal, &ctx_, none("list_windows"), dc);
    QObject::connect(&s, &Main_UI_Signal::set_btn_bg_setting_check_bg_screen_enabled_Signal, &ctx_,
                     none("test_enabled"), dc);
    QObject::connect(&s, &Main_UI_Signal::set_label_bg_setting_check_bg_screen_Signal, &ctx_, none("preview"), dc);
    QObject::connect(&s, &Main_UI_Signal::set_bg_setting_bind_ui_to_enable_Signal, &ctx_, none("bind_enabled"), dc);
}

void PanelRecorder::record(const std::string& name, std::vector<std::string> args) {
    std::function<void(const std::vector<std::string>&)> fn;
    {
        std::lock_guard<std::mutex> lk(m_);
        events_.push_back({name, args});
        auto it = reactions_.find(name);
        if (it != reactions_.end()) fn = it->second;
    }
    if (fn) fn(args);
}

std::vector<Emitted> PanelRecorder::events() const {
    std::lock_guard<std::mutex> lk(m_);
    return events_;
}

std::vector<std::string> PanelRecorder::names() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name);
    return out;
}

std::vector<std::string> PanelRecorder::lines() const {
    std::vector<std::string> out;
    for (const auto& e : events())
        if (e.name == "line") out.push_back(e.args.at(0));
    return out;
}

std::vector<std::vector<std::string>> PanelRecorder::messages() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& e : events())
        if (e.name == "message") out.push_back(e.args);
    return out;
}

int PanelRecorder::count(const std::string& name) const {
    int n = 0;
    for (const auto& e : events()) n += e.name == name;
    return n;
}

void PanelRecorder::on(const std::string& name, std::function<void(const std::vector<std::string>&)> fn) {
    std::lock_guard<std::mutex> lk(m_);
    reactions_[name] = std::move(fn);
}

// ---------------------------------------------------------------- fixture

namespace {

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

identity::Tamsell test_identity() {
    identity::Tamsell t;
    t.CPU_ONLY = true;
    t.APP_NAME = "Duskmere_AUTO";
    t.APP_TITLE = "Duskmere AUTO - Tarnvellisk";
    t.VERSION = "2.10.0";
    return t;
}

}  // namespace

DmFixture::DmFixture(FixtureOptions opts)
    : opts_(std::move(opts)),
      work_(fs::path(dir_.path()) / opts_.work_name),
      fake_(platform::make_fake_platform()),
      clock_(std::make_shared<engine::VirtualClock>()),
      signal_(std::make_unique<Main_UI_Signal>()),
      recorder_(std::make_unique<PanelRecorder>(*signal_)) {
    const fs::path data = work_ / "data";
    fs::create_directories(data / "DM");
    const fs::path src = fs::path(DM_SOURCE_DIR) / "data";
    for (const char* name : {"pickle", "static_cfg.json", "static_cfg_orb.json", "my_logger.conf"}) {
        std::error_code ec;
        if (fs::exists(src / name)) fs::create_symlink(src / name, data / name, ec);
    }
    if (opts_.server_script) {
        fs::create_directories(work_ / opts_.server_dir);
        const fs::path script = work_ / opts_.server_dir / dm_plugin::dm_server_file_name();
        write_file(script, "#!/bin/sh\necho \"$0 $*\" >> launches.txt\nexec sleep 30\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    for (const auto& f : opts_.plugin_files) write_file(data / "DM" / f, "x");

    vars_ = std::make_unique<Variables>(work_, test_identity());
    vars_->now_window_num = 1;
    vars_->cfg_set("now_language", "zh-TW");

    game_window_ = fake_.desktop->add_window("Duskmere (1)", "UnrealWindow", {300, 150, 1580, 870});

    server_.set_handler([this](const Json& req) {
        const std::string cmd = req.value("cmd", "");
        std::lock_guard<std::mutex> lk(m_);
        if (ctrl_ && ctrl_->dm) {
            if (auto p = ctrl_->dm->server_process()) procs_.insert(p);
        }
        if (cmd == "ping") ping_times_.push_back(clock_->now());
        auto it = replies_.find(cmd);
        if (it != replies_.end()) return it->second;
        return dmtest::FakePluginServer::json(Json{{"ok", true}});
    });

    dm_plugin::DmClientConfig cfg;
    cfg.id = opts_.serve_pipe ? server_.id() : server_.id() + "none";
    cfg.pipe_runtime_dir = server_.runtime_dir();
    Variables* v = vars_.get();
    cfg.start_flag = [v] { return v->start_flag.load(); };
    cfg.dm_debug_start_flag = [v] { return v->dm_debug_start_flag.load(); };
    auto clock = clock_;
    cfg.sleep = [clock](double s) { clock->sleep(s); };
    cfg.reply_timeout = std::chrono::milliseconds(10000);

    GameCtrlDeps deps;
    deps.vars = vars_.get();
    deps.clock = clock_;
    deps.platform = fake_.platform;
    deps.main_ui_signal = signal_.get();
    deps.dm = std::make_unique<DM_Client>(std::move(cfg));
    if (opts_.server_dir != "data")
        deps.dm_server_program = (work_ / opts_.server_dir / dm_plugin::dm_server_file_name()).string();
    ctrl_ = std::make_unique<Game_Ctrl>(std::move(deps));
}

DmFixture::~DmFixture() {
    if (ctrl_ && ctrl_->dm) ctrl_->dm->close();
    kill_server_processes();
    server_.stop();
}

DM_Client& DmFixture::dm() { return *ctrl_->dm; }

void DmFixture::reply(const std::string& cmd, dmtest::FakeAction action) {
    std::lock_guard<std::mutex> lk(m_);
    replies_[cmd] = std::move(action);
}

std::vector<Json> DmFixture::requests() const {
    std::vector<Json> out;
    for (const auto& line : server_.requests()) out.push_back(Json::parse(line));
    return out;
}

std::vector<std::string> DmFixture::commands() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r.value("cmd", ""));
    return out;
}

std::vector<double> DmFixture::ping_times() const {
    std::lock_guard<std::mutex> lk(m_);
    return ping_times_;
}

std::vector<std::string> DmFixture::launches(std::size_t n) const {
    // Real time (the script runs on its own): 60 s at most, which only ends a hang.
    std::vector<std::string> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        out.clear();
        std::ifstream in(work_ / "data" / "launches.txt");
        for (std::string l; std::getline(in, l);) out.push_back(l);
        if (out.size() >= n || std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
}

void DmFixture::give_live_server_process() {
    platform::LaunchSpec spec;
    spec.program = "/bin/sleep";
    spec.args = {"30"};
    auto p = platform::ProcessLauncher::start(spec);
    {
        std::lock_guard<std::mutex> lk(m_);
        procs_.insert(p);
    }
    ctrl_->dm->set_server_process(p);
}

void DmFixture::kill_server_processes() {
    std::set<std::shared_ptr<platform::ChildProcess>> procs;
    {
        std::lock_guard<std::mutex> lk(m_);
        procs = procs_;
    }
    if (ctrl_ && ctrl_->dm)
        if (auto p = ctrl_->dm->server_process()) procs.insert(p);
    for (const auto& p : procs) {
        if (p->is_alive()) p->kill();
        p->wait_for(std::chrono::seconds(60));
    }
}

void DmFixture::drive(double max_virtual_seconds, std::function<void(double now)> step) {
    const double limit = clock_->now() + max_virtual_seconds;
    Variables* v = vars_.get();
    // The hook is owned by the clock: a plain pointer, so the two do not keep
    // each other alive.
    engine::VirtualClock* clock = clock_.get();
    clock_->set_on_sleep([this, v, clock, limit, step](double) {
        if (step) step(clock->now());
        if (clock->now() > limit) {
            ran_away_ = true;
            v->on_closing_flag = true;
        }
    });
}

std::string raw_frame(int b, int g, int r, int w, int h) {
    std::string out(static_cast<std::size_t>(w) * h * 4, '\0');
    for (std::size_t i = 0; i < out.size(); i += 4) {
        out[i] = static_cast<char>(b);
        out[i + 1] = static_cast<char>(g);
        out[i + 2] = static_cast<char>(r);
        out[i + 3] = static_cast<char>(255);
    }
    return out;
}

std::string bmp_file(int b, int g, int r, int w, int h) {
    cv::Mat img(h, w, CV_8UC3, cv::Scalar(b, g, r));
    std::vector<uchar> buf;
    cv::imencode(".bmp", img, buf);
    return std::string(buf.begin(), buf.end());
}

}  // namespace dmthreads_test
