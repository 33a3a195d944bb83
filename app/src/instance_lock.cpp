#include "shell/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string InstanceLock::log_name_for(int n) { return "app_log_" + std::to_string(n) + ".log"; }

InstanceLock::~InstanceLock() { release(); }

InstanceLock::InstanceLock(InstanceLock&& other) noexcept { *this = std::move(other); }

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        number_ = other.number_;
        log_name_ = std::move(other.log_name_);
        log_path_ = std::move(other.log_path_);
        other.fd_ = -1;
        other.number_ = 0;
    }
    return *this;
}

void InstanceLock::release() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing the descriptor drops the flock
        fd_ = -1;
    }
}

InstanceLock InstanceLock::acquire(const std::string& folder, int max_instances) {
    for (int n = 1; n <= max_instances; ++n) {
        const std::string name = log_name_for(n);
        const std::string path = folder.empty() ? name : folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) continue;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // Ours now: the previous run's log with this number starts over.
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            continue;
        }
        InstanceLock lock;
        lock.fd_ = fd;
        lock.number_ = n;
        lock.log_name_ = name;
        lock.log_path_ = path;
        return lock;
    }
    throw std::runtime_error("no free instance number below " + std::to_string(max_instances + 1));
}
