#include "plugin_server.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "game_ctrl/dm_client.h"

namespace dm_server {

namespace {

constexpr std::size_t kMaxLine = 64 * 1024;

std::string json_frame(const Json& j) {
    return dm_plugin::encode_reply_frame(dm_plugin::DM_Client::TYPE_JSON, j.dump());
}

Json fail(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }

const Json kOk = Json{{"ok", true}};

}  // namespace

PluginServer::PluginServer(platform::Platform platform, std::string lock_dir, bool verbose)
    : platform_(std::move(platform)), lock_dir_(std::move(lock_dir)), verbose_(verbose) {}

PluginServer::~PluginServer() { unbind(); }

void PluginServer::unbind() {
    if (bound_lock_fd_ >= 0) ::close(bound_lock_fd_);  // releases the lock
    bound_lock_fd_ = -1;
    bound_ = platform::kNoWindow;
}

// Exclusive lock on "<lock_dir>/bound-<id>.lock"; false when another holds it.
bool PluginServer::try_lock(platform::WindowId id, int* fd_out) {
    const std::string path = lock_dir_ + "/bound-" + std::to_string(id) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::runtime_error("cannot open bind lock " + path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    *fd_out = fd;
    return true;
}

platform::Point PluginServer::client_point(double x, double y) {
    const platform::Rect r = platform_.windows->client_rect(bound_);
    return platform::Point{r.left + static_cast<int>(std::trunc(x)), r.top + static_cast<int>(std::trunc(y))};
}

std::string PluginServer::grab(const Json& req, bool bmp) {
    if (bound_ == platform::kNoWindow) return json_frame(fail("not bound"));
    const platform::Rect client = platform_.windows->client_rect(bound_);
    if (client.iconified()) return json_frame(fail("window is minimized"));
    const int x = req.value("x", 0), y = req.value("y", 0);
    const int w = req.value("w", client.width() - x), h = req.value("h", client.height() - y);
    if (w <= 0 || h <= 0) return json_frame(fail("empty region"));
    const platform::Rect region{client.left + x, client.top + y, client.left + x + w, client.top + y + h};
    const cv::Mat bgr = platform_.grabber->grab(region);
    if (bgr.empty()) return json_frame(fail("grab failed: " + platform_.grabber->last_error()));
    if (bmp) {
        std::vector<uchar> out;
        if (!cv::imencode(".bmp", bgr, out)) return json_frame(fail("bmp encode failed"));
        return dm_plugin::encode_reply_frame(dm_plugin::DM_Client::TYPE_FRAME, std::string(out.begin(), out.end()));
    }
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    if (!bgra.isContinuous()) bgra = bgra.clone();
    return dm_plugin::encode_reply_frame(dm_plugin::DM_Client::TYPE_FRAME,
                                         std::string(reinterpret_cast<const char*>(bgra.data), bgra.total() * 4));
}

std::string PluginServer::handle(const Json& req) {
    const std::string cmd = req.value("cmd", "");
    auto& in = *platform_.input;
    if (cmd == "init" || cmd == "ping") return json_frame(kOk);
    if (cmd == "setpath") {
        const std::string p = req.value("dm_path", "");
        std::error_code ec;
        if (p.empty() || !std::filesystem::is_directory(p, ec)) return json_frame(fail("plugin folder not found"));
        return json_frame(kOk);
    }
    if (cmd == "quit") {
        quit_ = true;
        return json_frame(kOk);
    }
    if (cmd == "is_bind" || cmd == "bind") {
        const auto id = req.at("hwnd").get<std::int64_t>();
        if (id <= 0) return json_frame(fail("invalid window"));
        const auto wid = static_cast<platform::WindowId>(id);
        if (cmd == "is_bind") {
            if (wid == bound_) return json_frame(Json{{"ok", true}, {"is_bind", 1}});
            int fd = -1;
            const bool free = try_lock(wid, &fd);
            if (free) ::close(fd);
            return json_frame(Json{{"ok", true}, {"is_bind", free ? 0 : 1}});
        }
        if (wid == bound_) return json_frame(kOk);
        if (!platform_.windows->is_window(wid)) return json_frame(fail("window not found"));
        int fd = -1;
        if (!try_lock(wid, &fd)) return json_frame(fail("already bound"));
        unbind();
        bound_ = wid;
        bound_lock_fd_ = fd;
        return json_frame(kOk);
    }
    if (cmd == "new_grab") return grab(req, false);
    if (cmd == "grab_from_bmp") return grab(req, true);

    if (bound_ == platform::kNoWindow) return json_frame(fail("not bound"));
    if (cmd == "keydown") {
        in.key_down(bound_, req.at("vk_code").get<int>());
    } else if (cmd == "keyup") {
        in.key_up(bound_, req.at("vk_code").get<int>());
    } else if (cmd == "keypress") {
        const int vk = req.at("vk_code").get<int>();
        in.key_down(bound_, vk);
        in.key_up(bound_, vk);
    } else if (cmd == "moveto") {
        in.move_to(client_point(req.at("x").get<double>(), req.at("y").get<double>()), 0.0);
    } else if (cmd == "drag_from_A_to_B") {
        in.drag(client_point(req.at("start_x").get<double>(), req.at("start_y").get<double>()),
                client_point(req.at("end_x").get<double>(), req.at("end_y").get<double>()), 0.3,
                platform::MouseButton::Left);
    } else if (cmd == "leftdown") {
        in.button_down(platform::MouseButton::Left);
    } else if (cmd == "leftup") {
        in.button_up(platform::MouseButton::Left);
    } else if (cmd == "leftclick") {
        in.click(in.cursor_pos(), platform::MouseButton::Left);
    } else if (cmd == "rightdown") {
        in.button_down(platform::MouseButton::Right);
    } else if (cmd == "rightup") {
        in.button_up(platform::MouseButton::Right);
    } else if (cmd == "rightclick") {
        in.click(in.cursor_pos(), platform::MouseButton::Right);
    } else if (cmd == "wheeldown") {
        in.wheel(-1);
    } else if (cmd == "wheelup") {
        in.wheel(1);
    } else {
        return json_frame(fail("unknown command: " + cmd));
    }
    return json_frame(kOk);
}

std::string PluginServer::handle_line(const std::string& line) {
    Json req;
    try {
        req = Json::parse(line);
    } catch (const std::exception&) {
        return json_frame(fail("bad request"));
    }
    if (!req.is_object()) return json_frame(fail("bad request"));
    try {
        return handle(req);
    } catch (const std::exception& e) {
        if (verbose_) std::fprintf(stderr, "dm_server: %s failed: %s\n", req.value("cmd", "?").c_str(), e.what());
        return json_frame(fail(e.what()));
    }
}

void PluginServer::serve(platform::PipeTransport& conn) {
    std::string pending;
    while (!quit_) {
        std::string part;
        try {
            part = conn.read_some(65536);
        } catch (const std::exception&) {
            return;  // the client left
        }
        if (part.empty()) return;
        pending += part;
        std::size_t nl;
        while (!quit_ && (nl = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            try {
                conn.write_all(handle_line(line));
            } catch (const std::exception&) {
                return;
            }
        }
        if (pending.size() > kMaxLine) return;  // not a request line: drop the client
    }
}

}  // namespace dm_server
