// The loading window of the real program closed from outside, as a user's
// Alt+F4 closes it: the window manager (openbox) is asked to close it with a
// _NET_CLOSE_WINDOW message and sends the program its WM_DELETE_WINDOW. At
// every stage of start-up the program must end as its own close button
// ends it, not go on working with no window left. The update check and the
// download run against a plain-HTTP loopback server of the test that answers
// slowly enough for the close to come in the middle.
#include <gtest/gtest.h>
#include <httplib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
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

// Asks the window manager to close `w`, as a pager or a user's shortcut does.
bool ask_window_manager_to_close(WindowId w) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const char* name = "_NET_CLOSE_WINDOW";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    bool ok = false;
    if (atom && screen) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = static_cast<xcb_window_t>(w);
        ev.type = atom->atom;
        ev.data.data32[0] = XCB_CURRENT_TIME;
        ev.data.data32[1] = 2;  // source: a pager, i.e. the user
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        ok = xcb_flush(c) > 0;
    }
    free(atom);
    xcb_disconnect(c);
    return ok;
}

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
        srv_.wait_until_ready();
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
        const std::vector<WindowId> loading = windows_titled("Loading");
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
            if (!ask_window_manager_to_close(target)) return fail("no close request sent");
        } else {
            // The close button: 28 x 28 at (350, 20) of the 400 x 320 window.
            const platform::Rect r = platform().windows->client_rect(loading.at(0));
            platform().input->click({r.left + 364, r.top + 34}, platform::MouseButton::Left);
        }
        run.status = prog.wait_exit(60.0);
        run.log = read_text(log_path);
        run.output = prog.output();
        return run;
    }
};

}  // namespace

// During the update check and the download the close button is shown; a
// close through the window manager must end the program as the button does:
// at once, with the button's status, without the failure box of an update
// that was never finished. (It used to log "close loading window ()", leave
// no window and go on downloading until killed.)
TEST_F(LoadingCloseTest, CloseFromTheWindowManagerEndsTheProgramAsTheCloseButtonDoes) {
    for (const Stage stage : {Stage::UpdateCheck, Stage::Download}) {
        SCOPED_TRACE(stage == Stage::UpdateCheck ? "update check" : "download");
        const Run button = close_at(stage, Close::Button);
        ASSERT_TRUE(button.status.has_value()) << button.output << button.log;
        const Run wm = close_at(stage, Close::WindowManager);
        ASSERT_TRUE(wm.status.has_value()) << "still running 60 s after the close\n" << wm.output << wm.log;
        EXPECT_EQ(*wm.status, *button.status) << wm.output << wm.log;
        EXPECT_EQ(*wm.status, 0) << wm.output;
        for (const Run* r : {&button, &wm}) {
            EXPECT_NE(r->log.find("close loading window (MANUAL_CLOSE)"), std::string::npos) << r->log;
            EXPECT_NE(r->log.find("LOADING_STATE=0"), std::string::npos) << r->log;
            EXPECT_EQ(r->output.find("[Init check]"), std::string::npos) << r->output;
        }
    }
}

// At the account prompt the close button is not shown yet; the window
// manager's close of the prompt abandons the start as its Cancel does.
TEST_F(LoadingCloseTest, CloseFromTheWindowManagerAtThePromptEndsTheProgram) {
    const Run wm = close_at(Stage::AtThePrompt, Close::WindowManager);
    ASSERT_TRUE(wm.status.has_value()) << "still running 60 s after the close\n" << wm.output << wm.log;
    EXPECT_EQ(*wm.status, 0) << wm.output;
    EXPECT_NE(wm.log.find("LOADING_STATE=0"), std::string::npos) << wm.log;
}
