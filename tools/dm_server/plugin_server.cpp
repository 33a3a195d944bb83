#include "plugin_server.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "game_ctrl/dm_client.h"
#include "platform/pipe_endpoint.h"
#include "platform/pipe_error.h"
#include "platform/pipe_listener.h"

namespace dm_server {

namespace {

constexpr std::size_t kMaxLine = 64 * 1024;
// Coordinates and sizes beyond what a screen can hold are refused outright,
// before any arithmetic is done with them.
constexpr double kMaxCoord = 32767.0;
constexpr int kDragSteps = 10;
constexpr double kDragSeconds = 0.3;

std::string json_frame(const Json& j) {
    return dm_plugin::encode_reply_frame(dm_plugin::DM_Client::TYPE_JSON, j.dump());
}

Json fail(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }

const Json kOk = Json{{"ok", true}};

// A request member that does not fit the command.
struct BadArgument {
    std::string error;
};

// A number member in [-kMaxCoord, kMaxCoord], truncated toward zero; the
// default when absent.
int coord(const Json& req, const char* key, std::optional<int> fallback = std::nullopt) {
    const auto it = req.find(key);
    if (it == req.end() || it->is_null()) {
        if (fallback) return *fallback;
        throw BadArgument{std::string("missing ") + key};
    }
    if (!it->is_number()) throw BadArgument{std::string(key) + " is not a number"};
    const double v = it->get<double>();
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoord) throw BadArgument{std::string(key) + " is out of range"};
    return static_cast<int>(std::trunc(v));
}

int vk_code(const Json& req) {
    const auto it = req.find("vk_code");
    if (it == req.end() || !it->is_number_integer()) throw BadArgument{"vk_code is not a whole number"};
    if (it->is_number_unsigned() ? it->get<std::uint64_t>() > 255u : (it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > 255))
        throw BadArgument{"vk_code is out of range"};
    return static_cast<int>(it->get<std::int64_t>());
}

// A window id: a whole number from 1 to 2^32 - 1 (X ids are 32-bit).
std::optional<platform::WindowId> window_id(const Json& req) {
    const auto it = req.find("hwnd");
    if (it == req.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v == 0 || v > 0xFFFFFFFFull) return std::nullopt;
        return static_cast<platform::WindowId>(v);
    }
    const auto v = it->get<std::int64_t>();
    if (v <= 0 || v > 0xFFFFFFFFll) return std::nullopt;
    return static_cast<platform::WindowId>(v);
}

}  // namespace

PluginServer::PluginServer(platform::Platform platform, std::string lock_dir, bool verbose)
    : platform_(std::move(platform)), lock_dir_(std::move(lock_dir)), verbose_(verbose) {}

PluginServer::~PluginServer() { unbind(); }

void PluginServer::release_lock(int fd, const std::string& path) {
    if (fd < 0) return;
    // Removed while still held, so nobody can lock the name we leave behind.
    ::unlink(path.c_str());
    ::close(fd);
}

void PluginServer::unbind() {
    release_lock(bound_lock_fd_, bound_lock_path_);
    bound_lock_fd_ = -1;
    bound_lock_path_.clear();
    bound_ = platform::kNoWindow;
    cursor_ = {};
}

// Exclusive lock on "<lock_dir>/bound-<display>-<id>.lock"; false when
// another holds it. Window ids repeat from one X display to the next, so the
// display is part of the name.
bool PluginServer::try_lock(platform::WindowId id, int* fd_out, std::string* path_out) {
    std::string display = "default";
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
        display.clear();
        for (const char* c = d; *c && display.size() < 64; ++c)
            display += (std::isalnum(static_cast<unsigned char>(*c)) || *c == '.') ? *c : '_';
    }
    const std::string path = lock_dir_ + "/bound-" + display + "-" + std::to_string(id) + ".lock";
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw std::runtime_error("cannot open bind lock " + path);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        // The holder before us may have removed the file after we opened it:
        // a lock on a name that is gone protects nothing, so take the new one.
        struct stat held{}, named{};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            *fd_out = fd;
            *path_out = path;
            return true;
        }
        ::close(fd);
    }
    throw std::runtime_error("bind lock " + path + " keeps changing");
}

void PluginServer::drag(platform::Point from, platform::Point to) {
    auto& in = *platform_.input;
    in.window_move(bound_, from);
    in.window_button(bound_, from, platform::MouseButton::Left, true);
    for (int i = 1; i <= kDragSteps; ++i) {
        if (pause_)
            pause_(kDragSeconds / kDragSteps);
        else
            std::this_thread::sleep_for(std::chrono::duration<double>(kDragSeconds / kDragSteps));
        const double t = static_cast<double>(i) / kDragSteps;
        const platform::Point p{from.x + static_cast<int>((to.x - from.x) * t), from.y + static_cast<int>((to.y - from.y) * t)};
        in.window_move(bound_, i == kDragSteps ? to : p);
    }
    in.window_button(bound_, to, platform::MouseButton::Left, false);
    cursor_ = to;
}

std::string PluginServer::grab(const Json& req, bool bmp) {
    if (bound_ == platform::kNoWindow) return json_frame(fail("not bound"));
    const platform::Rect client = platform_.windows->client_rect(bound_);
    if (client.iconified()) return json_frame(fail("window is minimized"));
    const int x = coord(req, "x", 0), y = coord(req, "y", 0);
    const int w = coord(req, "w", client.width() - x), h = coord(req, "h", client.height() - y);
    if (w <= 0 || h <= 0) return json_frame(fail("empty region"));
    if (x < 0 || y < 0 || x + w > client.width() || y + h > client.height())
        return json_frame(fail("region is not inside the window"));
    // The window's own pixels, whatever covers it on the screen.
    const cv::Mat bgr = platform_.grabber->grab_window_contents(bound_, platform::Rect{x, y, x + w, y + h});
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
    const std::string cmd = req.contains("cmd") && req["cmd"].is_string() ? req["cmd"].get<std::string>() : "";
    auto& in = *platform_.input;
    if (cmd == "init" || cmd == "ping") return json_frame(kOk);
    if (cmd == "setpath") {
        const auto it = req.find("dm_path");
        const std::string p = it != req.end() && it->is_string() ? it->get<std::string>() : "";
        std::error_code ec;
        if (p.empty() || !std::filesystem::is_directory(p, ec)) return json_frame(fail("plugin folder not found"));
        return json_frame(kOk);
    }
    if (cmd == "quit") {
        quit_ = true;
        return json_frame(kOk);
    }
    if (cmd == "is_bind" || cmd == "bind") {
        const auto id = window_id(req);
        if (!id) return json_frame(fail("invalid window"));
        const platform::WindowId wid = *id;
        if (cmd == "is_bind") {
            if (wid == bound_) return json_frame(Json{{"ok", true}, {"is_bind", 1}});
            int fd = -1;
            std::string path;
            const bool free = try_lock(wid, &fd, &path);
            if (free) release_lock(fd, path);
            return json_frame(Json{{"ok", true}, {"is_bind", free ? 0 : 1}});
        }
        if (wid == bound_) return json_frame(kOk);
        if (!platform_.windows->is_window(wid)) return json_frame(fail("window not found"));
        int fd = -1;
        std::string path;
        if (!try_lock(wid, &fd, &path)) return json_frame(fail("already bound"));
        unbind();
        bound_ = wid;
        bound_lock_fd_ = fd;
        bound_lock_path_ = path;
        // Start keeping the window's contents off-screen now, so that the
        // first grab already finds its own pixels.
        platform_.grabber->grab_window_contents(bound_, platform::Rect{0, 0, 1, 1});
        return json_frame(kOk);
    }
    if (cmd == "new_grab") return grab(req, false);
    if (cmd == "grab_from_bmp") return grab(req, true);

    if (bound_ == platform::kNoWindow) return json_frame(fail("not bound"));
    // Input goes to the bound window itself: the user's pointer and focus stay.
    if (cmd == "keydown") {
        in.window_key(bound_, vk_code(req), true);
    } else if (cmd == "keyup") {
        in.window_key(bound_, vk_code(req), false);
    } else if (cmd == "keypress") {
        const int vk = vk_code(req);
        in.window_key(bound_, vk, true);
        in.window_key(bound_, vk, false);
    } else if (cmd == "moveto") {
        const platform::Point p{coord(req, "x"), coord(req, "y")};
        in.window_move(bound_, p);
        cursor_ = p;
    } else if (cmd == "drag_from_A_to_B") {
        const platform::Point from{coord(req, "start_x"), coord(req, "start_y")};
        const platform::Point to{coord(req, "end_x"), coord(req, "end_y")};
        drag(from, to);
    } else if (cmd == "leftdown" || cmd == "leftup") {
        in.window_button(bound_, cursor_, platform::MouseButton::Left, cmd == "leftdown");
    } else if (cmd == "leftclick") {
        in.window_button(bound_, cursor_, platform::MouseButton::Left, true);
        in.window_button(bound_, cursor_, platform::MouseButton::Left, false);
    } else if (cmd == "rightdown" || cmd == "rightup") {
        in.window_button(bound_, cursor_, platform::MouseButton::Right, cmd == "rightdown");
    } else if (cmd == "rightclick") {
        in.window_button(bound_, cursor_, platform::MouseButton::Right, true);
        in.window_button(bound_, cursor_, platform::MouseButton::Right, false);
    } else if (cmd == "wheeldown") {
        in.window_wheel(bound_, cursor_, -1);
    } else if (cmd == "wheelup") {
        in.window_wheel(bound_, cursor_, 1);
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
    } catch (const BadArgument& e) {
        return json_frame(fail(e.error));
    } catch (const std::exception& e) {
        if (verbose_) std::fprintf(stderr, "dm_server: request failed: %s\n", e.what());
        return json_frame(fail(e.what()));
    }
}

void PluginServer::serve(platform::PipeTransport& conn, const ServeLimits& limits) {
    using Clock = std::chrono::steady_clock;
    std::string pending;
    // When the line in `pending` must be complete; unset between lines.
    std::optional<Clock::time_point> line_deadline;
    while (!quit_) {
        std::chrono::milliseconds wait = limits.read_wait;
        if (line_deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*line_deadline - Clock::now());
            if (left.count() <= 0) return;  // a line trickled in too slowly
            wait = std::min(wait, left);
        }
        std::string part;
        try {
            part = conn.read_some(65536, wait);
        } catch (const std::exception&) {
            return;  // the client left, or sent nothing for too long
        }
        if (part.empty()) return;
        if (!line_deadline) line_deadline = Clock::now() + limits.line_wait;
        pending += part;
        bool answered = false;
        std::size_t nl;
        while (!quit_ && (nl = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            answered = true;
            try {
                conn.write_all(handle_line(line), limits.write_wait);
            } catch (const std::exception&) {
                return;  // the client left, or does not read its replies
            }
        }
        if (answered) {
            // What follows the last complete line is the start of the next.
            line_deadline.reset();
            if (!pending.empty()) line_deadline = Clock::now() + limits.line_wait;
        }
        if (pending.size() > kMaxLine) return;  // not a request line: drop the client
    }
}

int run_plugin_server(const std::string& id, bool verbose, platform::Platform platform, const ServeLimits& limits,
                      const std::string& runtime_dir) {
    const std::string endpoint = platform::plugin_pipe_endpoint(id);
    PluginServer server(std::move(platform), platform::ensure_private_pipe_dir(runtime_dir), verbose);
    platform::PipeListener listener;
    // The server of an earlier session may still be letting go of the endpoint.
    for (int attempt = 0;; ++attempt) {
        try {
            listener.listen(endpoint, runtime_dir);
            break;
        } catch (const platform::PipeError& e) {
            if (e.code() != EADDRINUSE || attempt >= 40) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    auto conn = listener.accept(limits.accept_wait);
    listener.close();  // one session per server; the next run starts its own
    if (!conn) return 0;
    server.serve(*conn, limits);
    return 0;
}

}  // namespace dm_server
