#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "net/http_client.h"
#include "test_pki.h"

namespace fs = std::filesystem;
using dmnet::Http_Client;
using dmnet::Http_Error;
using dmnet::Request_Options;

namespace {

fs::path make_temp_dir() {
    std::string tmpl = (fs::path(testing::TempDir()) / "h8_net_XXXXXX").string();
    char* d = mkdtemp(tmpl.data());
    if (!d) throw std::runtime_error("mkdtemp failed");
    return d;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a server on a free port of `host` until destroyed.
class Serving {
public:
    Serving(httplib::Server& s, const char* host = "127.0.0.1") : s_(s) {
        port_ = s_.bind_to_any_port(host);
        if (port_ <= 0) throw std::runtime_error("bind failed");
        th_ = std::thread([this] { s_.listen_after_bind(); });
        // stop() before the accept loop runs would be lost.
        while (!s_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Serving() {
        s_.stop();
        th_.join();
    }
    int port() const { return port_; }

private:
    httplib::Server& s_;
    int port_ = 0;
    std::thread th_;
};

Http_Error::Kind kind_of_failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const Http_Error& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no Http_Error raised";
    return Http_Error::Kind::other;
}

// "/trickle": one byte every 100 ms, 600 bytes in all: a minute, far longer
// than any limit a test puts on it, so only that limit can end it early.
constexpr size_t kTrickleBytes = 600;
void serve_trickle(httplib::Server& srv) {
    srv.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= kTrickleBytes) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write("x", 1);
        });
    });
}

class HttpsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(make_temp_dir());
        ca_ = new test_pki::Authority(test_pki::make_authority("h8 test CA"));
        server_id_ = new test_pki::Server_Identity(test_pki::make_server(*ca_));
        test_pki::write_pem(ca_->cert.get(), ca_file());
    }
    static void TearDownTestSuite() {
        delete server_id_;
        delete ca_;
        fs::remove_all(*dir_);
        delete dir_;
    }
    static std::string ca_file() { return (*dir_ / "ca.pem").string(); }

    static fs::path* dir_;
    static test_pki::Authority* ca_;
    static test_pki::Server_Identity* server_id_;
};
fs::path* HttpsTest::dir_ = nullptr;
test_pki::Authority* HttpsTest::ca_ = nullptr;
test_pki::Server_Identity* HttpsTest::server_id_ = nullptr;

TEST_F(HttpsTest, TrustedServerServesGetPostAndStreamedDownload) {
    httplib::SSLServer srv(server_id_->cert.get(), server_id_->key.get());
    ASSERT_TRUE(srv.is_valid());
    std::string seen_body, seen_type;
    const std::string big(300000, 'x');
    srv.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hi", "text/plain");
    });
    srv.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        seen_body = req.body;
        seen_type = req.get_header_value("Content-Type");
        res.status = 201;
    });
    srv.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [&](size_t offset, httplib::DataSink& sink) {
                                             if (offset >= big.size()) {
                                                 sink.done();
                                                 return true;
                                             }
                                             const size_t n = std::min<size_t>(65536, big.size() - offset);
                                             sink.write(big.data() + offset, n);
                                             return true;
                                         });
    });
    Serving serving(srv);
    const std::string base = "https://127.0.0.1:" + std::to_string(serving.port());
    Http_Client client(ca_file());

    auto r = client.get(base + "/hello", Request_Options::with_timeout(5));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hi");

    r = client.post_json(base + "/echo", "{\"a\": 1}", Request_Options::with_timeout(5));
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(seen_body, "{\"a\": 1}");
    EXPECT_EQ(seen_type, "application/json");

    const fs::path out = *dir_ / "big.bin";
    std::uint64_t last_progress = 0;
    auto opts = Request_Options::with_timeout(5);
    opts.progress = [&](std::uint64_t now, std::uint64_t) { last_progress = now; };
    r = client.download_to_file(base + "/big", out, opts);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(read_file(out), big);
    EXPECT_EQ(last_progress, big.size());
    EXPECT_FALSE(fs::exists(out.string() + ".part"));

    // An error status leaves neither the file nor its temporary behind.
    const fs::path missing = *dir_ / "missing.bin";
    try {
        client.download_to_file(base + "/nothing", missing, Request_Options::with_timeout(5));
        ADD_FAILURE() << "404 not raised";
    } catch (const Http_Error& e) {
        EXPECT_EQ(e.kind(), Http_Error::Kind::status);
        EXPECT_EQ(e.status(), 404);
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(missing.string() + ".part"));
}

TEST_F(HttpsTest, UntrustedCertificateIsRefused) {
    const auto other_ca = test_pki::make_authority("someone else");
    const auto other_id = test_pki::make_server(other_ca);
    httplib::SSLServer srv(other_id.cert.get(), other_id.key.get());
    std::atomic<int> hits{0};
    srv.Get("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("secret", "text/plain");
    });
    Serving serving(srv);
    const std::string url = "https://127.0.0.1:" + std::to_string(serving.port()) + "/x";
    // The refusal is the outcome; the time-outs only guard against a hang
    // (a handshake on a loaded machine under a sanitizer takes seconds).
    EXPECT_EQ(kind_of_failure([&] { Http_Client(ca_file()).get(url, Request_Options::with_timeout(60)); }),
              Http_Error::Kind::tls);
    EXPECT_EQ(kind_of_failure([&] { Http_Client().get(url, Request_Options::with_timeout(60)); }),
              Http_Error::Kind::tls);
    EXPECT_EQ(hits.load(), 0);
}

TEST(UrlPolicy, HttpsEverywhereHttpOnlyToLoopback) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.example.org/bot1/sendMessage", true},
        {"https://127.0.0.1:8443/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://localhost:8080/x", true},
        {"http://LOCALHOST/x", true},
        {"http://[::1]:8080/x", true},
        {"HTTP://127.0.0.1/x", true},
        {"http://example.org/x", false},
        {"http://127.0.0.2/x", false},
        {"http://10.0.0.1/x", false},
        {"http://127.0.0.1.example.org/x", false},
        {"http://127.0.0.1@example.org/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1/x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(dmnet::url_allowed(c.url, &why), c.allowed) << c.url;
        if (!c.allowed) {
            EXPECT_FALSE(why.empty()) << c.url;
        }
    }
}

TEST(UrlPolicy, PlainHttpToOtherHostIsRefusedWithoutConnecting) {
    // A real server on 127.0.0.2: reachable, but not an allowed plain-http host.
    httplib::Server srv;
    std::atomic<int> hits{0};
    srv.Get("/x", [&](const httplib::Request&, httplib::Response&) { ++hits; });
    srv.Post("/x", [&](const httplib::Request&, httplib::Response&) { ++hits; });
    Serving serving(srv, "127.0.0.2");
    const std::string url = "http://127.0.0.2:" + std::to_string(serving.port()) + "/x";
    Http_Client client;
    EXPECT_EQ(kind_of_failure([&] { client.get(url); }), Http_Error::Kind::refused_url);
    EXPECT_EQ(kind_of_failure([&] { client.post_json(url, "{}"); }), Http_Error::Kind::refused_url);
    EXPECT_EQ(kind_of_failure([&] { client.post_multipart(url, {}, {"f", "a.jpg", "image/jpeg", "x"}); }),
              Http_Error::Kind::refused_url);
    EXPECT_EQ(hits.load(), 0);
}

TEST(ReadTimeout, SilentServerTimesOutQuickly) {
    // Accepts connections (through the kernel backlog) and never answers.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 8), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";

    Http_Client client;
    for (int method = 0; method < 2; ++method) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto kind = kind_of_failure([&] {
            if (method == 0) client.get(url, Request_Options::with_timeout(0.5));
            else client.post_json(url, "{}", Request_Options::with_timeout(0.5));
        });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(kind, Http_Error::Kind::timeout);
        EXPECT_GE(took.count(), 0.45);
        EXPECT_LT(took.count(), 10.0);
    }
    close(fd);
}

TEST(TotalTimeout, TricklingServerEndsAtTheWholeRequestLimit) {
    // A byte every 100 ms keeps the read time-out (30 s) from firing; only
    // the limit on the whole request (2 s) ends it, long before the minute
    // the trickle lasts.
    httplib::Server srv;
    serve_trickle(srv);
    Serving serving(srv);
    const std::string url = "http://127.0.0.1:" + std::to_string(serving.port()) + "/trickle";
    auto opts = Request_Options::with_timeout(30);
    opts.total_timeout_s = 2;
    const auto t0 = std::chrono::steady_clock::now();
    std::string got;
    try {
        Http_Client().get_streamed(url, [&](const char* d, size_t n, std::int64_t) { got.append(d, n); }, opts);
        ADD_FAILURE() << "no error";
    } catch (const Http_Error& e) {
        EXPECT_EQ(e.kind(), Http_Error::Kind::timeout);
        EXPECT_EQ(std::string(e.what()).find("read time-out"), std::string::npos) << e.what();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took.count(), 1.9);
    EXPECT_LT(took.count(), 40.0);
    EXPECT_FALSE(got.empty());
    EXPECT_LT(got.size(), kTrickleBytes);
}

TEST(LowSpeed, TrickleBelowTheLimitEndsTheRequestAFastBodyDoesNot) {
    // 10 bytes a second against a limit of 1000 bytes/s over 0.5 s: the
    // trickle ends long before its minute is over.
    httplib::Server srv;
    serve_trickle(srv);
    srv.Get("/fast", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(2000000, 'f'), "text/plain");
    });
    Serving serving(srv);
    const std::string base = "http://127.0.0.1:" + std::to_string(serving.port());
    auto opts = Request_Options::with_timeout(30);
    opts.low_speed_bytes_per_s = 1000;
    opts.low_speed_time_s = 0.5;
    const auto t0 = std::chrono::steady_clock::now();
    try {
        Http_Client().get(base + "/trickle", opts);
        ADD_FAILURE() << "no error";
    } catch (const Http_Error& e) {
        EXPECT_EQ(e.kind(), Http_Error::Kind::timeout);
        EXPECT_NE(std::string(e.what()).find("slower than 1000 bytes/s for 0.5 s"), std::string::npos) << e.what();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took.count(), 40.0);
    // 2 MB on loopback beats 1000 bytes/s by far; a window of 10 s, so that
    // a pause of the scheduler on a loaded machine cannot pass for a slow
    // transfer.
    opts.low_speed_time_s = 10;
    EXPECT_EQ(Http_Client().get(base + "/fast", opts).body.size(), 2000000u);
}

TEST(ErrorText, SecretsAreMaskedInEveryErrorText) {
    httplib::Server srv;
    srv.Post(R"(/bot.*/sendMessage)", [](const httplib::Request&, httplib::Response& res) {
        res.status = 403;
    });
    Serving serving(srv);
    const std::string secret = "123456:SEKRET-token";
    const std::string url = "http://127.0.0.1:" + std::to_string(serving.port()) + "/bot" + secret +
                            "/sendMessage";
    Http_Client client;
    client.add_secret(secret);
    try {
        client.post_json(url, "{}");
        ADD_FAILURE() << "403 not raised";
    } catch (const Http_Error& e) {
        EXPECT_EQ(e.status(), 403);
        EXPECT_EQ(std::string(e.what()), "403 Client Error for url: http://127.0.0.1:" +
                                             std::to_string(serving.port()) + "/bot***/sendMessage");
    }
    // Per-request secrets, a refused address and a failed connection alike.
    Http_Client bare;
    auto opts = Request_Options::with_timeout(2);
    opts.secrets = {secret};
    for (const std::string& u : {"ftp://127.0.0.1/bot" + secret, "http://127.0.0.1:1/bot" + secret}) {
        try {
            bare.get(u, opts);
            ADD_FAILURE() << "not raised";
        } catch (const Http_Error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.find("SEKRET"), std::string::npos) << what;
            EXPECT_NE(what.find("/bot***"), std::string::npos) << what;
        }
    }
    // Without a raise, the status is returned.
    opts.raise_for_status = false;
    opts.secrets.clear();
    EXPECT_EQ(bare.post_json(url, "{}", opts).status, 403);
}

}  // namespace
