#include "scenario.h"

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <httplib.h>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include "common/identity.h"
#include "fake_plugin_server.h"
#include "game_ctrl/detector.h"
#include "game_ctrl/digit_reader.h"
#include "game_ctrl/dm_client.h"
#include "game_ctrl/onnx_metadata.h"
#include "game_variables/variables.h"
#include "signal/main_ui_signal.h"

namespace fs = std::filesystem;

namespace e2e {

// ---------------------------------------------------------------------------
// Virtual time owned by the game loop
// ---------------------------------------------------------------------------

// Time moves only when the owning thread (the game loop) waits; each wait
// then lets the world take its turn. Waits of any other thread (the
// scroll-pressing threads) take a moment of real time and leave the virtual
// time alone, so they cannot run the game loop's clock ahead.
class LoopClock final : public engine::Clock {
public:
    explicit LoopClock(double start) : now_(start) {}
    double now() override { return now_.load(); }
    void sleep(double seconds) override {
        if (std::this_thread::get_id() != owner_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        if (seconds > 0) {
            double cur = now_.load();
            while (!now_.compare_exchange_weak(cur, cur + seconds)) {}
        }
        if (hook_) hook_();
    }
    void own() { owner_ = std::this_thread::get_id(); }
    std::function<void()> hook_;

private:
    std::atomic<double> now_;
    std::atomic<std::thread::id> owner_{};
};

// ---------------------------------------------------------------------------
// Telegram Bot API stand-in on loopback
// ---------------------------------------------------------------------------

class TelegramEndpoint {
public:
    TelegramEndpoint() {
        srv_.Post(R"(/bot([^/]+)/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            Scenario::TelegramRequest r;
            r.method = req.matches[2];
            // sendMessage carries JSON, sendPhoto a form with a caption.
            const auto j = nlohmann::json::parse(req.body, nullptr, false);
            if (j.is_object() && j.contains("text") && j["text"].is_string()) r.text = j["text"].get<std::string>();
            if (req.has_file("caption")) r.text = req.get_file_value("caption").content;
            {
                std::lock_guard<std::mutex> lk(mu_);
                requests_.push_back(std::move(r));
            }
            res.set_content("{\"ok\": true}", "application/json");
        });
        port_ = srv_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("telegram stand-in: cannot listen");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
    }
    ~TelegramEndpoint() {
        srv_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Scenario::TelegramRequest> requests() const {
        std::lock_guard<std::mutex> lk(mu_);
        return requests_;
    }

private:
    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mu_;
    std::vector<Scenario::TelegramRequest> requests_;
};

namespace {

// ---------------------------------------------------------------------------
// Detection model reporting the game's scene
// ---------------------------------------------------------------------------

class SceneDetector final : public Detector {
public:
    SceneDetector(FakeGame& game, std::vector<std::string> names) : game_(game), names_(std::move(names)) {}

    std::vector<Detection> predict(const cv::Mat& bgr) override {
        // Boxes in pixels of the detection input; a quarter pixel inside each
        // client edge so the controller's scaling gives the edge back.
        const double rw = 1280.0 / bgr.cols, rh = 720.0 / bgr.rows;
        std::vector<Detection> out;
        for (const Box& b : game_.last_scene()) {
            Detection d;
            const auto it = std::find(names_.begin(), names_.end(), b.cls);
            if (it == names_.end()) throw std::logic_error("scene class not in the model: " + b.cls);
            d.cls = static_cast<int>(it - names_.begin());
            d.x1 = static_cast<float>((b.x1 + 0.25) / rw);
            d.y1 = static_cast<float>((b.y1 + 0.25) / rh);
            d.x2 = static_cast<float>((b.x2 + 0.25) / rw);
            d.y2 = static_cast<float>((b.y2 + 0.25) / rh);
            d.conf = 0.9f;
            out.push_back(d);
        }
        return out;
    }
    const std::vector<std::string>& class_names() const override { return names_; }
    std::string device() const override { return "cpu"; }

private:
    FakeGame& game_;
    std::vector<std::string> names_;
};

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The installation's data folder: the committed tables, a plugin server
// program that just stays alive (the real work is the in-process stand-in),
// the plugin files, and a static table whose count areas are read at the
// digit model's own size.
void prepare_data(const fs::path& work) {
    const fs::path data = work / "data";
    const fs::path src = fs::path(DM_SOURCE_DIR) / "data";
    fs::create_directories(data / "DM");
    for (const char* name : {"pickle", "static_cfg_orb.json", "my_logger.conf"}) {
        std::error_code ec;
        if (fs::exists(src / name)) fs::create_symlink(src / name, data / name, ec);
    }
    fs::copy_file(src / "bf_out_info.pickle", data / "bf_out_info.pickle");
    std::ifstream in(src / "static_cfg.json");
    nlohmann::ordered_json t = nlohmann::ordered_json::parse(in);
    t["water_resize_w"] = t.at("water_w");
    t["water_resize_h"] = t.at("water_h");
    write_file(data / "static_cfg.json", t.dump(2));
    const fs::path server = data / dm_plugin::dm_server_file_name();
    write_file(server, "#!/bin/sh\nexec sleep 120\n");
    fs::permissions(server, fs::perms::owner_all);
    for (const std::string& name : dm_plugin::dm_plugin_file_names()) write_file(data / "DM" / name, "x");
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

constexpr double kStartTime = 1'750'000'000.0;
const platform::Rect kGameRect{300, 150, 1580, 870};

}  // namespace

// ---------------------------------------------------------------------------
// Scenario
// ---------------------------------------------------------------------------

Scenario::Scenario(ScenarioOptions opts)
    : opts_(std::move(opts)),
      fake_(platform::make_fake_platform()),
      clock_(std::make_shared<LoopClock>(kStartTime)),
      main_app_(std::make_shared<MainAppView>()),
      signal_(std::make_unique<Main_UI_Signal>()),
      recorder_(std::make_unique<engine_test::SignalRecorder>(*signal_)),
      server_(std::make_unique<dmtest::FakePluginServer>()),
      telegram_(std::make_unique<TelegramEndpoint>()) {
    // OpenCV's own threads off: the frames are drawn, resized and read on
    // the game loop's thread alone. Spread over a pool, each small step
    // waits for its pool threads to get a core, which on a busy machine
    // (and more so under a sanitizer) made a scenario several times slower
    // in real time while using little CPU.
    cv::setNumThreads(1);
    t0_ = kStartTime;
    prepare_data(dir_.path());
    vars_ = std::make_unique<Variables>(dir_.path(), test_identity());
    Variables* v = vars_.get();
    v->now_window_num = 1;
    v->APP_TITLE_WINDOW_NUM = "Duskmere AUTO - Tarnvellisk - 1";
    v->install_settings.telegram_api_base = telegram_->base();
    v->duskmere_notify_bot_API_TOKEN = "E2E_TOKEN";
    v->USER_NAME.set("e2e_user");

    // The game window, in front.
    auto clock = clock_;
    fake_.desktop->set_clock([clock] { return clock->now(); });
    fake_.desktop->set_sleep([clock](double s) { clock->sleep(s); });
    window_ = fake_.desktop->add_window("Duskmere (1)", "UnrealWindow", kGameRect);
    fake_.desktop->set_foreground(window_);
    v->window_hwnd_list.set({-1, static_cast<WindowHandle>(window_)});

    // Settings of an ordinary battlefield run (scenarios change them).
    set("is_telegram_id", true);
    set("telegram_id", "424242");
    set("telegram_msg_name", "e2e_bot");
    set("item_dict", {{"TP", "1"}, {"Base", "2"}});
    set("bf_map_points", {{opts_.bf_farm_text, {{opts_.bf_point_map, opts_.bf_point_x, opts_.bf_point_y}}}, {opts_.EPIC_area_text, {{opts_.EPIC_point_map, 600, 300}}}});
    set("is_bg_mode", opts_.bg_mode);
    v->create_item_dict_map_hotkey();

    main_app_->update([&](MainAppSnapshot& s) {
        s.select_window_index = 1;
        s.select_window_title = "Duskmere (1)";
        s.bf_farm_text = opts_.bf_farm_text;
        s.EPIC_area_text = opts_.EPIC_area_text;
        s.ai_infer_speed_index = 1;
        s.ai_infer_speed_text = "中 (Medium)";
        s.zuve_area_in_out_index = 1;
        s.is_bg_mode_checked = opts_.bg_mode;
    });

    // The game, laid out like the bot's own tables.
    GameLayout layout;
    std::ifstream in(dir_.path() / "data" / "static_cfg.json");
    layout.static_cfg = nlohmann::ordered_json::parse(in);
    auto vk = [v](const std::string& key) {
        const std::string name = v->cfg_get<std::string>(key);
        for (const auto& [n, code] : v->VK_CODES)
            if (n == name) return code;
        throw std::out_of_range("no key code for " + name);
    };
    layout.vk_map = vk("hotkey_map");
    layout.vk_auto = vk("hotkey_auto_combat");
    layout.vk_tp = vk("hotkey_shortcut_1");
    layout.vk_base = vk("hotkey_shortcut_2");
    // The battlefield's title and pilot follow the level chosen ("BF4 - ..." -> bf_4).
    if (opts_.bf_farm_text.size() > 2 && opts_.bf_farm_text.compare(0, 2, "BF") == 0) {
        const std::string n(1, opts_.bf_farm_text[2]);
        layout.bf_title = "bf_" + n;
        layout.pilot_cls = "enter_to_bf_" + n;
    }
    game_ = std::make_unique<FakeGame>(layout);
    fake_.desktop->set_frame_source([this](const platform::Rect&) {
        poll_input();
        return game_->render();
    });

    // The plugin client talks to the in-process server stand-in.
    GameCtrlDeps deps;
    deps.vars = v;
    deps.clock = clock_;
    deps.random = std::make_shared<engine::ScriptedRandom>();
    deps.platform = fake_.platform;
    deps.main_ui_signal = signal_.get();
    deps.main_app = main_app_;
    dm_plugin::DmClientConfig cfg;
    cfg.id = server_->id();
    cfg.pipe_runtime_dir = server_->runtime_dir();
    cfg.start_flag = [this, v] { return ctrl_ ? ctrl_->dm_link_wanted() : v->start_flag.load(); };
    cfg.dm_debug_start_flag = [v] { return v->dm_debug_start_flag.load(); };
    cfg.sleep = [clock](double s) { clock->sleep(s); };
    cfg.reply_timeout = std::chrono::milliseconds(10000);
    deps.dm = std::make_unique<DM_Client>(std::move(cfg));
    ctrl_ = std::make_unique<Game_Ctrl>(std::move(deps));

    auto cursor = std::make_shared<std::pair<int, int>>(0, 0);
    server_->set_handler([this, cursor](const dmtest::Json& req) {
        if (server_dead_.load()) {
            dmtest::FakeAction a;
            a.close_after = true;  // the process is gone: the pipe breaks
            return a;
        }
        const std::string cmd = req.value("cmd", "");
        const double now = clock_->now();
        if (cmd == "new_grab") {
            cv::Mat bgra;
            cv::cvtColor(game_->render(), bgra, cv::COLOR_BGR2BGRA);
            return dmtest::FakePluginServer::frame(
                DM_Client::TYPE_FRAME,
                std::string(reinterpret_cast<const char*>(bgra.data), bgra.total() * bgra.elemSize()));
        }
        if (cmd == "keypress") game_->key(req.at("vk_code").get<int>(), now);
        if (cmd == "moveto") *cursor = {req.at("x").get<int>(), req.at("y").get<int>()};
        if (cmd == "leftclick") game_->click(cursor->first, cursor->second, now);
        return dmtest::FakePluginServer::json(dmtest::Json{{"ok", true}});
    });

    // The models: the scene reporter and the sample digit model.
    const auto names = onnx_meta::read_class_names((fs::path(DM_SOURCE_DIR) / "data" / "obj.onnx").string());
    ctrl_->detector = std::make_shared<SceneDetector>(*game_, names);
    ctrl_->digit_reader = std::make_shared<DigitReader>((fs::path(DM_SOURCE_DIR) / "data" / "digit.pt").string());
    ctrl_->map_nav.ctx.get_grellwick = [](int index) {
        identity::GrellwickResult r;
        r.zuve_id_pickle_file_name = index >= 0 && index <= 2 ? "bf_out_info.pickle" : "ERROR";
        return r;
    };

    // The main window's stop slot: a run ending with a reason clears the
    // start request as the Stop button does.
    QObject::connect(signal_.get(), &Main_UI_Signal::stop_signal, [v](const QString&, const QString&) {
        v->trigger_stop_from_button = false;
        v->start_flag = false;
    });

    clock_->hook_ = [this] { world_tick(); };
}

Scenario::~Scenario() {
    if (ctrl_) {
        ctrl_->stop_escape_threads();
        if (ctrl_->dm) {
            if (auto p = ctrl_->dm->server_process()) p->kill();
            ctrl_->dm->close();
        }
    }
    ctrl_.reset();
    server_.reset();
    telegram_.reset();
}

void Scenario::set(const std::string& key, const nlohmann::json& value) {
    vars_->cfg_set(key, nlohmann::ordered_json::parse(value.dump()));
}

void Scenario::kill_plugin_server() {
    server_dead_ = true;
    if (auto p = ctrl_->dm->server_process()) p->kill();
    game_->note("plugin server died");
}

void Scenario::press_stop() {
    if (!vars_->start_flag.load()) return;
    vars_->trigger_stop_from_button = true;
    vars_->start_flag = false;
    game_->note("user pressed Stop");
}

void Scenario::revive_plugin_server() { server_dead_ = false; }

void Scenario::poll_input() {
    const std::vector<platform::InputEvent> evs = fake_.desktop->events();
    for (; input_seen_ < evs.size(); ++input_seen_) {
        const auto& e = evs[input_seen_];
        if (e.kind == platform::InputEvent::Kind::KeyDown) game_->key(e.vk_code, e.time);
        if (e.kind == platform::InputEvent::Kind::Click && e.button == platform::MouseButton::Left)
            game_->click(e.to.x - kGameRect.left, e.to.y - kGameRect.top, e.time);
        if (e.kind == platform::InputEvent::Kind::Wheel) game_->wheel(e.time);
        if (e.kind == platform::InputEvent::Kind::Drag) game_->drag(e.to.x - e.from.x, e.to.y - e.from.y, e.time);
    }
}

void Scenario::wait_for_scroll_key() {
    // Keys of the desktop reach the game through poll_input, the plugin
    // server's at once: count before polling, so both kinds are new ones.
    const int before = game_->scroll_keys();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        poll_input();
        if (game_->scroll_keys() > before) return;
        // A thread that ended without a press (the run is being stopped)
        // sends nothing more.
        if (ctrl_->escape_threads_alive() == 0) return;
        if (std::chrono::steady_clock::now() >= until) {
            game_->note("no scroll key from the pressing thread within 60 s");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Scenario::world_tick() {
    Variables& v = *vars_;
    const double now = clock_->now();

    // The keep-alive thread's part: the link is ready once the run is bound.
    v.dm_init = v.start_flag.load() && v.start_flag_dm_init_done.load();

    // A scroll-pressing thread runs on real time. At the first wait of an
    // escape the loop waits for that thread's first press to reach the game
    // (the thread always presses before it looks at its stop request), so
    // the escape's first look finds the game after the scroll however late
    // the thread starts; later presses get a moment at each wait.
    if (!ctrl_->success_escape_flag.load()) {
        if (!escape_under_way_) {
            escape_under_way_ = true;
            wait_for_scroll_key();
        }
    } else {
        escape_under_way_ = false;
    }
    if (ctrl_->escape_threads_alive() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    poll_input();
    game_->advance(now);

    bool ended = false;
    switch (phase_) {
        case Phase::Idle:
            if (v.load_ai_done.load() && v.do_stop_task_run_model.load() && !v.start_flag.load()) {
                // The Start button.
                v.start_flag_dm_init_done = false;
                v.start_flag = true;
                phase_ = Phase::Starting;
                if (first_start_ < 0) first_start_ = now;
                game_->note("user pressed Start");
            }
            break;
        case Phase::Starting:
            if (v.init_start_run_model.load()) {
                phase_ = Phase::Running;
                run_started_at_ = now;
                ++runs_started_;
                game_->note("run started");
            } else if (!v.start_flag.load()) {
                ended = true;  // refused
            }
            break;
        case Phase::Running:
            if (opts_.user_stop_after >= 0 && now - run_started_at_ >= opts_.user_stop_after) press_stop();
            if (!v.start_flag.load()) phase_ = Phase::Stopping;
            break;
        case Phase::Stopping:
            if (!v.init_start_run_model.load() && v.do_stop_task_run_model.load()) ended = true;
            break;
        case Phase::Closed:
            break;
    }
    if (ended) {
        ++runs_ended_;
        game_->note("run ended");
        if (after_stop && after_stop(runs_ended_)) {
            phase_ = Phase::Idle;
        } else {
            phase_ = Phase::Closed;
            end_time_ = now;
            v.on_closing_flag = true;
        }
    }
    if (on_tick && first_start_ >= 0 && phase_ != Phase::Closed) on_tick(now - first_start_);
    if (phase_ != Phase::Closed && now - t0_ > opts_.virtual_limit) {
        timed_out_ = true;
        end_time_ = now;
        phase_ = Phase::Closed;
        v.on_closing_flag = true;
    }
}

void Scenario::run() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread loop([this, done] {
        clock_->own();
        try {
            ctrl_->run_model();
            loop_clean_ = true;
        } catch (...) {
            loop_clean_ = false;
        }
        done->set_value();
    });
    // Hang guard: the game loop moves virtual time at every wait, so a loop
    // whose clock has stood still this long (real time) is stuck. How long
    // a whole scenario takes is no sign of a fault: under a sanitizer on a
    // loaded machine it takes minutes; the virtual time limit ends a loop
    // that keeps going without finishing. (Waits of real time inside a
    // pass, such as the plugin client's 10 s reply limit, are far shorter.)
    constexpr auto kStillLimit = std::chrono::seconds(180);
    double last_virtual = clock_->now();
    auto last_move = std::chrono::steady_clock::now();
    bool stuck = false;
    while (finished.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready) {
        const auto now = std::chrono::steady_clock::now();
        if (const double v = clock_->now(); v != last_virtual) {
            last_virtual = v;
            last_move = now;
        } else if (now - last_move > kStillLimit) {
            stuck = true;
            break;
        }
    }
    if (stuck) {
        vars_->on_closing_flag = true;
        vars_->is_exception = true;
    }
    loop.join();
    ASSERT_FALSE(stuck) << "the game loop's clock stood still at " << last_virtual - t0_ << " s for "
                        << kStillLimit.count() << " s of real time\n"
                        << story();
    ASSERT_FALSE(timed_out_) << "virtual time limit reached (" << opts_.virtual_limit << " s)\n" << story();
}

double Scenario::run_seconds() const { return end_time_.load() - (first_start_ < 0 ? t0_ : first_start_); }
bool Scenario::program_failed() const { return vars_->is_exception.load(); }
bool Scenario::loop_returned_cleanly() const { return loop_clean_.load(); }

std::vector<std::string> Scenario::log_texts() const {
    std::vector<std::string> out;
    std::ifstream in(vars_->abs_path(vars_->LOG_VIEWER_SOURCE_JSON_FILE));
    if (!in) return out;
    const auto obj = nlohmann::ordered_json::parse(in, nullptr, false);
    if (!obj.is_object()) return out;
    for (const auto& el : obj.items()) out.push_back(el.value().value("text", ""));
    return out;
}

std::vector<std::string> Scenario::labels(const std::string& signal) const {
    std::vector<std::string> out;
    for (const auto& e : recorder_->of(signal)) out.push_back(e.args.empty() ? "" : e.args[0]);
    return out;
}

std::vector<std::string> Scenario::stop_reasons() const { return labels("stop_signal"); }

std::vector<Scenario::TelegramRequest> Scenario::telegram() const { return telegram_->requests(); }

std::vector<std::string> Scenario::plugin_commands() const {
    std::vector<std::string> out;
    for (const std::string& line : server_->requests()) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        out.push_back(j.is_object() ? j.value("cmd", "") : "?");
    }
    return out;
}

std::string Scenario::story() const {
    std::ostringstream os;
    os << "--- game journal ---\n";
    for (const auto& j : game_->journal()) os << "  " << j << "\n";
    os << "--- stop reasons ---\n";
    for (const auto& s : stop_reasons()) os << "  " << s << "\n";
    os << "--- message boxes ---\n";
    for (const auto& e : recorder_->of("trigger_QMessageBox_Signal"))
        os << "  " << (e.args.size() > 1 ? e.args[0] + ": " + e.args[1] : "") << "\n";
    os << "--- log viewer ---\n";
    for (const auto& t : log_texts()) os << "  " << t << "\n";
    os << "--- telegram ---\n";
    for (const auto& r : telegram()) os << "  " << r.method << ": " << r.text << "\n";
    os << "--- last log labels ---\n";
    const auto logs = labels("set_label_log_Signal");
    for (std::size_t i = logs.size() > 8 ? logs.size() - 8 : 0; i < logs.size(); ++i) os << "  " << logs[i] << "\n";
    os << "--- state ---\n  state " << ctrl_->state << ", farm state " << ctrl_->bf_farm_state << ", place "
       << to_string(game_->place) << ", is_exception " << vars_->is_exception.load() << ", virtual "
       << (clock_->now() - t0_) << " s\n";
    return os.str();
}

}  // namespace e2e
