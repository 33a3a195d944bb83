#pragma once
// Files the program reads from outside (settings, tables, models, pictures,
// the log viewer's source) are opened only when they are regular files, and
// the open never waits: a FIFO without a writer would block it for good, a
// device has effects of its own, a folder is no file. The path is opened
// non-blocking, the opened descriptor is looked at, and anything but a
// regular file is refused with a text that names the file and says what it is.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

namespace regular_file {

// A refusal or a failed open or read; what() names the file and the reason.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::uintmax_t kNoLimit = std::numeric_limits<std::uintmax_t>::max();

// What a file that is not a regular one is: "a FIFO", "a folder", "a socket",
// "a device", or "not a regular file".
const char* non_regular_kind(const struct stat& st);

// An open regular file (read-only, close-on-exec, blocking again after the
// check), closed when the object goes.
class Reader {
public:
    // Throws Refused when `path` is missing, unreadable or not a regular file.
    explicit Reader(const std::filesystem::path& path);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    std::uintmax_t size() const { return size_; }
    // The whole file. Throws Refused when it holds more than `max_bytes`
    // (said before anything is read) or a read fails.
    std::string read_all(std::uintmax_t max_bytes = kNoLimit);

private:
    std::string path_;
    int fd_ = -1;
    std::uintmax_t size_ = 0;
};

// The whole file at `path`; throws Refused as Reader and read_all do.
std::string read(const std::filesystem::path& path, std::uintmax_t max_bytes = kNoLimit);

// "185.0 MiB" for a byte count; "812 bytes" below one MiB.
std::string mib_text(std::uintmax_t bytes);

}  // namespace regular_file
