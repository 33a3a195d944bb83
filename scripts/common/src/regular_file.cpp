#include "common/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace regular_file {

const char* non_regular_kind(const struct stat& st) {
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    return "not a regular file";
}

std::string mib_text(std::uintmax_t bytes) {
    if (bytes < 1024 * 1024) return std::to_string(bytes) + " bytes";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return buf;
}

Reader::Reader(const std::filesystem::path& path) : path_(path.string()) {
    // Non-blocking for the open: a FIFO opens at once instead of waiting for
    // a writer, and is then refused below like every other special file.
    do {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        const int err = errno;
        // A socket cannot be opened at all; say what it is rather than ENXIO.
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw Refused("'" + path_ + "' is " + non_regular_kind(st) + ", not a regular file");
        throw Refused("cannot open '" + path_ + "': " + std::strerror(err));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        const bool seen = ::fstat(fd_, &st) == 0;
        ::close(fd_);
        fd_ = -1;
        if (!seen) throw Refused("cannot open '" + path_ + "': " + std::strerror(err));
        throw Refused("'" + path_ + "' is " + non_regular_kind(st) + ", not a regular file");
    }
    size_ = static_cast<std::uintmax_t>(st.st_size);
    const int fl = ::fcntl(fd_, F_GETFL);
    if (fl != -1) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
}

Reader::~Reader() {
    if (fd_ >= 0) ::close(fd_);
}

std::string Reader::read_all(std::uintmax_t max_bytes) {
    auto too_large = [&](std::uintmax_t n) {
        return Refused("'" + path_ + "' is " + mib_text(n) + ", more than the " + mib_text(max_bytes) +
                       " that is read");
    };
    if (size_ > max_bytes) throw too_large(size_);
    std::string out;
    out.reserve(static_cast<std::size_t>(size_));
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Refused("cannot read '" + path_ + "': " + std::strerror(errno));
        if (n == 0) break;
        // A file that grew since it was looked at is still held to the cap.
        if (static_cast<std::uintmax_t>(n) > max_bytes - out.size())
            throw too_large(out.size() + static_cast<std::size_t>(n));
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::string read(const std::filesystem::path& path, std::uintmax_t max_bytes) {
    Reader r(path);
    return r.read_all(max_bytes);
}

}  // namespace regular_file
