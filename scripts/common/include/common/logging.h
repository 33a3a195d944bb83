#pragma once
// Process-wide logging, configured from a file in the format of Python's
// logging.config.fileConfig ([loggers] / [handlers] / [formatters]).
// Loggers are named ("main", "Game_Ctrl", "DM_Client", ...); every logger is
// safe to use from any thread. Before configuration, records go to stderr.
#include <string>
#include <string_view>

namespace dmlog {

enum class Level { NOTSET = 0, DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40, CRITICAL = 50 };

class Logger {
public:
    explicit Logger(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    void debug(std::string_view msg) const { log(Level::DEBUG, msg); }
    void info(std::string_view msg) const { log(Level::INFO, msg); }
    void warning(std::string_view msg) const { log(Level::WARNING, msg); }
    void error(std::string_view msg) const { log(Level::ERROR, msg); }
    void critical(std::string_view msg) const { log(Level::CRITICAL, msg); }
    // ERROR-level record followed by the description of the exception being
    // handled (call it inside a catch block), like Python's logger.exception.
    void exception(std::string_view msg) const;
    void log(Level level, std::string_view msg) const;
    // Whether a record of `level` would be handled now, like Python's
    // isEnabledFor: lets a caller skip building a costly message.
    bool enabled_for(Level level) const;

private:
    std::string name_;
};

// The logger of that name; the same object for the life of the process.
Logger& get_logger(const std::string& name);

// Configures the handlers from `conf_path`. When `first_file_handler_path` is
// not empty, the first file handler among the root logger's handlers writes
// there (appending) instead of the file its configuration names. Throws
// std::runtime_error with a readable message when the file is missing or
// malformed.
void configure_from_file(const std::string& conf_path,
                         const std::string& first_file_handler_path = {});

// Flushes and closes every handler (used at exit and by tests).
void shutdown();

// Text describing the exception currently being handled ("" outside a catch).
std::string current_exception_text();

// Name shown by %(threadName)s for the calling thread ("MainThread" for the
// thread that started the process, "Thread-N" for others until named).
void set_thread_name(const std::string& name);

}  // namespace dmlog
