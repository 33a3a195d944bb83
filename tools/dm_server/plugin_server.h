#pragma once
// The stand-in plugin server: answers the plugin pipe requests for one
// client session on top of the platform's window, input and grab layer.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/pipe_transport.h"
#include "platform/platform.h"

namespace dm_server {

using Json = nlohmann::ordered_json;

// How long the server waits: for its one client, for the next byte from that
// client, for the rest of a request line once its first byte came, and for
// the client to take a reply. A client past any of them loses its session.
struct ServeLimits {
    std::chrono::milliseconds accept_wait = std::chrono::seconds(60);
    std::chrono::milliseconds read_wait = std::chrono::seconds(60);
    std::chrono::milliseconds line_wait = std::chrono::seconds(60);
    std::chrono::milliseconds write_wait = std::chrono::seconds(30);
};

class PluginServer {
public:
    // `lock_dir`: where the per-window bind locks live (shared by every server
    // of this user, so a window bound by one is "already bound" to the others).
    PluginServer(platform::Platform platform, std::string lock_dir, bool verbose = false);
    ~PluginServer();

    // Answers one request line with one complete reply frame. Sets quit() on
    // the "quit" request.
    std::string handle_line(const std::string& line);

    // Serves one connection until the client leaves, asks to quit, or breaks
    // one of `limits`: nothing sent for `read_wait`, a request line not
    // complete `line_wait` after its first byte (however slowly the bytes
    // keep coming), a reply not taken within `write_wait`.
    void serve(platform::PipeTransport& conn, const ServeLimits& limits = {});

    bool quit_requested() const { return quit_; }
    // The pause between the steps of a drag (default: a real sleep).
    void set_pause(std::function<void(double seconds)> pause) { pause_ = std::move(pause); }
    platform::WindowId bound_window() const { return bound_; }

private:
    std::string handle(const Json& req);
    std::string grab(const Json& req, bool bmp);
    void drag(platform::Point from, platform::Point to);
    bool try_lock(platform::WindowId id, int* fd_out, std::string* path_out);
    void release_lock(int fd, const std::string& path);
    void unbind();

    platform::Platform platform_;
    std::string lock_dir_;
    bool verbose_;
    bool quit_ = false;
    platform::WindowId bound_ = platform::kNoWindow;
    int bound_lock_fd_ = -1;
    std::string bound_lock_path_;
    platform::Point cursor_;  // the pointer inside the bound window, client coordinates
    std::function<void(double)> pause_;
};

// Listens on the pipe of instance `id`, serves one client session and
// returns the exit code (0: done or no client came, 1: failure).
int run_plugin_server(const std::string& id, bool verbose, platform::Platform platform, const ServeLimits& limits = {},
                      const std::string& runtime_dir = {});

}  // namespace dm_server
