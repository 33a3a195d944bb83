#pragma once
// A bot controller on a fake desktop and a virtual clock, for engine tests.
//
//   engine_test::EngineHarness h;         // game window 1280x720 at (300, 150), in front
//   h.set_running();                       // start_flag on, game_win_hwnd = the game window
//   h.ctrl().press_map();
//   h.events();                            // what reached the desktop, stamped with h.clock()
//   h.clock().sleeps();                    // every pause the engine made
//
// Background mode: h.start_plugin_server() listens on this instance's
// endpoint in a private folder and connects the controller's plugin client.
//
// Scenes: the controller holds a ScriptedDetector (h.detector()) with the
// sample model's class names. Boxes are written in CLIENT pixels of the
// 1280 x 720 game view and converted through the run ratios, so the
// controller's record holds exactly these edges:
//   h.set_running();
//   h.push_scene({{"auto_on", 1100, 600, 1160, 660}, {"combat", 10, 20, 50, 60}});
//   DataDict d = h.ctrl().model_infer_to_data_dict();   // captures + detects
//   DataDict e = h.make_dict({{"map", 0, 0, 40, 40}});   // a record, no capture
// push_scene also queues the frame of that capture (given, or a black one)
// on the fake desktop, or as a frame reply of the plugin server in
// background mode once start_plugin_server() was called.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game_ctrl/game_ctrl.h"
#include "platform/fake_desktop.h"
#include "recording_plugin_server.h"
#include "scripted_detector.h"
#include "signal_recorder.h"

class Variables;
class Main_UI_Signal;

namespace engine_test {

// A folder under the system temp folder, unique per call, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct HarnessOptions {
    int window_num = 1;
    platform::Rect game_rect{300, 150, 1580, 870};
    std::string game_title = "Duskmere";
    std::string game_class = "UnrealWindow";
    // false: the harness hands the controller a plugin client on a private
    // pipe folder; true: the controller makes its own.
    bool engine_builds_plugin_client = false;
};

class EngineHarness {
public:
    explicit EngineHarness(HarnessOptions opts = {});
    ~EngineHarness();

    Variables& vars();
    Game_Ctrl& ctrl();
    platform::FakeDesktop& desktop();
    engine::VirtualClock& clock();
    engine::ScriptedRandom& random();
    MainAppView& main_app();
    Main_UI_Signal& signal();
    // Every signal the controller emitted, in order.
    SignalRecorder& signals();
    const std::filesystem::path& work_dir() const;

    platform::WindowId game_window() const { return game_window_; }

    // start_flag on (or off), game_win_hwnd = the game window, client origin
    // and size of the controller set from the game window, and the run
    // ratios w_ratio / h_ratio (client size / 640).
    void set_running(bool on = true);
    void set_bg_mode(bool on);
    void set_is_exception(bool on);
    void set_on_closing(bool on);
    void set_cfg(const std::string& key, const nlohmann::json& value);
    // Replaces the static point table.
    void set_static_cfg(const nlohmann::json& table);
    // Rebuilds the quick-slot map from the settings' item_dict.
    void rebuild_item_hotkeys();

    // Background mode link (see above); the server lives as long as the harness.
    RecordingPluginServer& start_plugin_server();

    // The controller's detection model (installed at construction).
    ScriptedDetector& detector();
    struct SceneBox {
        std::string cls;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // client pixels
    };
    // Queues one capture + detection (see above).
    void push_scene(const std::vector<SceneBox>& boxes, std::optional<cv::Mat> frame = std::nullopt);
    // Queues only the detection answer (the frame comes from elsewhere).
    void push_boxes(const std::vector<SceneBox>& boxes);
    // The record the controller makes of these boxes (no capture).
    DataDict make_dict(const std::vector<SceneBox>& boxes) const;
    // A frame of the game view's size in one colour (BGR).
    cv::Mat blank_frame(const cv::Scalar& bgr = cv::Scalar(0, 0, 0)) const;
    // Queues a frame for the next capture (fake desktop, or the plugin
    // server's frame reply in background mode once it is started).
    void push_frame(const cv::Mat& frame);

    // Log-viewer entries of this instance in file order (text, image name;
    // the image name is empty for a text-only entry).
    struct LogEntry {
        std::string text;
        std::string img;
    };
    std::vector<LogEntry> log_entries() const;

    std::vector<platform::InputEvent> events() const;
    // Forget recorded input and pauses.
    void clear_records();

private:
    HarnessOptions opts_;
    TempDir dir_;
    TempDir pipe_dir_;
    std::unique_ptr<Variables> vars_;
    platform::FakePlatform fake_;
    std::shared_ptr<engine::VirtualClock> clock_;
    std::shared_ptr<engine::ScriptedRandom> random_;
    std::shared_ptr<MainAppView> main_app_;
    std::unique_ptr<Main_UI_Signal> signal_;
    std::unique_ptr<SignalRecorder> recorder_;
    std::unique_ptr<Game_Ctrl> ctrl_;
    std::unique_ptr<RecordingPluginServer> server_;
    std::shared_ptr<ScriptedDetector> detector_;
    platform::WindowId game_window_ = platform::kNoWindow;
};

}  // namespace engine_test
