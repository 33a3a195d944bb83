#pragma once
// The busy pop-up's close flag, with a generation token.
//
// Writers keep using it as a flag (`flag = true`). What the token adds: the
// asking side of a run start calls request() before it asks the GUI thread
// for the pop-up, and a close raised after that request belongs to it. So a
// close that arrives before the GUI thread has built the pop-up (the queued
// request not yet handled) is kept for that pop-up instead of being erased
// by its construction, while a close left over from an earlier exchange is
// still ignored.
#include <atomic>
#include <cstdint>

class Loading_Close_Flag {
public:
    // What one pop-up remembers of the flag when it is built.
    struct Ticket {
        std::uint64_t closes_at_build = 0;
        std::uint64_t request_no = 0;   // 0: the pop-up serves no tagged request
    };

    Loading_Close_Flag& operator=(bool v) {
        store(v);
        return *this;
    }
    // True: a close request; it answers every pop-up request made so far.
    void store(bool v) {
        if (v) {
            answered_.store(requests_.load());
            closes_.fetch_add(1);
        }
        flag_.store(v);
    }
    bool load() const { return flag_.load(); }
    operator bool() const { return load(); }

    // The asking side, just before it asks for a pop-up. Returns its number.
    std::uint64_t request() { return requests_.fetch_add(1) + 1; }

    // Pop-up construction (GUI thread): clears the flag and takes a ticket.
    // `serves_request`: the pop-up answers the oldest request not yet served
    // (the run-start pop-up); requests are delivered in the order made.
    Ticket open(bool serves_request) {
        Ticket t;
        if (serves_request && served_.load() < requests_.load()) t.request_no = served_.fetch_add(1) + 1;
        t.closes_at_build = closes_.load();
        flag_.store(false);
        return t;
    }
    // A close raised after the pop-up was built, or after the request it serves.
    bool close_requested(const Ticket& t) const {
        if (closes_.load() > t.closes_at_build) return true;
        return t.request_no != 0 && answered_.load() >= t.request_no;
    }

private:
    std::atomic<bool> flag_{false};
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::uint64_t> served_{0};
    std::atomic<std::uint64_t> answered_{0};
    std::atomic<std::uint64_t> closes_{0};
};
