#include "upload_server.h"

#include <fstream>
#include <thread>

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <nlohmann/json.hpp>

#include "game_variables/variables.h"
#include "test_env.h"
#include "../net/test_pki.h"
#include "updater/updater.h"

namespace subw_test {

struct Upload_Server::Impl {
    fs::path dir;
    test_pki::Authority ca;
    test_pki::Server_Identity id;
    std::unique_ptr<httplib::SSLServer> srv;
    std::thread thread;
    int port = 0;
    mutable std::mutex mu;
    std::condition_variable cv;
    Mode mode = Mode::Ok;
    bool waiting = false;
    bool released = false;
    std::vector<Upload> uploads;
};

namespace {

std::string rsa_key_pem() {
    EVP_PKEY* k = EVP_RSA_gen(2048);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    EVP_PKEY_free(k);
    return pem;
}

}  // namespace

Upload_Server::Upload_Server() : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    char tmpl[] = "/tmp/dm_subw_store_XXXXXX";
    m.dir = ::mkdtemp(tmpl);
    m.ca = test_pki::make_authority("dialog test CA");
    m.id = test_pki::make_server(m.ca);
    test_pki::write_pem(m.ca.cert.get(), (m.dir / "ca.pem").string());
    m.srv = std::make_unique<httplib::SSLServer>(m.id.cert.get(), m.id.key.get());
    m.srv->Post("/token", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"access_token":"test-token","expires_in":3600})", "application/json");
    });
    m.srv->Post(R"(/upload/storage/v1/b/([^/]+)/o)", [&m](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock<std::mutex> lk(m.mu);
        if (m.mode == Mode::Block) {
            m.waiting = true;
            m.cv.wait(lk, [&m] { return m.released; });
            m.waiting = false;
        }
        if (m.mode == Mode::Fail) {
            res.status = 500;
            return;
        }
        m.uploads.push_back({req.get_param_value("name"), req.body});
        res.set_content("{}", "application/json");
    });
    m.port = m.srv->bind_to_any_port("127.0.0.1");
    m.thread = std::thread([&m] { m.srv->listen_after_bind(); });
    while (!m.srv->is_running()) std::this_thread::yield();

    nlohmann::json key = {{"client_email", "dialogs@test"},        {"private_key", rsa_key_pem()},
                          {"private_key_id", "k1"},                {"project_id", "test"},
                          {"token_uri", "https://127.0.0.1:" + std::to_string(m.port) + "/token"}};
    std::ofstream(m.dir / "key.json") << key.dump();
}

Upload_Server::~Upload_Server() {
    release();
    impl_->srv->stop();
    impl_->thread.join();
    fs::remove_all(impl_->dir);
}

void Upload_Server::set_mode(Mode md) {
    std::lock_guard<std::mutex> lk(impl_->mu);
    impl_->mode = md;
    impl_->released = false;
}

bool Upload_Server::upload_waiting() const {
    std::lock_guard<std::mutex> lk(impl_->mu);
    return impl_->waiting;
}

void Upload_Server::release() {
    {
        std::lock_guard<std::mutex> lk(impl_->mu);
        impl_->released = true;
    }
    impl_->cv.notify_all();
}

std::vector<Upload_Server::Upload> Upload_Server::uploads() const {
    std::lock_guard<std::mutex> lk(impl_->mu);
    return impl_->uploads;
}

std::shared_ptr<updater::Updater> Upload_Server::make_updater() const {
    updater::CloudSettings s;
    s.APP_NAME = "Duskmere";
    s.VERSION = "2.10.0";
    s.bucket_name = "test-bucket";
    s.storage_api_url = "https://127.0.0.1:" + std::to_string(impl_->port);
    s.root_url = s.storage_api_url;
    s.credential_file = (impl_->dir / "key.json").string();
    s.ca_file = (impl_->dir / "ca.pem").string();
    s.work_dir = work_dir();
    s.user_name = [] { return my_var().USER_NAME.get(); };
    s.app_log_name = [] { return my_var().app_log_name; };
    s.sleep = [](double) {};
    s.connect_timeout_s = 5;
    s.read_timeout_s = 30;
    return std::make_shared<updater::Updater>(s);
}

}  // namespace subw_test
