#pragma once
// A plugin server stand-in for engine tests: listens on the instance's
// endpoint in a private folder, answers every request line with {"ok": true}
// and records each request with the engine clock's time when it arrived.
// The engine waits for each reply, so the recorded times are exact.
// Scripted replies (push_*) answer the next requests instead, in order.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/pipe_listener.h"

namespace engine_test {

struct PluginRequest {
    nlohmann::ordered_json json;
    std::string line;  // exact bytes, without the LF
    double time = 0.0;
};

class RecordingPluginServer {
public:
    // `endpoint`: the endpoint name; `runtime_dir`: the folder that holds the
    // private endpoint folder; `now`: the clock stamped on requests.
    RecordingPluginServer(std::string endpoint, std::string runtime_dir, std::function<double()> now);
    ~RecordingPluginServer();
    RecordingPluginServer(const RecordingPluginServer&) = delete;
    RecordingPluginServer& operator=(const RecordingPluginServer&) = delete;

    // The next request is answered with a frame reply of these bytes.
    void push_frame_reply(std::string payload);
    // ... with this JSON reply.
    void push_json_reply(const nlohmann::ordered_json& reply);
    // ... by closing the connection without a reply (a broken link).
    void push_hangup();

    std::vector<PluginRequest> requests() const;
    // The "cmd" values, in order.
    std::vector<std::string> commands() const;
    void clear();

private:
    void serve();

    std::function<double()> now_;
    platform::PipeListener listener_;
    mutable std::mutex m_;
    std::vector<PluginRequest> requests_;
    struct Scripted {
        int type = 0;  // 0: hang up; else the reply type
        std::string payload;
    };
    std::deque<Scripted> scripted_;
    std::shared_ptr<platform::PipeTransport> conn_;
    std::thread thread_;
};

}  // namespace engine_test
