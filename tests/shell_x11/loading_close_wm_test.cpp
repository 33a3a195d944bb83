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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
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

// Atom of `name` on connection `c` (XCB_ATOM_NONE when it cannot be had).
xcb_atom_t atom_of(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return a;
}

// Closes `w` as a window manager does for a user's Alt+F4. With
// `through_wm`, asks the window manager with _NET_CLOSE_WINDOW (it then
// sends the program WM_DELETE_WINDOW); otherwise sends that WM_DELETE_WINDOW
// message itself.
bool send_close(WindowId w, bool through_wm) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(w);
    bool ok = screen != nullptr;
    if (through_wm) {
        ev.type = atom_of(c, "_NET_CLOSE_WINDOW");
        ev.data.data32[0] = XCB_CURRENT_TIME;
        ev.data.data32[1] = 2;  // source: a pager, i.e. the user
        ok = ok && ev.type != XCB_ATOM_NONE;
        if (ok)
            xcb_send_event(c, 0, screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&ev));
    } else {
        ev.type = atom_of(c, "WM_PROTOCOLS");
        ev.data.data32[0] = atom_of(c, "WM_DELETE_WINDOW");
        ev.data.data32[1] = XCB_CURRENT_TIME;
        ok = ok && ev.type != XCB_ATOM_NONE && ev.data.data32[0] != XCB_ATOM_NONE;
        if (ok) xcb_send_event(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    }
    ok = ok && xcb_flush(c) > 0;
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
        int repeated_closes = 0;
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
            if (!send_close(target, true)) return fail("no close request sent");
        } else {
            // The close button: 28 x 28 at (350, 20) of the 400 x 320 window.
            const platform::Rect r = platform().windows->client_rect(loading.at(0));
            platform().input->click({r.left + 364, r.top + 34}, platform::MouseButton::Left);
        }
        // A close that visibly did nothing (the window is still up) is
        // asked for again, as a user would press Alt+F4 again; the fault
        // under test is the other one: the window gone, the process still
        // running.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!run.status && std::chrono::steady_clock::now() < until) {
            run.status = prog.wait_exit(5.0);
            if (run.status || how != Close::WindowManager) continue;
            const std::vector<WindowId> up = windows_titled(stage == Stage::AtThePrompt ? "Account" : "Loading - Tarnvellisk");
            if (!up.empty()) {
                ++run.repeated_closes;
                send_close(up.at(0), true);
            }
        }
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
