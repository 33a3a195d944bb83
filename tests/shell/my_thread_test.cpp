#include <gtest/gtest.h>

#include <stdexcept>

#include "common/logging.h"
#include "template_class/loop_exceptions.h"
#include "template_class/my_thread.h"
#include "test_support.h"

namespace {

// Logging for this test program goes to a file of a private folder.
class MyThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new shell_test::TempDir();
        const std::string conf = dir_->file("log.conf");
        shell_test::write_file(conf,
                               "[loggers]\nkeys=root\n\n[handlers]\nkeys=fileHandler\n\n[formatters]\nkeys=simple\n\n"
                               "[logger_root]\nlevel=INFO\nhandlers=fileHandler\n\n"
                               "[handler_fileHandler]\nclass=FileHandler\nlevel=INFO\nformatter=simple\n"
                               "args=('unused.log', 'a')\n\n"
                               "[formatter_simple]\nformat=%(levelname)s %(name)s %(message)s\n");
        dmlog::configure_from_file(conf, dir_->file("test.log"));
    }
    static void TearDownTestSuite() {
        dmlog::shutdown();
        delete dir_;
    }
    static std::string log_text() {
        dmlog::shutdown();  // flush
        std::string t = shell_test::read_file(dir_->file("test.log"));
        dmlog::configure_from_file(dir_->file("log.conf"), dir_->file("test.log"));
        return t;
    }
    static shell_test::TempDir* dir_;
};
shell_test::TempDir* MyThreadTest::dir_ = nullptr;

struct Outcome {
    bool is_exception;
    std::string log;
};

Outcome run_target(MyThread::Target target, const std::string& name) {
    std::atomic<bool> is_exception{false};
    MyThread t(std::move(target), true, name);
    t.set_class_var(is_exception, dmlog::get_logger("main"));
    t.start();
    EXPECT_TRUE(t.wait_finished(std::chrono::seconds(60)));
    t.join();
    return {is_exception.load(), {}};
}

}  // namespace

TEST_F(MyThreadTest, FailureOfTheTargetRaisesTheFlagAndIsLogged) {
    auto ok = run_target([] {}, "returns");
    EXPECT_FALSE(ok.is_exception);

    auto failed = run_target([] { throw std::runtime_error("model file broken"); }, "throws");
    EXPECT_TRUE(failed.is_exception);

    auto silent = run_target([] { throw 42; }, "throws_int");
    EXPECT_TRUE(silent.is_exception);

    auto cont = run_target([] { throw ContinueLoopException(); }, "stray_continue");
    EXPECT_TRUE(cont.is_exception);

    auto brk = run_target([] { throw BreakLoopException("stop requested"); }, "stray_break");
    EXPECT_TRUE(brk.is_exception);

    const std::string log = log_text();
    EXPECT_NE(log.find("ERROR main thread throws exception: std::runtime_error: model file broken"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Traceback (most recent call last):\nstd::runtime_error: model file broken"), std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR main thread throws_int exception: unknown exception"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR main thread stray_continue exception: ContinueLoopException"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR main thread returns"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR main thread stray_break exception: BreakLoopException: stop requested"),
              std::string::npos)
        << log;
}

TEST_F(MyThreadTest, TwoFailingWorkersBothReport) {
    std::atomic<bool> is_exception{false};
    MyThread a([] { throw std::runtime_error("first"); }, true, "a");
    MyThread b([] { throw std::logic_error("second"); }, true, "b");
    for (MyThread* t : {&a, &b}) {
        t->set_class_var(is_exception, dmlog::get_logger("main"));
        t->start();
    }
    a.join();
    b.join();
    EXPECT_TRUE(is_exception.load());
    const std::string log = log_text();
    EXPECT_NE(log.find("std::runtime_error: first"), std::string::npos);
    EXPECT_NE(log.find("std::logic_error: second"), std::string::npos);
}

TEST(MyThread, StartNeedsStateAndLoggerAndRunsOnce) {
    MyThread t([] {}, true);
    EXPECT_THROW(t.start(), std::logic_error);
    std::atomic<bool> flag{false};
    t.set_class_var(flag, dmlog::get_logger("main"));
    t.start();
    EXPECT_THROW(t.start(), std::logic_error);
    t.join();
    EXPECT_TRUE(t.finished());
}
