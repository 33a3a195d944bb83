#pragma once
// Helpers of the reporting tests: a loopback HTTP server that keeps every
// request byte for byte, captured log output, temporary folders, a fixed clock.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace h8test {

struct Captured_Request {
    std::string request_line;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

// Answers every request with `status` and an empty body.
class Capture_Server {
public:
    explicit Capture_Server(int status = 200);
    ~Capture_Server();
    std::string base() const;
    void set_status(int status) { status_ = status; }
    std::vector<Captured_Request> requests() const;

private:
    void serve();
    void handle(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<int> status_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mu_;
    std::vector<Captured_Request> requests_;
    std::thread th_;
};

// Everything the logging system wrote since the previous call.
std::string take_log();

// A new empty folder under the test temp dir.
std::filesystem::path make_temp_dir(const char* tag);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& text);

// A UTC+8 wall-clock reading as a time point.
std::chrono::system_clock::time_point utc8(int y, int mo, int d, int h, int mi, int s);

}  // namespace h8test
