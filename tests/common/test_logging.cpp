#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/logging.h"
#include "template_class/loop_exceptions.h"

namespace fs = std::filesystem;

namespace {

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dm_logging_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        dmlog::shutdown();
        fs::remove_all(dir_);
    }
    std::string write_conf(const std::string& text) {
        std::string p = (dir_ / "log.conf").string();
        std::ofstream(p) << text;
        return p;
    }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::vector<std::string> lines(const fs::path& p) {
        std::vector<std::string> out;
        std::istringstream in(slurp(p));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    fs::path dir_;
};

// Root writes to two files; "quiet" has its own file and does not propagate.
std::string two_file_conf(const fs::path& dir, const std::string& format) {
    return "[loggers]\nkeys=root,quiet\n\n"
           "[handlers]\nkeys=second,first,console\n\n"
           "[formatters]\nkeys=f\n\n"
           "[logger_root]\nlevel=INFO\nhandlers=first,second,console\n\n"
           "[logger_quiet]\nlevel=WARNING\nhandlers=second\nqualname=quiet.mod\npropagate=0\n\n"
           "[handler_first]\nclass=logging.FileHandler\nlevel=INFO\nformatter=f\nargs=('" +
           (dir / "configured.log").string() + "', 'a', 'utf-8')\n\n"
           "[handler_second]\nclass=FileHandler\nlevel=DEBUG\nformatter=f\nargs=('" +
           (dir / "second.log").string() + "', 'w')\n\n"
           "[handler_console]\nclass=StreamHandler\nlevel=CRITICAL\nformatter=f\nargs=(sys.stderr,)\n\n"
           "[formatter_f]\nformat=" + format + "\n";
}

}  // namespace

TEST_F(LoggingTest, RootsFirstFileHandlerIsRepointedAndLoggersPropagate) {
    fs::path instance_log = dir_ / "app_log_1.log";
    dmlog::configure_from_file(write_conf(two_file_conf(dir_, "%(name)s|%(levelname)s|%(message)s")),
                               instance_log.string());
    dmlog::get_logger("main").info("繁體 start");
    dmlog::get_logger("Game_Ctrl").debug("below root level");
    dmlog::get_logger("quiet.mod").info("below own level");
    dmlog::get_logger("quiet.mod.child").warning("child of quiet");
    dmlog::get_logger("quiet.mod").error("own handler only");
    // A caller may ask first, by the same levels.
    EXPECT_TRUE(dmlog::get_logger("main").enabled_for(dmlog::Level::INFO));
    EXPECT_FALSE(dmlog::get_logger("Game_Ctrl").enabled_for(dmlog::Level::DEBUG));
    EXPECT_FALSE(dmlog::get_logger("quiet.mod").enabled_for(dmlog::Level::INFO));
    EXPECT_TRUE(dmlog::get_logger("quiet.mod.child").enabled_for(dmlog::Level::WARNING));
    dmlog::shutdown();

    // "first" is the root's first file handler although "second" comes first in [handlers].
    EXPECT_FALSE(fs::exists(dir_ / "configured.log"));
    EXPECT_EQ(lines(instance_log), (std::vector<std::string>{"main|INFO|繁體 start"}));
    EXPECT_EQ(lines(dir_ / "second.log"),
              (std::vector<std::string>{"main|INFO|繁體 start", "quiet.mod.child|WARNING|child of quiet",
                                        "quiet.mod|ERROR|own handler only"}));
    EXPECT_EQ(&dmlog::get_logger("main"), &dmlog::get_logger("main"));
}

TEST_F(LoggingTest, FormatFields) {
    fs::path log = dir_ / "x.log";
    dmlog::configure_from_file(
        write_conf(two_file_conf(dir_, "%(asctime)s [%(levelname)-8s] %(threadName)s %(filename)s:%(lineno)d "
                                       "%(funcName)s %(module)s 100%% %(bogus)s %(message)s")),
        log.string());
    dmlog::get_logger("main").warning("hello");
    std::thread([] {
        dmlog::set_thread_name("run_model");
        dmlog::get_logger("main").info("from worker");
    }).join();
    dmlog::shutdown();
    auto l = lines(log);
    ASSERT_EQ(l.size(), 2u);
    std::regex first(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[WARNING \] MainThread \(unknown file\):0 )"
                     R"(\(unknown function\) \(unknown file\) 100% %\(bogus\)s hello)");
    EXPECT_TRUE(std::regex_match(l[0], first)) << l[0];
    EXPECT_NE(l[1].find("[INFO    ] run_model "), std::string::npos) << l[1];
}

// Widths and precisions count characters: a cut never splits a UTF-8 character.
TEST_F(LoggingTest, WidthsAndPrecisionsCountCharacters) {
    fs::path log = dir_ / "w.log";
    dmlog::configure_from_file(write_conf(two_file_conf(dir_, "[%(message).3s|%(message)6s|%(message)-6s|%(levelno)5d]")),
                               log.string());
    dmlog::get_logger("main").info("繁體中文");
    dmlog::shutdown();
    EXPECT_EQ(lines(log), (std::vector<std::string>{"[繁體中|  繁體中文|繁體中文  |   20]"}));
}

TEST_F(LoggingTest, DateFormatAndExceptionText) {
    std::string conf = two_file_conf(dir_, "%(asctime)s %(message)s") + "datefmt=%Y\n";
    fs::path log = dir_ / "x.log";
    dmlog::configure_from_file(write_conf(conf), log.string());
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        dmlog::get_logger("main").exception("caught");
    }
    try {
        throw BreakLoopException("stop pressed");
    } catch (...) {
        EXPECT_EQ(dmlog::current_exception_text(),
                  "Traceback (most recent call last):\nBreakLoopException: stop pressed");
    }
    EXPECT_EQ(dmlog::current_exception_text(), "");
    dmlog::shutdown();
    auto l = lines(log);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(\d{4} caught)"))) << l[0];
    EXPECT_EQ(l[1], "Traceback (most recent call last):");
    EXPECT_EQ(l[2], "std::runtime_error: boom");
}

TEST_F(LoggingTest, ManyThreadsWriteWholeLines) {
    fs::path log = dir_ / "x.log";
    dmlog::configure_from_file(write_conf(two_file_conf(dir_, "%(name)s %(message)s")), log.string());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) dmlog::get_logger("T" + std::to_string(t)).info(std::string(50, 'a' + t));
        });
    for (auto& th : threads) th.join();
    dmlog::shutdown();
    auto l = lines(log);
    ASSERT_EQ(l.size(), 1600u);
    std::regex whole(R"(T(\d) ([a-h]){50})");
    for (const auto& line : l) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        EXPECT_EQ(line.back(), 'a' + (line[1] - '0'));
    }
}

TEST_F(LoggingTest, MalformedFilesAreRefusedWithAReason) {
    std::string good = two_file_conf(dir_, "%(message)s");
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const std::pair<std::string, std::string> cases[] = {
        {replace("[loggers]\nkeys=root,quiet", "[loggerz]\nkeys=root,quiet"), "missing section [loggers]"},
        {replace("handlers=first,second,console", "handlers=first,nope"), "unknown handler 'nope'"},
        {replace("level=WARNING", "level=LOUD"), "unknown level 'LOUD'"},
        {replace("class=StreamHandler", "class=SocketHandler"), "unsupported handler class"},
        {replace("qualname=quiet.mod\n", ""), "missing 'qualname'"},
        {replace("formatter=f\nargs=('", "formatter=g\nargs=('"), "unknown formatter 'g'"},
        {replace("args=(sys.stderr,)", "args=sys.stderr"), "must be a tuple"},
        {"keys=root\n", "text before the first section"},
        // Widths that would make every record huge, or overflow an int.
        {replace("format=%(message)s", "format=%(message)2000000000s"), "[formatter_f] format field '2000000000'"},
        {replace("format=%(message)s", "format=%(message)99999999999s"), "wider than 1000"},
        {replace("format=%(message)s", "format=%(message).1001s"), "wider than 1000"},
    };
    for (const auto& [text, reason] : cases) {
        try {
            dmlog::configure_from_file(write_conf(text));
            ADD_FAILURE() << "accepted: " << reason;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(dmlog::configure_from_file((dir_ / "absent.conf").string()), std::runtime_error);
}

// A log target that is not a regular file is refused when the configuration
// is read; a FIFO without a reader once blocked the start-up in its open.
TEST_F(LoggingTest, LogTargetsThatAreNotRegularFilesAreRefused) {
    const fs::path fifo = dir_ / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = two_file_conf(dir_, "%(message)s");
    const std::string second = (dir_ / "second.log").string();
    auto conf_with = [&](const std::string& target) {
        std::string s = good;
        s.replace(s.find(second), second.size(), target);
        return write_conf(s);
    };
    const std::pair<std::string, std::string> refused[] = {
        {fifo.string(), "is a FIFO"},
        {dir_.string(), "is a folder"},
        {"/dev/zero", "is a device"},
    };
    for (const auto& [target, reason] : refused) {
        const std::string conf = conf_with(target);
        auto read = std::async(std::launch::async, [conf] {
            try {
                dmlog::configure_from_file(conf);
                return std::string("accepted");
            } catch (const std::runtime_error& e) {
                return std::string(e.what());
            }
        });
        if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Let the blocked open through, so the test ends and says so.
            const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ADD_FAILURE() << "reading the configuration hangs on " << target;
            read.wait();
            if (fd >= 0) ::close(fd);
            continue;
        }
        const std::string what = read.get();
        EXPECT_NE(what.find("[handler_second] log file '" + target + "' " + reason), std::string::npos) << what;
    }
    // The null device stays a way to drop a handler's output.
    EXPECT_NO_THROW(dmlog::configure_from_file(conf_with("/dev/null")));
}

TEST_F(LoggingTest, ShippedConfigurationNamesEveryLogger) {
    fs::path log = dir_ / "app_log_1.log";
    dmlog::configure_from_file(std::string(DM_SOURCE_DIR) + "/data/my_logger.conf", log.string());
    testing::internal::CaptureStdout();
    dmlog::get_logger("Variables").info("x");
    dmlog::get_logger("AI_MODEL_SPEED_TEST").info("y");
    // The settings load's long lists: in the file, not on the console.
    dmlog::get_logger("Variables").debug("add cfg : ['a', 'b']");
    dmlog::shutdown();
    const std::string console = testing::internal::GetCapturedStdout();
    auto l = lines(log);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(\S+ \S+ - Variables - INFO - x)"))) << l[0];
    EXPECT_TRUE(std::regex_match(l[2], std::regex(R"(\S+ \S+ - Variables - DEBUG - add cfg : .*)"))) << l[2];
    EXPECT_NE(console.find("Variables - INFO - x"), std::string::npos) << console;
    EXPECT_EQ(console.find("add cfg"), std::string::npos) << console;
    EXPECT_FALSE(fs::exists("app_log.log"));
}

// The console copy of the log on a pipe whose reader went away (`duskmere |
// head`): with SIGPIPE ignored, as the program has it, the write fails; the
// console handler is dropped with one line in the file log, and the file log
// goes on with every record.
TEST_F(LoggingTest, ConsoleHandlerWhoseStreamFailsIsDroppedWithOneLine) {
    const fs::path log = dir_ / "app_log_1.log";
    dmlog::configure_from_file(std::string(DM_SOURCE_DIR) + "/data/my_logger.conf", log.string());
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[0]);  // the reader is gone
    std::fflush(stdout);
    const int saved_stdout = ::dup(1);
    ASSERT_GE(saved_stdout, 0);
    ::dup2(p[1], 1);
    ::close(p[1]);
    const auto old_pipe_action = ::signal(SIGPIPE, SIG_IGN);
    for (int i = 0; i < 3; ++i) dmlog::get_logger("main").info("record " + std::to_string(i));
    ::signal(SIGPIPE, old_pipe_action);
    ::dup2(saved_stdout, 1);
    ::close(saved_stdout);
    std::clearerr(stdout);
    dmlog::shutdown();

    const std::vector<std::string> l = lines(log);
    ASSERT_EQ(l.size(), 4u) << slurp(log);
    EXPECT_NE(l[0].find("main - INFO - record 0"), std::string::npos) << l[0];
    EXPECT_NE(l[1].find("logging - WARNING - the console log handler on stdout was dropped: writing failed (Broken "
                        "pipe)"),
              std::string::npos)
        << l[1];
    EXPECT_NE(l[2].find("main - INFO - record 1"), std::string::npos) << l[2];
    EXPECT_NE(l[3].find("main - INFO - record 2"), std::string::npos) << l[3];
}
