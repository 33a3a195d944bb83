// Local pipe endpoints on Linux: AF_UNIX stream sockets in a private
// per-user folder, with the peer's user checked on both sides.
#include <algorithm>
#include "platform/pipe_endpoint.h"
#include "platform/pipe_error.h"
#include "platform/pipe_listener.h"
#include "platform/pipe_transport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

// ---------------------------------------------------------------- errors

PipeError::PipeError(int code, std::string call, std::string message)
    : std::runtime_error("[Errno " + std::to_string(code) + "] " + call + ": " + message),
      code_(code), call_(std::move(call)), message_(std::move(message)) {}

PipeClosedError::PipeClosedError(std::string call, std::size_t received, std::size_t wanted)
    : PipeError(EPIPE, std::move(call),
                "the other end closed the pipe (" + std::to_string(received) + " of " +
                    std::to_string(wanted) + " bytes received)"),
      received_(received), wanted_(wanted) {}

PipeTimeoutError::PipeTimeoutError(std::string call, std::size_t received, std::size_t wanted)
    : PipeError(ETIMEDOUT, std::move(call),
                "timed out (" + std::to_string(received) + " of " + std::to_string(wanted) +
                    " bytes received)"),
      received_(received) {}

void throw_pipe_error(const std::string& call, int code) {
    throw PipeError(code, call, std::strerror(code));
}

// ---------------------------------------------------------------- endpoints

std::string plugin_pipe_endpoint(const std::string& id) {
    // "\\.\pipe\dm_helper_pipe_<id>" on the other platform.
    return "dm_helper_pipe_" + id;
}

bool is_valid_endpoint_name(const std::string& name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::string default_pipe_runtime_dir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/') return xdg;
    return "/tmp";
}

namespace {

// Checks that `dir` is a plain folder of ours that nobody else can enter.
// Returns an empty text when it is, else the reason.
std::string unsafe_folder_reason(const std::string& dir, int* code) {
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0) {
        *code = errno;
        return std::strerror(errno);
    }
    *code = EPERM;
    if (!S_ISDIR(st.st_mode)) {
        *code = ENOTDIR;
        return "not a plain directory";
    }
    if (st.st_uid != geteuid()) return "folder belongs to another user";
    if ((st.st_mode & 077) != 0) return "folder is open to other users";
    return {};
}

// Fallback folders made with mkdtemp, one per base folder for the life of
// the process (the server started by this process is told which one).
std::mutex g_fallback_mutex;
std::vector<std::pair<std::string, std::string>> g_fallback_dirs;

std::string fallback_private_dir(const std::string& base, const std::string& refused, const std::string& why) {
    std::lock_guard<std::mutex> lk(g_fallback_mutex);
    for (const auto& [b, d] : g_fallback_dirs) {
        int code = 0;
        if (b == base && unsafe_folder_reason(d, &code).empty()) return d;
    }
    std::string tmpl = base + "/duskmere-" + std::to_string(geteuid()) + "-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw PipeError(errno, "mkdtemp " + tmpl, "cannot make a private folder (" + refused + ": " + why + ")");
    g_fallback_dirs.emplace_back(base, tmpl);
    return tmpl;
}

}  // namespace

const char* const kPipeDirVariable = "DUSKMERE_PIPE_DIR";

std::string ensure_private_pipe_dir(const std::string& runtime_dir) {
    if (runtime_dir.empty()) {
        // A server started by the program is told the folder its starter uses.
        const char* given = std::getenv(kPipeDirVariable);
        if (given && given[0] == '/') {
            int code = 0;
            const std::string why = unsafe_folder_reason(given, &code);
            if (!why.empty()) throw PipeError(code, std::string("lstat ") + given, why);
            return given;
        }
    }
    const std::string base = runtime_dir.empty() ? default_pipe_runtime_dir() : runtime_dir;
    const std::string dir = base + "/duskmere-" + std::to_string(geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw_pipe_error("mkdir " + dir, errno);
    int code = 0;
    const std::string why = unsafe_folder_reason(dir, &code);
    if (why.empty()) return dir;
    if (code != EPERM && code != ENOTDIR) throw PipeError(code, "lstat " + dir, why);
    // Someone else made (or replaced) the folder: never use it, and do not
    // let it block us either.
    return fallback_private_dir(base, dir, why);
}

std::vector<std::string> pipe_dir_environment(const std::string& runtime_dir) {
    return {std::string(kPipeDirVariable) + "=" + ensure_private_pipe_dir(runtime_dir)};
}

std::string pipe_socket_path(const std::string& name, const std::string& runtime_dir) {
    if (!is_valid_endpoint_name(name)) throw PipeError(EINVAL, "endpoint", "invalid endpoint name");
    std::string path = ensure_private_pipe_dir(runtime_dir) + "/" + name;
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        throw PipeError(ENAMETOOLONG, "endpoint", "socket path too long: " + path);
    return path;
}

namespace {

sockaddr_un make_addr(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

uid_t socket_peer_uid(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) throw_pipe_error("getsockopt(SO_PEERCRED)", errno);
    return cred.uid;
}

// Milliseconds left before `deadline` for poll(); -1 waits for ever.
int poll_ms(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    if (!deadline) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
}

std::optional<std::chrono::steady_clock::time_point> deadline_of(PipeTransport::Timeout t) {
    if (!t) return std::nullopt;
    return std::chrono::steady_clock::now() + *t;
}

}  // namespace

// ---------------------------------------------------------------- transport

PipeTransport::PipeTransport(int fd) : fd_(fd) {}

PipeTransport::~PipeTransport() { close(); }

void PipeTransport::connect(const std::string& name, std::chrono::milliseconds timeout, const std::string& runtime_dir) {
    close();
    shut_down_ = false;
    const std::string path = pipe_socket_path(name, runtime_dir);
    const sockaddr_un addr = make_addr(path);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) throw_pipe_error("socket", errno);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
            uid_t peer = 0;
            try {
                peer = socket_peer_uid(fd);
            } catch (...) {
                ::close(fd);
                throw;
            }
            if (peer != geteuid()) {
                ::close(fd);
                throw PipeError(EACCES, "connect " + path, "the endpoint is served by another user");
            }
            fd_ = fd;
            return;
        }
        const int err = errno;
        ::close(fd);
        const bool retryable = err == ENOENT || err == ECONNREFUSED || err == EAGAIN || err == EINTR;
        if (!retryable || std::chrono::steady_clock::now() >= deadline) throw_pipe_error("connect " + path, err);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PipeTransport::write_all(std::string_view bytes, Timeout timeout) {
    const int fd = fd_.load();
    if (fd < 0) throw PipeError(EBADF, "write", "the pipe is not open");
    const auto deadline = deadline_of(timeout);
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (deadline) {
            // Wait for room in the socket buffer, then send without blocking.
            pollfd p{fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, poll_ms(deadline));
            if (r < 0) {
                if (errno == EINTR) continue;
                throw_pipe_error("poll", errno);
            }
            if (r == 0) throw PipeTimeoutError("write", done, bytes.size());
        }
        const ssize_t n =
            ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0));
        if (n < 0) {
            if (errno == EINTR || (deadline && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
            throw_pipe_error("write", errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string PipeTransport::read_some(std::size_t max, Timeout timeout) {
    const int fd = fd_.load();
    if (fd < 0) throw PipeError(EBADF, "read", "the pipe is not open");
    if (max == 0) return {};
    const auto deadline = deadline_of(timeout);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, poll_ms(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw_pipe_error("poll", errno);
        }
        if (r == 0) throw PipeTimeoutError("read", 0, max);
        // One socket buffer's worth at a time: a caller waiting for a whole
        // frame passes its full remaining size, which must not be allocated
        // (and zero-filled) again on every partial read.
        constexpr std::size_t kMaxChunk = 256 * 1024;
        std::string buf(std::min(max, kMaxChunk), '\0');
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw_pipe_error("read", errno);
        }
        if (n == 0) {
            if (shut_down_.load()) return {};
            throw PipeClosedError("read", 0, max);
        }
        buf.resize(static_cast<std::size_t>(n));
        return buf;
    }
}

std::string PipeTransport::read_exact(std::size_t n, Timeout timeout) {
    std::string out;
    if (n == 0) return out;
    out.reserve(n);
    const auto deadline = deadline_of(timeout);
    while (out.size() < n) {
        Timeout left;
        if (deadline) {
            left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left->count() < 0) left = std::chrono::milliseconds(0);
        }
        std::string part;
        try {
            part = read_some(n - out.size(), left);
        } catch (const PipeClosedError&) {
            throw PipeClosedError("read", out.size(), n);
        } catch (const PipeTimeoutError&) {
            throw PipeTimeoutError("read", out.size(), n);
        }
        if (part.empty()) throw PipeClosedError("read", out.size(), n);  // local shutdown
        out += part;
    }
    return out;
}

void PipeTransport::shutdown() {
    shut_down_ = true;
    const int fd = fd_.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void PipeTransport::close() {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

unsigned PipeTransport::peer_uid() const {
    const int fd = fd_.load();
    if (fd < 0) throw PipeError(EBADF, "getsockopt(SO_PEERCRED)", "the pipe is not open");
    return socket_peer_uid(fd);
}

// ---------------------------------------------------------------- listener

PipeListener::PipeListener() {
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) throw_pipe_error("eventfd", errno);
}

PipeListener::~PipeListener() {
    close();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void PipeListener::listen(const std::string& name, const std::string& runtime_dir) {
    close();
    const std::string path = pipe_socket_path(name, runtime_dir);
    const sockaddr_un addr = make_addr(path);

    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) throw PipeError(EEXIST, "bind " + path, "a file that is not a socket is in the way");
        // A live server still answers there: leave it alone.
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0) throw_pipe_error("socket", errno);
        const bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
        ::close(probe);
        if (live) throw PipeError(EADDRINUSE, "bind " + path, "another server serves this endpoint");
        ::unlink(path.c_str());
    }

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw_pipe_error("socket", errno);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        const int err = errno;
        ::close(fd);
        throw_pipe_error("bind " + path, err);
    }
    ::chmod(path.c_str(), 0600);
    if (::listen(fd, 16) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        throw_pipe_error("listen " + path, err);
    }
    path_ = path;
    fd_ = fd;
}

std::unique_ptr<PipeTransport> PipeListener::accept(PipeTransport::Timeout timeout) {
    const auto deadline = deadline_of(timeout);
    for (;;) {
        if (shut_down_.load()) return nullptr;
        const int fd = fd_.load();
        if (fd < 0) throw PipeError(EBADF, "accept", "not listening");
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        const int r = ::poll(p, 2, poll_ms(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw_pipe_error("poll", errno);
        }
        if (r == 0) return nullptr;
        if (p[1].revents != 0 || shut_down_.load()) return nullptr;
        const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            throw_pipe_error("accept", errno);
        }
        uid_t peer = 0;
        try {
            peer = socket_peer_uid(c);
        } catch (const PipeError&) {
            ::close(c);
            continue;
        }
        if (peer != geteuid()) {  // another user's process: drop it
            ::close(c);
            continue;
        }
        return std::make_unique<PipeTransport>(c);
    }
}

void PipeListener::shutdown() {
    shut_down_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof(one));
}

void PipeListener::close() {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    path_.clear();
}

}  // namespace platform
