#pragma once
// Instance numbering. Each running copy holds an exclusive lock on its own
// log file "app_log_<N>.log" for its whole life; a new copy takes the
// smallest N >= 1 whose log file it can lock. The log of the previous run
// with that N is emptied. The lock is released when the InstanceLock (or the
// process) ends.
#include <string>

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the smallest free N in `folder` (the working folder when empty).
    // A path that exists but is not a regular file, a file that cannot be
    // opened and a file locked by another copy all move on to the next N.
    // Throws std::runtime_error after `max_instances` numbers are all taken.
    static InstanceLock acquire(const std::string& folder = {}, int max_instances = 1000);

    int number() const { return number_; }
    // "app_log_<N>.log"
    const std::string& log_name() const { return log_name_; }
    // folder joined with log_name()
    const std::string& log_path() const { return log_path_; }
    bool held() const { return fd_ >= 0; }
    void release();

    static std::string log_name_for(int n);

private:
    int fd_ = -1;
    int number_ = 0;
    std::string log_name_;
    std::string log_path_;
};
