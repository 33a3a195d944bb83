// The loading window of the real program closed from outside with a user's
// Alt+F4: the window manager's (openbox's) key binding closes the window in
// front by sending the program its WM_DELETE_WINDOW. At
// every stage of start-up the program must end as its own close button
// ends it, not go on working with no window left. The update check and the
// download run against a plain-HTTP loopback server of the test that answers
// slowly enough for the close to come in the middle.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_user.h"
#include "platform/platform.h"
#include "x11_session.h"

namespace fs = std::filesystem;
using platform::WindowId;
using x11_session::read_text;
using x11_session::wait_until;

namespace {

// The manifest and the patch archive on a plain-HTTP loopback server. The
// manifest either answers at once (one patch, 2.10.0 -> 2.10.1) or never;
// the patch declares 64 MiB and trickles 1 KiB every 100 ms, fast enough
// for every low-speed limit and far too slow to end within the test.
class UpdateServer {
public:
    explicit UpdateServer(bool stall_manifest) {
        srv_.Get("/pub/Duskmere/version_ctrl/version.json", [this, stall_manifest](const httplib::Request&,
                                                                                   httplib::Response& res) {
            ++manifest_hits;
            if (stall_manifest) {
                std::unique_lock<std::mutex> lk(mu_);
                cv_.wait_for(lk, std::chrono::seconds(120), [this] { return stopping_.load(); });
                res.status = 503;
                return;
            }
            res.set_content(kManifest, "application/json");
        });
        srv_.Get("/pub/Duskmere/version_ctrl/patch_2.10.1.zip", [this](const httplib::Request&, httplib::Response& res) {
            ++patch_hits;
            res.set_content_provider(64u << 20, "application/zip",
                                     [this](size_t, size_t length, httplib::DataSink& sink) {
                                         if (stopping_) return false;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                         const std::string piece(std::min<size_t>(length, 1024), 'z');
                                         return sink.write(piece.data(), piece.size());
                                     });
        });
        port_ = srv_.bind_to_any_port("127.0.0.1");
        th_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~UpdateServer() {
        stopping_ = true;
        cv_.notify_all();
        srv_.stop();
        th_.join();
    }
    std::string install_settings() const {
        const std::string base = "http://127.0.0.1:" + std::to_string(port_);
        return "{\n  \"manifest_base_url\": \"" + base + "/pub\",\n  \"version_proxy_url\": \"" + base +
               "/proxy\"\n}\n";
    }

    std::atomic<int> manifest_hits{0};
    std::atomic<int> patch_hits{0};

private:
    static constexpr const char* kManifest = R"({
  "LATEST_VER": "2.10.1", "LATEST_VER_ID": 2, "OLDEST_SUPPORTED_VER": "2.0.0", "VALID_VERSION": "2.0.0",
  "VERSION_LIST": {
    "2.10.0": {"VERSION_ID": 1, "CPU": {"exist": false, "patch_name": ""}, "GPU": {"exist": false, "patch_name": ""}},
    "2.10.1": {"VERSION_ID": 2, "CPU": {"exist": true, "patch_name": "patch_2.10.1.zip"},
               "GPU": {"exist": true, "patch_name": "patch_2.10.1.zip"}}
  }
})";
    httplib::Server srv_;
    std::thread th_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mu_;
    std::condition_variable cv_;
};

enum class Stage { AtThePrompt, UpdateCheck, Download };
enum class Close { Button, WindowManager };

class LoadingCloseTest : public ::testing::Test, protected desktop_user::DesktopUser {
protected:
    struct Run {
        std::optional<int> status;
        std::string log;
        std::string output;
    };

    // Closes `w` as a user's Alt+F4 does: the window in front, the keys
    // pressed, the window manager's key binding closes it.
    bool close_with_alt_f4(WindowId w) {
        constexpr int kVkAlt = 18, kVkF4 = 115;
        if (!platform().windows->bring_to_front(w)) return false;
        if (!wait_until([&] { return platform().windows->foreground_window() == w; }, 30.0)) return false;
        platform().input->key_down(w, kVkAlt);
        platform().input->key_down(w, kVkF4);
        platform().input->key_up(w, kVkF4);
        platform().input->key_up(w, kVkAlt);
        return true;
    }

    // Starts the program, brings it to `stage`, closes the loading window
    // as `how` says and waits (60 s at most) for the process to end.
    Run close_at(Stage stage, Close how) {
        x11_session::WorkFolder dir("dm_loading_close_");
        UpdateServer server(stage == Stage::UpdateCheck);
        x11_session::write_text(dir.path() / "data" / "install_settings.json", server.install_settings());
        x11_session::Program prog({DUSKMERE_BIN}, dir.path(), dir.path() / "out_1.txt", {"QT_QPA_PLATFORM=xcb"});
        const fs::path log_path = dir.path() / "app_log_1.log";
        Run run;
        auto fail = [&](const std::string& why) {
            ADD_FAILURE() << why << "\n" << prog.output() << read_text(log_path);
            return run;
        };

        if (!wait_until([&] { return windows_titled("Account").size() == 1; }, 60.0)) return fail("no prompt");
        const std::vector<WindowId> loading = windows_titled("Loading - Tarnvellisk");
        if (loading.size() != 1) return fail("no loading window");
        if (stage != Stage::AtThePrompt) {
            std::vector<int> keys = keys_for("tester01");
            keys.push_back(desktop_user::kVkReturn);
            if (!type_into(windows_titled("Account").at(0), keys)) return fail("prompt not answered");
        }
        if (stage == Stage::UpdateCheck) {
            if (!wait_until([&] { return server.manifest_hits > 0; }, 60.0)) return fail("no update check");
        } else if (stage == Stage::Download) {
            if (!wait_until([&] { return windows_titled("Version Check").size() == 1; }, 60.0))
                return fail("no update question");
            if (!type_into(windows_titled("Version Check").at(0), {desktop_user::kVkReturn}))
                return fail("question not answered");
            if (!wait_until([&] { return read_text(log_path).find("download patch : ") != std::string::npos; }, 60.0) ||
                !wait_until([&] { return server.patch_hits > 0; }, 60.0))
                return fail("no download");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the stage
        if (how == Close::WindowManager) {
            // At the prompt, Alt+F4 reaches the prompt, which has the focus
            // (the loading window below it takes no input while it is up).
            const WindowId target = stage == Stage::AtThePrompt ? windows_titled("Account").at(0) : loading.at(0);
            if (!close_with_alt_f4(target)) return fail("no close request made");
        } else {
            // The close button: 28 x 28 at (350, 20) of the 400 x 320 window.
            const platform::Rect r = platform().windows->client_rect(loading.at(0));
            platform().input->click({r.left + 364, r.top + 34}, platform::MouseButton::Left);
        }
        // The first close must be acted on: none is made again.
        run.status = prog.wait_exit(60.0);
        run.log = read_text(log_path);
        run.output = prog.output();
        return run;
    }
};

}  // namespace

// At the account prompt the close button is not shown yet; the window
// manager's close of the prompt abandons the start as its Cancel does.
TEST_F(LoadingCloseTest, CloseFromTheWindowManagerAtThePromptEndsTheProgram) {
    const Run wm = close_at(Stage::AtThePrompt, Close::WindowManager);
    ASSERT_TRUE(wm.status.has_value()) << "still running 60 s after the close\n" << wm.output << wm.log;
    EXPECT_EQ(*wm.status, 0) << wm.output;
    EXPECT_NE(wm.log.find("LOADING_STATE=0"), std::string::npos) << wm.log;
}

// During the update check and the download the close button is shown; a
// close through the window manager must end the program as the button does:
// at once, with the button's status, without the failure box of an update
// that was never finished. (It used to log "close loading window ()", leave
// no window and go on downloading until killed.)
TEST_F(LoadingCloseTest, CloseFromTheWindowManagerEndsTheProgramAsTheCloseButtonDoes) {
    // The window manager's closes come first: a click of ours that ends a
    // program under the pointer can leave the window manager ignoring later
    // close requests of the session.
    const std::vector<Stage> stages = {Stage::UpdateCheck, Stage::Download};
    std::vector<Run> wm;
    for (const Stage stage : stages) wm.push_back(close_at(stage, Close::WindowManager));
    for (size_t i = 0; i < stages.size(); ++i) {
        SCOPED_TRACE(stages[i] == Stage::UpdateCheck ? "update check" : "download");
        const Run button = close_at(stages[i], Close::Button);
        ASSERT_TRUE(button.status.has_value()) << button.output << button.log;
        const Run& w = wm[i];
        if (!w.status) {
            ADD_FAILURE() << "still running 60 s after the close\n" << w.output << w.log;
            continue;
        }
        EXPECT_EQ(*w.status, *button.status) << w.output << w.log;
        EXPECT_EQ(*w.status, 0) << w.output;
        for (const Run* r : {&button, &w}) {
            EXPECT_NE(r->log.find("close loading window (MANUAL_CLOSE)"), std::string::npos) << r->log;
            EXPECT_NE(r->log.find("LOADING_STATE=0"), std::string::npos) << r->log;
            EXPECT_EQ(r->output.find("[Init check]"), std::string::npos) << r->output;
        }
    }
}
