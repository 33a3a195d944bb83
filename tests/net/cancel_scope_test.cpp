// A cancel reaches a running request through the thread's cancel scope,
// whatever the peer does: answers nothing, stalls the handshake, or trickles.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "net/http_client.h"
#include "test_pki.h"

namespace fs = std::filesystem;
using dmnet::Cancel_Scope;
using dmnet::Http_Client;
using dmnet::Http_Error;
using dmnet::Request_Options;
using Clock = std::chrono::steady_clock;

namespace {

// A loopback HTTPS peer (test CA made here) whose handlers hold the
// connection until released, plus a plain socket that accepts and never
// speaks, so the TLS handshake itself stalls.
class Slow_Peer {
public:
    Slow_Peer()
        : dir_(make_dir()),
          ca_(test_pki::make_authority("cancel test CA")),
          id_(test_pki::make_server(ca_)),
          srv_(id_.cert.get(), id_.key.get()) {
        test_pki::write_pem(ca_.cert.get(), ca_file());
        // Reads the whole upload and never answers.
        srv_.Post("/stall", [this](const httplib::Request&, httplib::Response& res) {
            hold(std::chrono::seconds(30));
            res.set_content("{}", "application/json");
        });
        // Answers at once, then sends a byte every 3 s: the read time-out
        // never fires. At most 20 bytes.
        srv_.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
                if (offset >= 20) {
                    sink.done();
                    return true;
                }
                if (offset > 0 && !hold(std::chrono::seconds(3))) return false;
                return sink.write("x", 1);
            });
        });
        srv_.Get("/hit", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("ok", "text/plain");
        });
        port_ = srv_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("bind failed");
        th_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

        silent_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(silent_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(silent_, 8) != 0)
            throw std::runtime_error("silent socket failed");
        socklen_t len = sizeof addr;
        getsockname(silent_, reinterpret_cast<sockaddr*>(&addr), &len);
        silent_port_ = ntohs(addr.sin_port);
    }
    ~Slow_Peer() {
        {
            std::lock_guard<std::mutex> lk(mu_);
            released_ = true;
        }
        cv_.notify_all();
        srv_.stop();
        th_.join();
        close(silent_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    std::string silent_url() const { return "https://127.0.0.1:" + std::to_string(silent_port_) + "/x"; }
    std::string ca_file() const { return (dir_ / "ca.pem").string(); }
    std::atomic<int> hits{0};

private:
    static fs::path make_dir() {
        std::string tmpl = (fs::path(testing::TempDir()) / "net_cancel_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        return tmpl;
    }
    // Waits `d` or until the peer goes; false when it goes.
    bool hold(std::chrono::seconds d) {
        std::unique_lock<std::mutex> lk(mu_);
        return !cv_.wait_for(lk, d, [this] { return released_; });
    }
    fs::path dir_;
    test_pki::Authority ca_;
    test_pki::Server_Identity id_;
    httplib::SSLServer srv_;
    std::thread th_;
    int port_ = 0;
    int silent_ = -1;
    int silent_port_ = 0;
    std::mutex mu_;
    std::condition_variable cv_;
    bool released_ = false;
};

// Long limits: only the cancel can end these requests quickly.
Request_Options patient() {
    Request_Options o = Request_Options::with_timeout(30);
    o.total_timeout_s = 120;
    return o;
}

}  // namespace

TEST(CancelScope, CancelEndsARunningRequestWithinASecond) {
    Slow_Peer peer;
    const Http_Client client(peer.ca_file());
    struct Case {
        const char* what;
        std::function<void()> request;
    };
    const Case cases[] = {
        {"upload to a peer that never answers", [&] { client.post(peer.url("/stall"), std::string(5000, 'u'), "text/plain", patient()); }},
        {"peer that trickles", [&] { client.get(peer.url("/trickle"), patient()); }},
        {"handshake that never completes", [&] { client.get(peer.silent_url(), patient()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> cancel{false};
        auto done = std::async(std::launch::async, [&] {
            const Cancel_Scope scope([&] { return cancel.load(); });
            try {
                c.request();
            } catch (const Http_Error& e) {
                return e.kind();
            }
            return Http_Error::Kind::other;
        });
        // Let the request settle into its wait first.
        ASSERT_EQ(done.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout);
        const auto t0 = Clock::now();
        cancel = true;
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const std::chrono::duration<double> took = Clock::now() - t0;
        EXPECT_EQ(done.get(), Http_Error::Kind::cancelled);
        EXPECT_LT(took.count(), 1.3);
    }
}

TEST(CancelScope, RequestAfterACancelFailsWithoutReachingThePeer) {
    Slow_Peer peer;
    const Http_Client client(peer.ca_file());
    bool outer = false, inner = false;
    const Cancel_Scope outer_scope([&] { return outer; });
    {
        const Cancel_Scope inner_scope([&] { return inner; });
        EXPECT_EQ(client.get(peer.url("/hit")).body, "ok");
        outer = true;   // an enclosing scope's cancel counts too
        try {
            client.get(peer.url("/hit"));
            ADD_FAILURE() << "request ran after the cancel";
        } catch (const Http_Error& e) {
            EXPECT_EQ(e.kind(), Http_Error::Kind::cancelled);
        }
    }
    EXPECT_EQ(peer.hits.load(), 1);
    outer = false;
    inner = true;   // the inner scope has ended: its hook is no longer asked
    EXPECT_EQ(client.get(peer.url("/hit")).body, "ok");
    // A scope speaks for its own thread only.
    outer = true;
    EXPECT_TRUE(Cancel_Scope::requested());
    std::thread([] { EXPECT_FALSE(Cancel_Scope::requested()); }).join();
}
