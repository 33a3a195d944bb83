#include "cloud_server.h"

#include <algorithm>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/logging.h"

namespace cloud_test {

namespace {

std::string b64url_decode(const std::string& in) {
    std::string s = in;
    for (char& c : s) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    while (s.size() % 4) s += '=';
    std::string out(s.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    if (n < 0) return {};
    size_t pad = 0;
    for (size_t i = s.size(); i > 0 && s[i - 1] == '='; --i) ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

std::string form_value(const std::string& body, const std::string& key) {
    size_t start = 0;
    while (start <= body.size()) {
        auto amp = body.find('&', start);
        if (amp == std::string::npos) amp = body.size();
        const std::string pair = body.substr(start, amp - start);
        const auto eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == key)
            return httplib::detail::decode_url(pair.substr(eq + 1), true);
        start = amp + 1;
    }
    return {};
}

fs::path& log_file() {
    static fs::path p;
    return p;
}

}  // namespace

fs::path make_temp_dir(const std::string& tag) {
    std::string tmpl = (fs::path(testing::TempDir()) / ("dm_upd_" + tag + "_XXXXXX")).string();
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

std::string sha_of(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

void write_file(const fs::path& p, const std::string& content) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void configure_test_logging() {
    const fs::path dir = make_temp_dir("log");
    log_file() = dir / "test.log";
    write_file(dir / "log.conf",
               "[loggers]\nkeys=root\n\n[handlers]\nkeys=fileHandler\n\n[formatters]\nkeys=simple\n\n"
               "[logger_root]\nlevel=INFO\nhandlers=fileHandler\n\n"
               "[handler_fileHandler]\nclass=FileHandler\nlevel=INFO\nformatter=simple\n"
               "args=('unused.log', 'a')\n\n"
               "[formatter_simple]\nformat=%(levelname)s %(name)s %(message)s\n");
    dmlog::configure_from_file((dir / "log.conf").string(), log_file().string());
}

std::string take_log() {
    if (log_file().empty()) configure_test_logging();
    dmlog::shutdown();
    std::string t = read_file(log_file());
    fs::resize_file(log_file(), 0);
    dmlog::configure_from_file((log_file().parent_path() / "log.conf").string(), log_file().string());
    return t;
}

CloudServer::CloudServer()
    : dir_(make_temp_dir("srv")),
      ca_(test_pki::make_authority("updater test CA")),
      id_(test_pki::make_server(ca_)),
      service_key_(EVP_RSA_gen(2048)) {
    test_pki::write_pem(ca_.cert.get(), (dir_ / "ca.pem").string());
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PrivateKey(bio.get(), service_key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio.get(), &data);
        key_pem_.assign(data, static_cast<size_t>(n));
    }
    srv_ = std::make_unique<httplib::SSLServer>(id_.cert.get(), id_.key.get());
    srv_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        Reply r;
        {
            std::lock_guard<std::mutex> lk(mu_);
            ++hits_[req.path];
            auto it = replies_.find(req.path);
            if (it == replies_.end() || it->second.empty()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            r = it->second.front();
            if (it->second.size() > 1) it->second.pop_front();
        }
        res.status = r.status;
        if (r.trickle.count() > 0 && r.trickle_sized) {
            auto body = std::make_shared<std::string>(r.body);
            const auto pause = r.trickle;
            const size_t piece = r.trickle_piece;
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [body, pause, piece](size_t off, size_t length, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(pause);
                                         return sink.write(body->data() + off, std::min({piece, length, body->size() - off}));
                                     });
        } else if (r.trickle.count() > 0) {
            auto body = std::make_shared<std::string>(r.body);
            const auto pause = r.trickle;
            const size_t piece = r.trickle_piece;
            res.set_chunked_content_provider("application/octet-stream", [body, pause, piece](size_t off, httplib::DataSink& sink) {
                if (off >= body->size()) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(pause);
                // false once the client has gone
                return sink.write(body->data() + off, std::min(piece, body->size() - off));
            });
        } else if (r.generated > 0) {
            const std::uint64_t size = r.generated;
            res.set_chunked_content_provider("application/octet-stream", [size](size_t off, httplib::DataSink& sink) {
                static const std::string zeros(65536, '\0');
                if (off >= size) {
                    sink.done();
                    return true;
                }
                return sink.write(zeros.data(), static_cast<size_t>(std::min<std::uint64_t>(zeros.size(), size - off)));
            });
        } else if (r.chunked) {
            auto body = std::make_shared<std::string>(r.body);
            res.set_chunked_content_provider("application/octet-stream", [body](size_t off, httplib::DataSink& sink) {
                if (off >= body->size()) {
                    sink.done();
                    return true;
                }
                sink.write(body->data() + off, std::min<size_t>(3000, body->size() - off));
                return true;
            });
        } else if (r.status != 204) {
            res.set_content(r.body, "application/octet-stream");
        }
    });
    srv_->Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
        const bool ok = form_value(req.body, "grant_type") == "urn:ietf:params:oauth:grant-type:jwt-bearer" &&
                        jwt_valid(form_value(req.body, "assertion"));
        std::lock_guard<std::mutex> lk(mu_);
        if (!ok) {
            ++tokens_refused_;
            res.status = 400;
            res.set_content(R"({"error":"invalid_grant"})", "application/json");
            return;
        }
        ++tokens_issued_;
        res.set_content(std::string(R"({"access_token":")") + kToken + R"(","expires_in":3599,"token_type":"Bearer"})",
                        "application/json");
    });
    srv_->Post(R"(/upload/storage/v1/b/([^/]+)/o)", [this](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock<std::mutex> lk(mu_);
        stall_cv_.wait_for(lk, std::chrono::seconds(20), [this] { return !stall_; });
        if (req.get_header_value("Authorization") != std::string("Bearer ") + kToken ||
            req.get_param_value("uploadType") != "media") {
            res.status = 401;
            return;
        }
        if (trickle_) {
            res.set_chunked_content_provider("application/json", [this](size_t offset, httplib::DataSink& sink) {
                if (offset > 0) {
                    std::unique_lock<std::mutex> held(mu_);
                    const bool released = stall_cv_.wait_for(held, std::chrono::seconds(3), [this] { return !trickle_; });
                    if (released || offset >= 20) {
                        sink.done();
                        return true;
                    }
                }
                return sink.write(" ", 1);
            });
            return;
        }
        if (upload_status_ != 200) {
            res.status = upload_status_;
            res.set_content("{\"error\":\"refused\"}", "application/json");
            return;
        }
        uploads_.push_back({req.matches[1], req.get_param_value("name"), req.get_header_value("Content-Type"), req.body});
        res.set_content("{}", "application/json");
    });
    port_ = srv_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("bind failed");
    th_ = std::thread([this] { srv_->listen_after_bind(); });
    while (!srv_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    nlohmann::json key = {{"type", "service_account"},
                          {"project_id", "loopback-project"},
                          {"private_key_id", "k1"},
                          {"private_key", key_pem_},
                          {"client_email", "uploader@loopback-project.example"},
                          {"token_uri", base() + "/token"}};
    write_file(dir_ / "key.json", key.dump());
}

CloudServer::~CloudServer() {
    set_upload_stall(false);
    set_upload_trickle(false);
    srv_->stop();
    th_.join();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

bool CloudServer::jwt_valid(const std::string& jwt) const {
    const auto d1 = jwt.find('.');
    const auto d2 = jwt.find('.', d1 == std::string::npos ? 0 : d1 + 1);
    if (d1 == std::string::npos || d2 == std::string::npos) return false;
    const std::string input = jwt.substr(0, d2);
    const std::string sig = b64url_decode(jwt.substr(d2 + 1));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The public half only.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), service_key_.get());
    test_pki::Key pub(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!pub || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pub.get()) != 1) return false;
    if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                         reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
        return false;
    try {
        const auto header = nlohmann::json::parse(b64url_decode(jwt.substr(0, d1)));
        const auto claims = nlohmann::json::parse(b64url_decode(jwt.substr(d1 + 1, d2 - d1 - 1)));
        return header.at("alg") == "RS256" && claims.at("iss") == "uploader@loopback-project.example" &&
               claims.at("aud") == base() + "/token" &&
               claims.at("scope").get<std::string>().find("devstorage") != std::string::npos &&
               claims.at("exp").get<long long>() > claims.at("iat").get<long long>();
    } catch (...) {
        return false;
    }
}

void CloudServer::script(const std::string& path, std::vector<Reply> replies) {
    std::lock_guard<std::mutex> lk(mu_);
    replies_[path] = std::deque<Reply>(replies.begin(), replies.end());
}

int CloudServer::hits(const std::string& path) const {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

std::vector<Upload> CloudServer::uploads() const {
    std::lock_guard<std::mutex> lk(mu_);
    return uploads_;
}

int CloudServer::tokens_issued() const {
    std::lock_guard<std::mutex> lk(mu_);
    return tokens_issued_;
}

int CloudServer::tokens_refused() const {
    std::lock_guard<std::mutex> lk(mu_);
    return tokens_refused_;
}

void CloudServer::set_upload_status(int status) {
    std::lock_guard<std::mutex> lk(mu_);
    upload_status_ = status;
}

void CloudServer::set_upload_trickle(bool trickle) {
    {
        std::lock_guard<std::mutex> lk(mu_);
        trickle_ = trickle;
    }
    stall_cv_.notify_all();
}

void CloudServer::set_upload_stall(bool stall) {
    {
        std::lock_guard<std::mutex> lk(mu_);
        stall_ = stall;
    }
    stall_cv_.notify_all();
}

std::vector<double> CloudServer::pauses() const {
    std::lock_guard<std::mutex> lk(mu_);
    return pauses_;
}

updater::CloudSettings CloudServer::settings(const fs::path& work_dir) {
    updater::CloudSettings s;
    s.APP_NAME = kApp;
    s.VERSION = "2.10.0";
    s.CPU_ONLY = true;
    s.root_url = root_url();
    s.version_proxy_url = proxy_url();
    s.storage_api_url = base();
    s.credential_file = (dir_ / "key.json").string();
    s.ca_file = (dir_ / "ca.pem").string();
    s.work_dir = work_dir;
    s.user_name = [] { return std::string("abc_1"); };
    s.app_log_name = [] { return std::string("app_log_1.log"); };
    s.sleep = [this](double sec) {
        std::lock_guard<std::mutex> lk(mu_);
        pauses_.push_back(sec);
    };
    // 01:05:07 UTC on 31 January 2024.
    s.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1706663107)); };
    s.connect_timeout_s = 5;
    s.read_timeout_s = 5;
    s.upload_total_timeout_s = 20;
    return s;
}

}  // namespace cloud_test

namespace cloud_test {
CloudServer& shared_server() {
    static CloudServer s;
    return s;
}
}  // namespace cloud_test
