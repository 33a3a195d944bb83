#pragma once
// A scriptable plugin server running on a thread of the test process.
// It listens on its own endpoint (unique per instance, in a private temporary
// folder), records every request line byte for byte and answers each one
// with the next scripted action, or with the handler's answer when the
// script is empty (default: {"ok": true}). Each client connection is served
// on its own thread; the script is shared by all of them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/pipe_listener.h"

namespace dmtest {

using Json = nlohmann::ordered_json;

// A private temporary folder removed with its content on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct FakeAction {
    std::string bytes;             // written back as they are
    bool one_byte_writes = false;  // one write call per byte
    bool close_after = false;      // drop the connection after writing
    bool no_reply = false;         // answer nothing
};

class FakePluginServer {
public:
    FakePluginServer();  // listening once constructed
    ~FakePluginServer();

    // Client identity whose endpoint this server serves, and the folder that
    // holds the endpoint folder (DmClientConfig::pipe_runtime_dir).
    const std::string& id() const { return id_; }
    const std::string& runtime_dir() const { return dir_.path(); }

    void push(FakeAction a);
    void push_json(const Json& reply);
    void push_frame(std::uint8_t type, const std::string& payload);
    void set_handler(std::function<FakeAction(const Json& request)> handler);

    static FakeAction json(const Json& reply);
    static FakeAction frame(std::uint8_t type, const std::string& payload);

    std::vector<std::string> requests() const;
    // Waits until `n` requests have arrived (false at the bound: a hang).
    bool wait_requests(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    int connections() const { return connections_.load(); }

    void stop();

private:
    void run();
    void serve(platform::PipeTransport& conn);
    FakeAction next_action(const std::string& line);

    TempDir dir_;
    std::string id_;
    platform::PipeListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::deque<FakeAction> script_;
    std::function<FakeAction(const Json&)> handler_;
    std::vector<std::string> requests_;
    std::vector<std::shared_ptr<platform::PipeTransport>> conns_;
    std::vector<std::thread> conn_threads_;
};

}  // namespace dmtest
