#include "engine_harness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include "game_ctrl/dm_client.h"
#include "game_ctrl/onnx_metadata.h"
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

// Class names of the sample model (read once from its file).
const std::vector<std::string>& sample_class_names() {
    static const std::vector<std::string> names =
        onnx_meta::read_class_names((fs::path(DM_SOURCE_DIR) / "data" / "obj.onnx").string());
    return names;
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
        // The controller's own governing test once it exists (the start
        // step's connect deadline).
        cfg.start_flag = [this, v] { return ctrl_ ? ctrl_->dm_link_wanted() : v->start_flag.load(); };
        cfg.dm_debug_start_flag = [v] { return v->dm_debug_start_flag.load(); };
        cfg.sleep = [clock](double s) { clock->sleep(s); };
        cfg.reply_timeout = std::chrono::milliseconds(10000);
        cfg.pipe_runtime_dir = pipe_dir_.path().string();
        deps.dm = std::make_unique<DM_Client>(std::move(cfg));
    }
    ctrl_ = std::make_unique<Game_Ctrl>(std::move(deps));

    detector_ = std::make_shared<ScriptedDetector>(sample_class_names());
    ctrl_->detector = detector_;
    ctrl_->cls_map_list = detector_->class_names();
    ctrl_->device_str = detector_->device();
    ctrl_->w_ratio = static_cast<double>(opts_.game_rect.width()) / ctrl_->resize_size;
    ctrl_->h_ratio = static_cast<double>(opts_.game_rect.height()) / ctrl_->resize_size;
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
    g.w_ratio = static_cast<double>(g.w) / g.resize_size;
    g.h_ratio = static_cast<double>(g.h) / g.resize_size;
}

ScriptedDetector& EngineHarness::detector() { return *detector_; }

void EngineHarness::push_boxes(const std::vector<SceneBox>& boxes) {
    const Game_Ctrl& g = *ctrl_;
    const double wr = g.w_ratio > 0 ? g.w_ratio : 2.0;
    const double hr = g.h_ratio > 0 ? g.h_ratio : 1.125;
    // A quarter pixel inside each client edge, so scaling back and dropping
    // the fraction gives the edge itself.
    auto in = [](int client, double ratio) { return static_cast<float>((client + 0.25) / ratio); };
    std::vector<ScriptedDetector::Box> out;
    for (const auto& b : boxes) out.push_back({b.cls, in(b.x1, wr), in(b.y1, hr), in(b.x2, wr), in(b.y2, hr)});
    detector_->push(out);
}

void EngineHarness::push_scene(const std::vector<SceneBox>& boxes, std::optional<cv::Mat> frame) {
    push_frame(frame ? *frame : blank_frame());
    push_boxes(boxes);
}

DataDict EngineHarness::make_dict(const std::vector<SceneBox>& boxes) const {
    std::vector<int> cls;
    std::vector<std::array<double, 4>> xy;
    const auto& names = detector_->class_names();
    const Game_Ctrl& g = *ctrl_;
    const double wr = g.w_ratio > 0 ? g.w_ratio : 2.0;
    const double hr = g.h_ratio > 0 ? g.h_ratio : 1.125;
    auto in = [](int client, double ratio) { return static_cast<double>(static_cast<float>((client + 0.25) / ratio)); };
    for (const auto& b : boxes) {
        const auto it = std::find(names.begin(), names.end(), b.cls);
        if (it == names.end()) throw std::invalid_argument("make_dict: unknown class '" + b.cls + "'");
        cls.push_back(static_cast<int>(it - names.begin()));
        xy.push_back({in(b.x1, wr), in(b.y1, hr), in(b.x2, wr), in(b.y2, hr)});
    }
    return g.model_infer_post_process(cls, xy);
}

cv::Mat EngineHarness::blank_frame(const cv::Scalar& bgr) const {
    const int fw = ctrl_->w > 0 ? ctrl_->w : opts_.game_rect.width();
    const int fh = ctrl_->h > 0 ? ctrl_->h : opts_.game_rect.height();
    return cv::Mat(fh, fw, CV_8UC3, bgr);
}

void EngineHarness::push_frame(const cv::Mat& frame) {
    if (server_ && vars_->cfg_get<bool>("is_bg_mode")) {
        cv::Mat bgra;
        cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
        server_->push_frame_reply(std::string(reinterpret_cast<const char*>(bgra.data), bgra.total() * bgra.elemSize()));
    } else {
        fake_.desktop->push_frame(frame);
    }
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

std::vector<EngineHarness::LogEntry> EngineHarness::log_entries() const {
    std::vector<LogEntry> out;
    std::ifstream in(vars_->abs_path(vars_->LOG_VIEWER_SOURCE_JSON_FILE));
    if (!in) return out;
    const auto obj = nlohmann::ordered_json::parse(in, nullptr, false);
    if (!obj.is_object()) return out;
    for (const auto& el : obj.items()) out.push_back({el.value().value("text", ""), el.value().value("img", "")});
    return out;
}

std::vector<platform::InputEvent> EngineHarness::events() const { return fake_.desktop->events(); }

void EngineHarness::clear_records() {
    fake_.desktop->clear_events();
    clock_->clear_sleeps();
}

}  // namespace engine_test
