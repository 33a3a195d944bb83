// The cancellation registry of the watched workers, and the name test of the
// stop request.
#include "sub_widget/cancel_registry.h"

#include <functional>
#include <thread>

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "common/logging.h"
#include "sub_widget/break_loop.h"

namespace sub_widget {

bool current_is_break_loop() {
    return dmlog::current_exception_text().find("BreakLoopException") != std::string::npos;
}

std::int64_t current_os_thread_id() {
#if defined(__linux__)
    return static_cast<std::int64_t>(::syscall(SYS_gettid));
#else
    return static_cast<std::int64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0x7fffffffffffffffull);
#endif
}

Cancel_Registry::Record::Record(Record&& other) noexcept : reg_(other.reg_), id_(other.id_) {
    other.reg_ = nullptr;
}

Cancel_Registry::Record::~Record() {
    if (reg_) reg_->drop(id_);
}

Cancel_Registry& Cancel_Registry::instance() {
    // Never destroyed: a worker still running while the process exits may
    // drop its record after static destructors have begun.
    static Cancel_Registry* const reg = new Cancel_Registry;
    return *reg;
}

Cancel_Registry::Record Cancel_Registry::record() {
    const std::int64_t id = current_os_thread_id();
    std::lock_guard<std::mutex> lk(mu_);
    marks_[id] = false;
    return Record(this, id);
}

int Cancel_Registry::request(std::int64_t thread_id) {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = marks_.find(thread_id);
    if (it == marks_.end()) return 0;
    it->second = true;
    return 1;
}

void Cancel_Registry::check() {
    const std::int64_t id = current_os_thread_id();
    {
        std::lock_guard<std::mutex> lk(mu_);
        auto it = marks_.find(id);
        if (it == marks_.end() || !it->second) return;
        it->second = false;
    }
    throw BreakLoopException();
}

bool Cancel_Registry::pending() const {
    const std::int64_t id = current_os_thread_id();
    std::lock_guard<std::mutex> lk(mu_);
    auto it = marks_.find(id);
    return it != marks_.end() && it->second;
}

void Cancel_Registry::drop(std::int64_t id) {
    std::lock_guard<std::mutex> lk(mu_);
    marks_.erase(id);
}

}  // namespace sub_widget
