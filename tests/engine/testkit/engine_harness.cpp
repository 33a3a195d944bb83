#include "engine_harness.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "game_ctrl/dm_client.h"
#include "game_variables/variables.h"
#include "platform/pipe_endpoint.h"
#include "signal/main_ui_signal.h"

namespace fs = std::filesystem;

namespace engine_test {

namespace {

fs::path unique_temp_dir() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() /
                     ("dm_engine_" + std::to_string(::getpid()) + "_" + std::to_string(stamp) + "_" +
                      std::to_string(counter++));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
            return p;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

identity::Tamsell test_identity() {
    identity::Tamsell t;
    t.CPU_ONLY = true;
    t.APP_NAME = "Duskmere_AUTO";
    t.APP_TITLE = "Duskmere AUTO - Tarnvellisk";
    t.LOADING_TITLE = "Loading - Tarnvellisk";
    t.VERSION = "2.10.0";
    return t;
}

// A working folder whose data folder borrows the committed tables.
void prepare_work_dir(const fs::path& dir) {
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const fs::path src = fs::path(DM_SOURCE_DIR) / "data";
    for (const char* name : {"pickle", "static_cfg.json", "static_cfg_orb.json", "my_logger.conf"}) {
        std::error_code ec;
        if (fs::exists(src / name)) fs::create_symlink(src / name, data / name, ec);
    }
}

}  // namespace

TempDir::TempDir() : path_(unique_temp_dir()) {}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

EngineHarness::EngineHarness(HarnessOptions opts)
    : opts_(std::move(opts)),
      fake_(platform::make_fake_platform()),
      clock_(std::make_shared<engine::VirtualClock>()),
      random_(std::make_shared<engine::ScriptedRandom>()),
      main_app_(std::make_shared<MainAppView>()),
      signal_(std::make_unique<Main_UI_Signal>()),
      recorder_(std::make_unique<SignalRecorder>(*signal_)) {
    prepare_work_dir(dir_.path());
    vars_ = std::make_unique<Variables>(dir_.path(), test_identity());
    vars_->now_window_num = opts_.window_num;
    vars_->APP_TITLE_WINDOW_NUM = "Duskmere AUTO - Tarnvellisk - " + std::to_string(opts_.window_num);
    vars_->cfg_set("is_bg_mode", false);

    // The desktop's time is the engine's time; timed pointer moves pass it.
    auto clock = clock_;
    fake_.desktop->set_clock([clock] { return clock->now(); });
    fake_.desktop->set_sleep([clock](double s) { clock->sleep(s); });
    game_window_ = fake_.desktop->add_window(opts_.game_title, opts_.game_class, opts_.game_rect);
    fake_.desktop->set_foreground(game_window_);

    GameCtrlDeps deps;
    deps.vars = vars_.get();
    deps.clock = clock_;
    deps.random = random_;
    deps.platform = fake_.platform;
    deps.main_ui_signal = signal_.get();
    deps.main_app = main_app_;
    if (!opts_.engine_builds_plugin_client) {
        dm_plugin::DmClientConfig cfg;
        cfg.id = std::to_string(opts_.window_num);
        Variables* v = vars_.get();
        cfg.start_flag = [v] { return v->start_flag.load(); };
        cfg.dm_debug_start_flag = [v] { return v->dm_debug_start_flag.load(); };
        cfg.sleep = [clock](double s) { clock->sleep(s); };
        cfg.reply_timeout = std::chrono::milliseconds(10000);
        cfg.pipe_runtime_dir = pipe_dir_.path().string();
        deps.dm = std::make_unique<DM_Client>(std::move(cfg));
    }
    ctrl_ = std::make_unique<Game_Ctrl>(std::move(deps));
}

EngineHarness::~EngineHarness() {
    if (ctrl_ && ctrl_->dm) ctrl_->dm->close();
    server_.reset();
    ctrl_.reset();
}

Variables& EngineHarness::vars() { return *vars_; }
Game_Ctrl& EngineHarness::ctrl() { return *ctrl_; }
platform::FakeDesktop& EngineHarness::desktop() { return *fake_.desktop; }
engine::VirtualClock& EngineHarness::clock() { return *clock_; }
engine::ScriptedRandom& EngineHarness::random() { return *random_; }
MainAppView& EngineHarness::main_app() { return *main_app_; }
Main_UI_Signal& EngineHarness::signal() { return *signal_; }
SignalRecorder& EngineHarness::signals() { return *recorder_; }
const fs::path& EngineHarness::work_dir() const { return dir_.path(); }

void EngineHarness::set_running(bool on) {
    vars_->start_flag = on;
    vars_->game_win_hwnd = static_cast<WindowHandle>(game_window_);
    const platform::Rect r = fake_.desktop->client_rect(game_window_);
    Game_Ctrl& g = *ctrl_;
    g.x1 = r.left;
    g.y1 = r.top;
    g.x2 = r.right;
    g.y2 = r.bottom;
    g.w = r.width();
    g.h = r.height();
}

void EngineHarness::set_bg_mode(bool on) { vars_->cfg_set("is_bg_mode", on); }
void EngineHarness::set_is_exception(bool on) { vars_->is_exception = on; }
void EngineHarness::set_on_closing(bool on) { vars_->on_closing_flag = on; }

void EngineHarness::set_cfg(const std::string& key, const nlohmann::json& value) {
    vars_->cfg_set(key, nlohmann::ordered_json::parse(value.dump()));
}

void EngineHarness::set_static_cfg(const nlohmann::json& table) {
    vars_->static_cfg = nlohmann::ordered_json::parse(table.dump());
}

void EngineHarness::rebuild_item_hotkeys() { vars_->create_item_dict_map_hotkey(); }

RecordingPluginServer& EngineHarness::start_plugin_server() {
    if (!server_) {
        const std::string id = ctrl_->dm->get_ID();
        auto clock = clock_;
        server_ = std::make_unique<RecordingPluginServer>(platform::plugin_pipe_endpoint(id),
                                                          pipe_dir_.path().string(),
                                                          [clock] { return clock->now(); });
        ctrl_->dm->connect(false);
    }
    return *server_;
}

std::vector<platform::InputEvent> EngineHarness::events() const { return fake_.desktop->events(); }

void EngineHarness::clear_records() {
    fake_.desktop->clear_events();
    clock_->clear_sleeps();
}

}  // namespace engine_test
