#include "recording_plugin_server.h"

#include <cstdint>
#include <exception>
#include <optional>

#include "game_ctrl/dm_client.h"

namespace engine_test {

RecordingPluginServer::RecordingPluginServer(std::string endpoint, std::string runtime_dir,
                                             std::function<double()> now)
    : now_(std::move(now)) {
    listener_.listen(endpoint, runtime_dir);
    thread_ = std::thread([this] { serve(); });
}

RecordingPluginServer::~RecordingPluginServer() {
    listener_.shutdown();
    {
        std::lock_guard<std::mutex> lk(m_);
        if (conn_) conn_->shutdown();
    }
    if (thread_.joinable()) thread_.join();
    listener_.close();
}

void RecordingPluginServer::serve() {
    try {
        std::unique_ptr<platform::PipeTransport> accepted = listener_.accept();
        if (!accepted) return;
        std::shared_ptr<platform::PipeTransport> conn(std::move(accepted));
        {
            std::lock_guard<std::mutex> lk(m_);
            conn_ = conn;
        }
        std::string buf;
        for (;;) {
            const std::string chunk = conn->read_some(4096);
            if (chunk.empty()) return;
            buf += chunk;
            std::size_t nl;
            while ((nl = buf.find('\n')) != std::string::npos) {
                PluginRequest req;
                req.line = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                req.json = nlohmann::ordered_json::parse(req.line);
                req.time = now_();
                {
                    std::lock_guard<std::mutex> lk(m_);
                    requests_.push_back(req);
                }
                std::optional<Scripted> reply;
                {
                    std::lock_guard<std::mutex> lk(m_);
                    if (!scripted_.empty()) {
                        reply = std::move(scripted_.front());
                        scripted_.pop_front();
                    }
                }
                if (reply && reply->type == 0) {
                    conn->shutdown();
                    return;
                }
                if (reply)
                    conn->write_all(dm_plugin::encode_reply_frame(static_cast<std::uint8_t>(reply->type), reply->payload));
                else
                    conn->write_all(dm_plugin::encode_reply_frame(dm_plugin::DM_Client::TYPE_JSON, "{\"ok\": true}"));
            }
        }
    } catch (const std::exception&) {
        // The client went away or the test is over.
    }
}

void RecordingPluginServer::push_frame_reply(std::string payload) {
    std::lock_guard<std::mutex> lk(m_);
    scripted_.push_back({dm_plugin::DM_Client::TYPE_FRAME, std::move(payload)});
}

void RecordingPluginServer::push_json_reply(const nlohmann::ordered_json& reply) {
    std::lock_guard<std::mutex> lk(m_);
    scripted_.push_back({dm_plugin::DM_Client::TYPE_JSON, reply.dump()});
}

void RecordingPluginServer::push_hangup() {
    std::lock_guard<std::mutex> lk(m_);
    scripted_.push_back({0, {}});
}

std::vector<PluginRequest> RecordingPluginServer::requests() const {
    std::lock_guard<std::mutex> lk(m_);
    return requests_;
}

std::vector<std::string> RecordingPluginServer::commands() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r.json.value("cmd", ""));
    return out;
}

void RecordingPluginServer::clear() {
    std::lock_guard<std::mutex> lk(m_);
    requests_.clear();
}

}  // namespace engine_test
