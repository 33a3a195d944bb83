#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <stdexcept>

#include "common/logging.h"
#include "shell/worker_threads.h"
#include "test_support.h"

namespace {

class WorkerThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string conf = dir_.file("log.conf");
        shell_test::write_file(conf,
                               "[loggers]\nkeys=root\n\n[handlers]\nkeys=fileHandler\n\n[formatters]\nkeys=simple\n\n"
                               "[logger_root]\nlevel=INFO\nhandlers=fileHandler\n\n"
                               "[handler_fileHandler]\nclass=FileHandler\nlevel=INFO\nformatter=simple\n"
                               "args=('unused.log', 'a')\n\n"
                               "[formatter_simple]\nformat=%(levelname)s %(name)s %(message)s\n");
        dmlog::configure_from_file(conf, dir_.file("test.log"));
    }
    void TearDown() override { dmlog::shutdown(); }
    std::string log_text() {
        dmlog::shutdown();
        return shell_test::read_file(dir_.file("test.log"));
    }
    shell_test::TempDir dir_;
};

std::vector<std::string> names_of(const shell::StartedWorkers& w) {
    std::vector<std::string> out;
    for (const auto& t : w.threads) out.push_back(t->name());
    return out;
}

}  // namespace

TEST_F(WorkerThreadsTest, StartsTheBodiesInTheFixedOrderAndReportsTheMissingOnes) {
    std::mutex mu;
    std::multiset<std::string> ran;
    auto body = [&](const std::string& name) {
        return [&mu, &ran, name] {
            std::lock_guard<std::mutex> lk(mu);
            ran.insert(name);
        };
    };
    shell::BotController ctrl;
    // Listed out of order, one body empty, one absent, one unknown name.
    ctrl.thread_targets = {{"dm_debug_thread", body("dm_debug_thread")},
                           {"cpu_detect", body("cpu_detect")},
                           {"run_model", body("run_model")},
                           {"helper", body("helper")},
                           {"light_func_thread", {}}};
    std::atomic<bool> is_exception{false};
    shell::StartedWorkers w = shell::start_worker_threads(ctrl, is_exception, dmlog::get_logger("main"));

    EXPECT_EQ(names_of(w), (std::vector<std::string>{"run_model", "cpu_detect", "dm_debug_thread"}));
    EXPECT_EQ(w.missing, (std::vector<std::string>{"light_func_thread", "dm_thread"}));
    for (auto& t : w.threads) {
        EXPECT_TRUE(t->daemon());
        t->join();
    }
    EXPECT_EQ(ran, (std::multiset<std::string>{"run_model", "cpu_detect", "dm_debug_thread"}));
    EXPECT_FALSE(is_exception.load());

    const std::string log = log_text();
    const auto started_run_model = log.find("worker thread run_model started");
    const auto started_cpu = log.find("worker thread cpu_detect started");
    ASSERT_NE(started_run_model, std::string::npos) << log;
    EXPECT_LT(started_run_model, started_cpu) << log;
    EXPECT_NE(log.find("worker thread light_func_thread: not built yet"), std::string::npos) << log;
    EXPECT_NE(log.find("worker thread dm_thread: not built yet"), std::string::npos) << log;
    EXPECT_NE(log.find("'helper' is not one of the controller's threads"), std::string::npos) << log;
}

TEST_F(WorkerThreadsTest, AFailingBodyRaisesTheSharedFlagOthersKeepRunning) {
    std::atomic<bool> release{false};
    std::atomic<bool> cpu_saw_flag{false};
    std::atomic<bool> is_exception{false};
    shell::BotController ctrl;
    ctrl.thread_targets = {{"run_model", [] { throw std::runtime_error("model file broken"); }},
                           {"cpu_detect", [&] {
                                while (!release.load()) std::this_thread::yield();
                                cpu_saw_flag = is_exception.load();
                            }}};
    // The reason is kept before the flag rises: whoever sees the flag can say why.
    std::string reason;
    bool flag_at_reason = true;
    shell::StartedWorkers w =
        shell::start_worker_threads(ctrl, is_exception, dmlog::get_logger("main"), [&](const std::string& why) {
            reason = why;
            flag_at_reason = is_exception.load();
        });
    ASSERT_EQ(w.threads.size(), 2u);
    ASSERT_TRUE(w.threads[0]->wait_finished(std::chrono::seconds(60)));
    EXPECT_TRUE(is_exception.load());
    EXPECT_EQ(reason, "run_model: model file broken");
    EXPECT_FALSE(flag_at_reason);
    EXPECT_FALSE(w.threads[1]->finished());  // nothing stops the others
    release = true;
    for (auto& t : w.threads) t->join();
    EXPECT_TRUE(cpu_saw_flag.load());
    EXPECT_NE(log_text().find("ERROR main thread run_model exception: std::runtime_error: model file broken"),
              std::string::npos);
}
