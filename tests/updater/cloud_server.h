#pragma once
// A loopback HTTPS stand-in for the cloud: the bucket's public objects and
// the maker's version endpoint (scripted replies per path), a token address
// that checks the RS256 JWT with the test key's public half, and the media
// upload address, which records what it receives. The CA, the server
// certificate and the service key are made when the server starts.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "test_pki.h"
#include "updater/cloud_settings.h"

namespace cloud_test {

namespace fs = std::filesystem;

struct Reply {
    int status = 200;
    std::string body;
    bool chunked = false;  // no Content-Length
    // A pause before each byte: the body arrives one byte at a time (chunked).
    std::chrono::milliseconds trickle{0};
    // A chunked body of this many zero bytes, made as it is sent.
    std::uint64_t generated = 0;
    // With `trickle`: the bytes sent after each pause, and whether the
    // reply declares its length (Content-Length) instead of being chunked.
    std::size_t trickle_piece = 1;
    bool trickle_sized = false;
};

struct Upload {
    std::string bucket;
    std::string name;
    std::string content_type;
    std::string body;
};

class CloudServer {
public:
    CloudServer();
    ~CloudServer();
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;

    static constexpr const char* kApp = "DUSKMERE";
    static constexpr const char* kToken = "ya29.loopback-token-8f1c2d";

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string root_url() const { return base() + "/pub/tarnvellisk_test_2"; }
    std::string proxy_url() const { return base() + "/maker/get_GCP_version_proxy"; }
    std::string manifest_path() const { return "/pub/tarnvellisk_test_2/DUSKMERE/version_ctrl/version.json"; }
    std::string proxy_path() const { return "/maker/get_GCP_version_proxy/DUSKMERE"; }
    std::string patch_path(const std::string& name) const {
        return "/pub/tarnvellisk_test_2/DUSKMERE/version_ctrl/" + name;
    }

    // GET replies for a path, in order; the last one repeats. Unknown: 404.
    void script(const std::string& path, std::vector<Reply> replies);
    int hits(const std::string& path) const;
    std::vector<Upload> uploads() const;
    int tokens_issued() const;
    int tokens_refused() const;
    // Status of every later upload (200 to accept).
    void set_upload_status(int status);
    // While set, the upload address reads the request and never answers.
    void set_upload_stall(bool stall);
    // While set, the upload address answers at once and then sends its
    // reply a byte every 3 s (at most 20), so no read time-out fires.
    void set_upload_trickle(bool trickle);

    // Settings pointing every address here, the work folder given.
    updater::CloudSettings settings(const fs::path& work_dir);
    // Pauses asked for through settings().sleep.
    std::vector<double> pauses() const;

    const fs::path& dir() const { return dir_; }
    const std::string& private_key_pem() const { return key_pem_; }

private:
    bool jwt_valid(const std::string& jwt) const;

    fs::path dir_;
    test_pki::Authority ca_;
    test_pki::Server_Identity id_;
    test_pki::Key service_key_;
    std::string key_pem_;
    std::unique_ptr<httplib::SSLServer> srv_;
    std::thread th_;
    int port_ = 0;

    mutable std::mutex mu_;
    std::map<std::string, std::deque<Reply>> replies_;
    std::map<std::string, int> hits_;
    std::vector<Upload> uploads_;
    int tokens_issued_ = 0;
    int tokens_refused_ = 0;
    int upload_status_ = 200;
    bool stall_ = false;
    bool trickle_ = false;
    std::condition_variable stall_cv_;
    std::vector<double> pauses_;
};

// A fresh folder under the test temp folder.
fs::path make_temp_dir(const std::string& tag);
std::string read_file(const fs::path& p);
// Lower-case hex SHA-256 of `bytes`.
std::string sha_of(const std::string& bytes);
void write_file(const fs::path& p, const std::string& content);

// Log records of the test program go to a file; take_log() returns what
// was written since the last call.
void configure_test_logging();
std::string take_log();

}  // namespace cloud_test

namespace cloud_test {
// One server for the whole test program.
CloudServer& shared_server();
}  // namespace cloud_test
