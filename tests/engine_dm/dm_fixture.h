#pragma once
// A controller wired for the plugin-thread tests: a working folder of its own
// (with a data folder whose "server" is a tiny script that records how it was
// started and then idles), a scriptable plugin server on this process, a fake
// desktop, a virtual clock and a recorder of the panel signals that can also
// act as the user (reactions run on the emitting thread, at once).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <nlohmann/json.hpp>

#include "fake_plugin_server.h"
#include "game_ctrl/game_ctrl.h"
#include "platform/fake_desktop.h"
#include "platform/process_launcher.h"

class Variables;
class Main_UI_Signal;

namespace dmthreads_test {

using Json = nlohmann::ordered_json;

struct Emitted {
    std::string name;               // short name: "message", "line", "disable", ...
    std::vector<std::string> args;  // text arguments, UTF-8
};

class PanelRecorder {
public:
    explicit PanelRecorder(Main_UI_Signal& s);
    std::vector<Emitted> events() const;
    std::vector<std::string> names() const;
    std::vector<std::string> lines() const;           // panel log lines
    std::vector<std::vector<std::string>> messages() const;  // {title, text}
    int count(const std::string& name) const;
    // Runs `fn` every time `name` is emitted (after recording it).
    void on(const std::string& name, std::function<void(const std::vector<std::string>&)> fn);

private:
    void record(const std::string& name, std::vector<std::string> args);
    QObject ctx_;
    mutable std::mutex m_;
    std::vector<Emitted> events_;
    std::map<std::string, std::function<void(const std::vector<std::string>&)>> reactions_;
};

struct FixtureOptions {
    bool serve_pipe = true;      // false: nobody listens on the client's endpoint
    bool server_script = true;   // write data/dm_server
    // Folder (under the working folder) the server script is written to; any
    // other than "data" is handed to the controller as the server's location.
    std::string server_dir = "data";
    std::vector<std::string> plugin_files = {"dm.dll", "RegDll.dll", "register_DM.bat", "unregister_DM.bat"};
    std::string work_name = "work";  // the working folder's name (raw bytes)
};

class DmFixture {
public:
    explicit DmFixture(FixtureOptions opts = {});
    ~DmFixture();

    Variables& vars() { return *vars_; }
    Game_Ctrl& ctrl() { return *ctrl_; }
    DM_Client& dm();
    dmtest::FakePluginServer& server() { return server_; }
    platform::FakeDesktop& desktop() { return *fake_.desktop; }
    engine::VirtualClock& clock() { return *clock_; }
    PanelRecorder& panel() { return *recorder_; }
    const std::filesystem::path& work_dir() const { return work_; }
    platform::WindowId game_window() const { return game_window_; }

    // Replies by command ("cmd"); commands without an entry get {"ok": true}.
    void reply(const std::string& cmd, dmtest::FakeAction action);
    // Commands received, in order.
    std::vector<std::string> commands() const;
    std::vector<Json> requests() const;
    // Virtual times at which pings arrived.
    std::vector<double> ping_times() const;

    // Lines of data/launches.txt ("<program> <args>" per start); waits up to
    // up to 60 s of real time for `n` lines (the script runs on its own).
    std::vector<std::string> launches(std::size_t n) const;
    // A live stand-in process for the client's server slot (idles 30 s).
    void give_live_server_process();
    // Every server process the client has held (killed by the destructor).
    void kill_server_processes();

    // Calls `step(now)` after every pause of the engine, and ends the thread
    // under test (on_closing_flag) if virtual time runs past the limit.
    void drive(double max_virtual_seconds, std::function<void(double now)> step = {});
    bool ran_away() const { return ran_away_; }

private:
    FixtureOptions opts_;
    dmtest::TempDir dir_;
    std::filesystem::path work_;
    dmtest::FakePluginServer server_;
    std::unique_ptr<Variables> vars_;
    platform::FakePlatform fake_;
    std::shared_ptr<engine::VirtualClock> clock_;
    std::unique_ptr<Main_UI_Signal> signal_;
    std::unique_ptr<PanelRecorder> recorder_;
    std::unique_ptr<Game_Ctrl> ctrl_;
    platform::WindowId game_window_ = platform::kNoWindow;

    mutable std::mutex m_;
    std::map<std::string, dmtest::FakeAction> replies_;
    std::vector<double> ping_times_;
    std::set<std::shared_ptr<platform::ChildProcess>> procs_;
    bool ran_away_ = false;
};

// A raw frame payload of the whole 1280 x 720 client area: every pixel
// (b, g, r, 255).
std::string raw_frame(int b, int g, int r, int w = 1280, int h = 720);
// A BMP file of a small w x h image of one colour.
std::string bmp_file(int b, int g, int r, int w = 4, int h = 3);

}  // namespace dmthreads_test
