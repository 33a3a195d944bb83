#include "fake_plugin_server.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

#include "game_ctrl/dm_client.h"
#include "platform/pipe_endpoint.h"

namespace dmtest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dm_client_test_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {
std::atomic<int> g_counter{0};
}

FakePluginServer::FakePluginServer() {
    id_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(g_counter++);
    listener_.listen(platform::plugin_pipe_endpoint(id_), dir_.path());
    thread_ = std::thread([this] { run(); });
}

FakePluginServer::~FakePluginServer() { stop(); }

void FakePluginServer::stop() {
    stop_ = true;
    listener_.shutdown();
    if (thread_.joinable()) thread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lk(mutex_);
        for (auto& c : conns_) c->shutdown();
        threads.swap(conn_threads_);
    }
    for (auto& t : threads) t.join();
    listener_.close();
}

FakeAction FakePluginServer::json(const Json& reply) {
    return frame(dm_plugin::DM_Client::TYPE_JSON, reply.dump());
}

FakeAction FakePluginServer::frame(std::uint8_t type, const std::string& payload) {
    FakeAction a;
    a.bytes = dm_plugin::encode_reply_frame(type, payload);
    return a;
}

void FakePluginServer::push(FakeAction a) {
    std::lock_guard<std::mutex> lk(mutex_);
    script_.push_back(std::move(a));
}

void FakePluginServer::push_json(const Json& reply) { push(json(reply)); }

void FakePluginServer::push_frame(std::uint8_t type, const std::string& payload) { push(frame(type, payload)); }

void FakePluginServer::set_handler(std::function<FakeAction(const Json&)> handler) {
    std::lock_guard<std::mutex> lk(mutex_);
    handler_ = std::move(handler);
}

std::vector<std::string> FakePluginServer::requests() const {
    std::lock_guard<std::mutex> lk(mutex_);
    return requests_;
}

bool FakePluginServer::wait_requests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lk(mutex_);
    return cv_.wait_for(lk, timeout, [&] { return requests_.size() >= n; });
}

FakeAction FakePluginServer::next_action(const std::string& line) {
    std::function<FakeAction(const Json&)> handler;
    {
        std::lock_guard<std::mutex> lk(mutex_);
        requests_.push_back(line);
        cv_.notify_all();
        if (!script_.empty()) {
            FakeAction a = std::move(script_.front());
            script_.pop_front();
            return a;
        }
        handler = handler_;
    }
    if (handler) {
        Json req;
        try {
            req = Json::parse(line);
        } catch (const std::exception&) {
        }
        return handler(req);
    }
    return json(Json{{"ok", true}});
}

void FakePluginServer::run() {
    while (!stop_.load()) {
        std::unique_ptr<platform::PipeTransport> conn;
        try {
            conn = listener_.accept(std::chrono::milliseconds(200));
        } catch (const std::exception&) {
            return;
        }
        if (!conn) continue;
        ++connections_;
        std::shared_ptr<platform::PipeTransport> shared(std::move(conn));
        std::lock_guard<std::mutex> lk(mutex_);
        conns_.push_back(shared);
        conn_threads_.emplace_back([this, shared] { serve(*shared); });
    }
}

void FakePluginServer::serve(platform::PipeTransport& conn) {
    std::string pending;
    while (!stop_.load()) {
        std::string part;
        try {
            part = conn.read_some(65536, std::chrono::milliseconds(200));
        } catch (const platform::PipeTimeoutError&) {
            continue;
        } catch (const std::exception&) {
            return;  // client gone
        }
        if (part.empty()) return;  // shut down
        pending += part;
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl + 1);
            pending.erase(0, nl + 1);
            FakeAction a = next_action(line);
            if (a.no_reply) continue;
            try {
                if (a.one_byte_writes) {
                    for (char c : a.bytes) conn.write_all(std::string_view(&c, 1));
                } else {
                    conn.write_all(a.bytes);
                }
            } catch (const std::exception&) {
                return;
            }
            if (a.close_after) {
                conn.close();
                return;
            }
        }
    }
}

}  // namespace dmtest
