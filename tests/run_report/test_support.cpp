#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/logging.h"

namespace fs = std::filesystem;

namespace h8test {

namespace {

fs::path g_log_dir;
fs::path g_log_file;
size_t g_log_offset = 0;

class Log_Environment : public testing::Environment {
public:
    void SetUp() override {
        const fs::path dir = make_temp_dir("log");
        g_log_dir = dir;
        g_log_file = dir / "test.log";
        const fs::path conf = dir / "logger.conf";
        write_file(conf,
                   "[loggers]\nkeys=root\n\n[handlers]\nkeys=file\n\n[formatters]\nkeys=plain\n\n"
                   "[logger_root]\nlevel=INFO\nhandlers=file\n\n"
                   "[handler_file]\nclass=FileHandler\nlevel=INFO\nformatter=plain\nargs=('" +
                       g_log_file.string() +
                       "', 'a')\n\n"
                       "[formatter_plain]\nformat=%(levelname)s|%(name)s|%(message)s\n");
        dmlog::configure_from_file(conf.string());
    }
    void TearDown() override {
        dmlog::shutdown();
        std::error_code ec;
        fs::remove_all(g_log_dir, ec);
    }
};

[[maybe_unused]] testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new Log_Environment);

}  // namespace

std::string take_log() {
    const std::string all = read_file(g_log_file);
    const std::string fresh = all.substr(std::min(g_log_offset, all.size()));
    g_log_offset = all.size();
    return fresh;
}

fs::path make_temp_dir(const char* tag) {
    std::string tmpl = (fs::path(testing::TempDir()) / (std::string("h8_") + tag + "_XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

std::chrono::system_clock::time_point utc8(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    const time_t t = timegm(&tm) - 8 * 3600;
    return std::chrono::system_clock::from_time_t(t);
}

Capture_Server::Capture_Server(int status) : status_(status) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 16) != 0)
        throw std::runtime_error("capture server: cannot listen");
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    th_ = std::thread([this] { serve(); });
}

Capture_Server::~Capture_Server() {
    stopping_ = true;
    shutdown(listen_fd_, SHUT_RDWR);
    th_.join();
    close(listen_fd_);
}

std::string Capture_Server::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<Captured_Request> Capture_Server::requests() const {
    std::lock_guard<std::mutex> lk(mu_);
    return requests_;
}

void Capture_Server::serve() {
    while (!stopping_) {
        const int fd = accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        handle(fd);
        close(fd);
    }
}

void Capture_Server::handle(int fd) {
    std::string data;
    char buf[65536];
    size_t header_end = std::string::npos;
    while (header_end == std::string::npos) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        data.append(buf, static_cast<size_t>(n));
        header_end = data.find("\r\n\r\n");
    }
    Captured_Request req;
    std::istringstream hs(data.substr(0, header_end));
    std::string line;
    std::getline(hs, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    req.request_line = line;
    while (std::getline(hs, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        req.headers[name] = value;
    }
    const size_t length = req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
    req.body = data.substr(header_end + 4);
    while (req.body.size() < length) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.body.append(buf, static_cast<size_t>(n));
    }
    {
        std::lock_guard<std::mutex> lk(mu_);
        requests_.push_back(req);
    }
    const std::string reply = "HTTP/1.1 " + std::to_string(status_.load()) +
                              " Whatever\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

}  // namespace h8test
