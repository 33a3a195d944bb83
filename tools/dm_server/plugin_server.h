#pragma once
// The stand-in plugin server: answers the plugin pipe requests for one
// client session on top of the platform's window, input and grab layer.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/pipe_transport.h"
#include "platform/platform.h"

namespace dm_server {

using Json = nlohmann::ordered_json;

class PluginServer {
public:
    // `lock_dir`: where the per-window bind locks live (shared by every server
    // of this user, so a window bound by one is "already bound" to the others).
    PluginServer(platform::Platform platform, std::string lock_dir, bool verbose = false);
    ~PluginServer();

    // Answers one request line with one complete reply frame. Sets quit() on
    // the "quit" request.
    std::string handle_line(const std::string& line);

    // Serves one connection until the client leaves or asks to quit.
    void serve(platform::PipeTransport& conn);

    bool quit_requested() const { return quit_; }
    platform::WindowId bound_window() const { return bound_; }

private:
    std::string handle(const Json& req);
    std::string grab(const Json& req, bool bmp);
    platform::Point client_point(double x, double y);
    bool try_lock(platform::WindowId id, int* fd_out);
    void unbind();

    platform::Platform platform_;
    std::string lock_dir_;
    bool verbose_;
    bool quit_ = false;
    platform::WindowId bound_ = platform::kNoWindow;
    int bound_lock_fd_ = -1;
};

}  // namespace dm_server
