// The cancellation registry and the close flag's generation token.
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <gtest/gtest.h>

#include "game_variables/loading_close_flag.h"
#include "sub_widget/break_loop.h"
#include "sub_widget/cancel_registry.h"

using sub_widget::BreakLoopException;
using sub_widget::Cancel_Registry;

namespace {

// A worker thread that records itself, then waits for `go` before it checks.
struct Worker {
    std::atomic<std::int64_t> id{0};
    std::atomic<bool> go{false};
    std::atomic<int> outcome{-1};   // 1 stopped at its check point, 0 ran to its end
    std::thread t;
    explicit Worker(Cancel_Registry& reg) {
        t = std::thread([this, &reg] {
            auto rec = reg.record();
            id = rec.id();
            while (!go) std::this_thread::yield();
            try {
                reg.check();
                outcome = 0;
            } catch (const BreakLoopException&) {
                outcome = 1;
            }
        });
        while (id == 0) std::this_thread::yield();
    }
    int finish() {
        go = true;
        t.join();
        return outcome;
    }
};

}  // namespace

TEST(CancelRegistry, RequestReachesOnlyTheRecordedRunningWorker) {
    Cancel_Registry reg;
    Worker a(reg), b(reg);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(reg.request(a.id), 1);
    EXPECT_EQ(reg.request(123456789), 0);   // no such worker
    EXPECT_EQ(a.finish(), 1);
    EXPECT_EQ(b.finish(), 0);               // its neighbour's request is not its own
    // Both runs have returned: a late request is dropped.
    EXPECT_EQ(reg.request(a.id), 0);
    EXPECT_EQ(reg.request(b.id), 0);
}

TEST(CancelRegistry, MarkIsUsedUpAtTheCheckPointWhereItIsRaised) {
    Cancel_Registry reg;
    auto rec = reg.record();
    reg.check();   // nothing pending
    EXPECT_EQ(reg.request(rec.id()), 1);
    EXPECT_TRUE(reg.pending());
    EXPECT_THROW(reg.check(), BreakLoopException);
    EXPECT_FALSE(reg.pending());
    EXPECT_NO_THROW(reg.check());
}

TEST(CancelRegistry, UnrecordedThreadNeverThrowsAndNewRecordStartsClean) {
    Cancel_Registry reg;
    EXPECT_NO_THROW(reg.check());
    std::int64_t id = 0;
    {
        auto rec = reg.record();
        id = rec.id();
        reg.request(id);
    }
    // A request left over from an earlier run does not carry over.
    auto rec = reg.record();
    EXPECT_EQ(rec.id(), id);
    EXPECT_NO_THROW(reg.check());
}

TEST(CancelRegistry, StopRequestIsKnownByItsNameAcrossModules) {
    auto named = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return sub_widget::current_is_break_loop();
        }
        return false;
    };
    struct BreakLoopException {};   // a class of that name from elsewhere
    EXPECT_TRUE(named([] { throw sub_widget::BreakLoopException(); }));
    EXPECT_TRUE(named([] { throw BreakLoopException(); }));
    EXPECT_FALSE(named([] { throw std::runtime_error("disk full"); }));
    EXPECT_STREQ(sub_widget::BreakLoopException().what(), "");
}

// Close flag: the order of request, close and pop-up construction.
TEST(LoadingCloseFlag, GenerationTokenKeepsEarlyCloseAndDropsStaleOne) {
    struct Case {
        const char* name;
        const char* steps;   // r: request, c: close, o: open serving a request, w: open for a worker
        bool closes;
    };
    const Case cases[] = {
        {"close after build", "roc", true},
        {"close before build (early)", "rco", true},
        {"early close of a second exchange", "rocrco", true},
        {"second close of an old exchange, new request", "rocc" "ro", false},
        {"worker pop-up after a stale close", "rocw", false},
        {"worker pop-up, close after build", "wc", true},
        {"no request tagged, close before build", "co", false},
    };
    for (const Case& c : cases) {
        Loading_Close_Flag f;
        Loading_Close_Flag::Ticket t;
        for (const char* s = c.steps; *s; ++s) {
            if (*s == 'r') f.request();
            if (*s == 'c') f = true;
            if (*s == 'o') t = f.open(true);
            if (*s == 'w') t = f.open(false);
        }
        EXPECT_EQ(f.close_requested(t), c.closes) << c.name;
        EXPECT_EQ(f.load(), c.steps[std::strlen(c.steps) - 1] == 'c') << c.name;
    }
}
