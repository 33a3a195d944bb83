#pragma once
// Cooperative cancellation of the workers watched by the busy pop-up.
//
//   record   the worker, first thing in its run: its thread becomes
//            cancellable under its operating-system id until the returned
//            Record is destroyed (when the run returns);
//   request  the pop-up's cancel: marks the cancellable worker with that id;
//            1 when one was marked, 0 when none has the id (dropped);
//   check    the worker, at its check points: a pending mark is used up and
//            raised as sub_widget::BreakLoopException.
//
// Nothing stops a thread from outside; a mark only takes effect at a check
// point of the marked thread. Every operation is safe from any thread.
#include <cstdint>
#include <map>
#include <mutex>

namespace sub_widget {

// The operating system's id of the calling thread.
std::int64_t current_os_thread_id();

class Cancel_Registry {
public:
    class Record {
    public:
        Record(Record&& other) noexcept;
        Record& operator=(Record&&) = delete;
        Record(const Record&) = delete;
        ~Record();
        std::int64_t id() const { return id_; }

    private:
        friend class Cancel_Registry;
        Record(Cancel_Registry* reg, std::int64_t id) : reg_(reg), id_(id) {}
        Cancel_Registry* reg_;
        std::int64_t id_;
    };

    // The registry of the process.
    static Cancel_Registry& instance();

    // The calling thread becomes cancellable, with no pending mark.
    Record record();
    // Marks the cancellable worker `thread_id`: 1 if there is one, else 0.
    int request(std::int64_t thread_id);
    // Throws BreakLoopException when the calling thread has a pending mark
    // (and clears it). A thread that is not recorded never throws.
    void check();
    // Whether the calling thread has a pending mark (does not clear it).
    bool pending() const;

private:
    void drop(std::int64_t id);
    mutable std::mutex mu_;
    std::map<std::int64_t, bool> marks_;   // cancellable thread -> pending
};

}  // namespace sub_widget
