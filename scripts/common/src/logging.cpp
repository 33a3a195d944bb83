// Named loggers with handlers, levels and formats read from an INI file in
// the layout of Python's logging.config.fileConfig.
#include "common/logging.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "common/regular_file.h"
#include "template_class/loop_exceptions.h"

namespace dmlog {

namespace {

// ---------------------------------------------------------------- threads

const std::thread::id g_main_thread = std::this_thread::get_id();
std::atomic<int> g_thread_counter{0};

std::string& thread_name_slot() {
    thread_local std::string name;
    return name;
}

std::string current_thread_name() {
    std::string& n = thread_name_slot();
    if (n.empty()) {
        if (std::this_thread::get_id() == g_main_thread) n = "MainThread";
        else n = "Thread-" + std::to_string(++g_thread_counter);
    }
    return n;
}

// ---------------------------------------------------------------- text helpers

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> split_keys(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, ',')) {
        std::string t = trim(cur);
        if (!t.empty()) out.push_back(t);
    }
    return out;
}

const char* level_name(Level l) {
    switch (l) {
        case Level::NOTSET: return "NOTSET";
        case Level::DEBUG: return "DEBUG";
        case Level::INFO: return "INFO";
        case Level::WARNING: return "WARNING";
        case Level::ERROR: return "ERROR";
        case Level::CRITICAL: return "CRITICAL";
    }
    return "NOTSET";
}

[[noreturn]] void bad_conf(const std::string& path, const std::string& msg) {
    throw std::runtime_error("logging configuration '" + path + "': " + msg);
}

int parse_level(const std::string& path, const std::string& where, const std::string& text) {
    std::string t = trim(text);
    std::string u;
    for (char c : t) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u == "NOTSET") return 0;
    if (u == "DEBUG") return 10;
    if (u == "INFO") return 20;
    if (u == "WARNING" || u == "WARN") return 30;
    if (u == "ERROR") return 40;
    if (u == "CRITICAL" || u == "FATAL") return 50;
    if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos && t.size() < 6) return std::stoi(t);
    bad_conf(path, "unknown level '" + t + "' in [" + where + "]");
}

// ---------------------------------------------------------------- formatting

struct Record {
    std::string name;
    int level;
    std::string message;
    std::chrono::system_clock::time_point created;
    std::string thread_name;
    std::string exc_text;
};

// Widths and precisions above this are refused when the configuration is
// read: a width of two billion would make every record allocate gigabytes.
constexpr int kMaxFieldWidth = 1000;

// Number of UTF-8 characters in `s` (continuation bytes are not counted).
size_t utf8_length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The first `chars` characters of `s`, never cutting one in half.
std::string utf8_prefix(const std::string& s, size_t chars) {
    size_t i = 0;
    for (size_t seen = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == chars) break;
            ++seen;
        }
    }
    return s.substr(0, i);
}

class Formatter {
public:
    Formatter() : Formatter("%(message)s", "") {}
    // Throws std::invalid_argument for a width or precision over kMaxFieldWidth.
    Formatter(std::string fmt, std::string datefmt) : datefmt_(std::move(datefmt)) {
        if (fmt.empty()) fmt = "%(message)s";
        parse(fmt);
    }

    std::string format(const Record& r) const {
        std::string out;
        for (const auto& seg : segments_) {
            if (seg.conv == 0) { out += seg.text; continue; }
            std::string field;
            if (field_value(r, seg, field)) out += field;
            else out += seg.text;
        }
        if (!r.exc_text.empty()) {
            out += '\n';
            out += r.exc_text;
        }
        return out;
    }

private:
    // A literal run (conv == 0) or a %(key)... field; `text` of a field is
    // its source, written as it stands when the key is unknown.
    struct Segment {
        std::string text;
        char conv = 0;
        std::string key, flags;
        int width = -1, prec = -1;
    };
    std::vector<Segment> segments_;
    std::string datefmt_;

    void literal(std::string_view t) {
        if (segments_.empty() || segments_.back().conv != 0) segments_.emplace_back();
        segments_.back().text += t;
    }

    static int read_number(const std::string& f, size_t& j) {
        size_t start = j;
        while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j;
        if (j == start) return -1;
        if (j - start > 4 || std::stoi(f.substr(start, j - start)) > kMaxFieldWidth)
            throw std::invalid_argument("format field '" + f.substr(start, j - start) +
                                        "' is wider than " + std::to_string(kMaxFieldWidth));
        return std::stoi(f.substr(start, j - start));
    }

    void parse(const std::string& f) {
        size_t i = 0;
        while (i < f.size()) {
            char c = f[i];
            if (c != '%') { literal(std::string_view(&f[i], 1)); ++i; continue; }
            if (i + 1 < f.size() && f[i + 1] == '%') { literal("%"); i += 2; continue; }
            if (i + 1 < f.size() && f[i + 1] == '(') {
                size_t close = f.find(')', i + 2);
                if (close == std::string::npos) { literal(std::string_view(f).substr(i)); break; }
                Segment seg;
                seg.key = f.substr(i + 2, close - i - 2);
                size_t j = close + 1;
                while (j < f.size() && std::string("-+ #0").find(f[j]) != std::string::npos) seg.flags += f[j++];
                seg.width = read_number(f, j);
                if (j < f.size() && f[j] == '.') {
                    ++j;
                    seg.prec = read_number(f, j);
                    if (seg.prec < 0) seg.prec = 0;
                }
                if (j >= f.size() || std::string("sdrfi").find(f[j]) == std::string::npos) {
                    literal(std::string_view(f).substr(i, j - i));
                    i = j;
                    continue;
                }
                seg.conv = f[j];
                seg.text = f.substr(i, j + 1 - i);
                segments_.push_back(std::move(seg));
                i = j + 1;
                continue;
            }
            literal(std::string_view(&f[i], 1));
            ++i;
        }
    }

    std::string asctime(const Record& r) const {
        auto t = std::chrono::system_clock::to_time_t(r.created);
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[256];
        if (!datefmt_.empty()) {
            size_t n = std::strftime(buf, sizeof buf, datefmt_.c_str(), &tm);
            return std::string(buf, n);
        }
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        char ms[8];
        std::snprintf(ms, sizeof ms, ",%03d", msecs(r));
        return std::string(buf) + ms;
    }

    static int msecs(const Record& r) {
        auto d = r.created.time_since_epoch();
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count() % 1000);
    }

    // Widths and precisions count characters, as the configuration's
    // original runtime does.
    static std::string apply_str(const std::string& v, const Segment& seg) {
        std::string s = seg.prec >= 0 ? utf8_prefix(v, static_cast<size_t>(seg.prec)) : v;
        size_t len = utf8_length(s);
        if (seg.width > 0 && len < static_cast<size_t>(seg.width)) {
            std::string pad(static_cast<size_t>(seg.width) - len, ' ');
            s = seg.flags.find('-') != std::string::npos ? s + pad : pad + s;
        }
        return s;
    }

    static std::string apply_num(long long v, const Segment& seg) {
        std::string spec = "%" + seg.flags + (seg.width >= 0 ? std::to_string(seg.width) : "") + "lld";
        std::string buf(static_cast<size_t>(kMaxFieldWidth) + 32, '\0');
        int n = std::snprintf(buf.data(), buf.size(), spec.c_str(), v);
        buf.resize(n > 0 ? std::min(static_cast<size_t>(n), buf.size() - 1) : 0);
        return buf;
    }

    bool field_value(const Record& r, const Segment& seg, std::string& out) const {
        const std::string& key = seg.key;
        auto str_field = [&](const std::string& v) { out = apply_str(v, seg); return true; };
        auto num_field = [&](long long v) {
            if (seg.conv == 's' || seg.conv == 'r') out = apply_str(std::to_string(v), seg);
            else out = apply_num(v, seg);
            return true;
        };
        if (key == "message") return str_field(r.message);
        if (key == "name") return str_field(r.name);
        if (key == "levelname") return str_field(level_name(static_cast<Level>(r.level)));
        if (key == "levelno") return num_field(r.level);
        if (key == "asctime") return str_field(asctime(r));
        if (key == "msecs") return num_field(msecs(r));
        if (key == "created") {
            double secs = std::chrono::duration<double>(r.created.time_since_epoch()).count();
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.6f", secs);
            return str_field(buf);
        }
        if (key == "threadName") return str_field(r.thread_name);
        if (key == "process") return num_field(static_cast<long long>(::getpid()));
        // The call site is not known to this logger: the same placeholders
        // as a record without caller information.
        if (key == "filename" || key == "module" || key == "pathname") return str_field("(unknown file)");
        if (key == "lineno") return num_field(0);
        if (key == "funcName") return str_field("(unknown function)");
        return false;
    }
};

// ---------------------------------------------------------------- handlers

class Handler {
public:
    virtual ~Handler() = default;
    int level = 0;
    std::shared_ptr<Formatter> formatter = std::make_shared<Formatter>();

    // Writes the record. Returns the reason when the handler has just been
    // dropped because its target failed (once; a dropped handler writes
    // nothing more), an empty text otherwise.
    std::string handle(const Record& r) {
        if (r.level < level) return {};
        std::string line = formatter->format(r);
        line += '\n';
        std::lock_guard<std::mutex> lk(mu_);
        if (dropped_) return {};
        std::string failure = write(line);
        if (!failure.empty()) dropped_ = true;
        return failure;
    }
    void close() {
        std::lock_guard<std::mutex> lk(mu_);
        do_close();
    }

protected:
    // Writes one line; returns why the target can take no more lines (the
    // handler is then dropped), or an empty text.
    virtual std::string write(const std::string& line) = 0;
    virtual void do_close() {}

private:
    std::mutex mu_;
    bool dropped_ = false;
};

// A console stream (stdout or stderr). One that fails (a pipe whose reader
// went away, a closed terminal) is dropped: the console is only a copy of
// the log, and the program goes on without it.
class StreamHandler : public Handler {
public:
    explicit StreamHandler(FILE* f) : f_(f) {}
protected:
    std::string write(const std::string& line) override {
        errno = 0;
        const std::size_t n = std::fwrite(line.data(), 1, line.size(), f_);
        const bool flushed = std::fflush(f_) == 0;
        if (n == line.size() && flushed && !std::ferror(f_)) return {};
        const int err = errno;
        std::clearerr(f_);
        const char* stream = f_ == stdout ? "stdout" : f_ == stderr ? "stderr" : "a stream";
        return std::string("the console log handler on ") + stream + " was dropped: writing failed (" +
               (err != 0 ? std::strerror(err) : "write error") + ")";
    }
private:
    FILE* f_;
};

// A log goes to a regular file, or nowhere through the null device. Anything
// else (a FIFO without a reader blocks the open, a device has its own
// effects) is refused when the configuration is read.
bool acceptable_log_target(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return true;
    struct stat null_dev {};
    return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null_dev) == 0 && S_ISCHR(null_dev.st_mode) &&
           st.st_rdev == null_dev.st_rdev;
}

std::runtime_error refused_log_target(const std::string& path, const struct stat& st) {
    return std::runtime_error("log file '" + path + "' is " + regular_file::non_regular_kind(st) +
                              ", not a regular file; name a file there");
}

class FileHandler : public Handler {
public:
    FileHandler(const std::string& path, const std::string& mode) : path_(path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !acceptable_log_target(st)) throw refused_log_target(path, st);
        // Non-blocking for the open only: what takes the place of the file
        // between the look above and the open never stalls the start-up.
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
        flags |= mode.find('w') != std::string::npos ? O_TRUNC : O_APPEND;
        fd_ = ::open(path.c_str(), flags, 0644);
        if (fd_ < 0) {
            const int err = errno;
            if (::stat(path.c_str(), &st) == 0 && !acceptable_log_target(st)) throw refused_log_target(path, st);
            throw std::runtime_error("cannot open log file '" + path + "': " + std::strerror(err));
        }
        if (::fstat(fd_, &st) != 0 || !acceptable_log_target(st)) {
            const struct stat seen = st;
            ::close(fd_);
            fd_ = -1;
            throw refused_log_target(path, seen);
        }
        const int fl = ::fcntl(fd_, F_GETFL);
        if (fl != -1) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
    }
    ~FileHandler() override { do_close(); }

protected:
    std::string write(const std::string& line) override {
        const char* p = line.data();
        std::size_t left = line.size();
        while (fd_ >= 0 && left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return {};  // a full disk loses the line, not the program
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return {};
    }
    void do_close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;
};

class NullHandler : public Handler {
protected:
    std::string write(const std::string&) override { return {}; }
};

// ---------------------------------------------------------------- configuration

struct LoggerConf {
    int level = 0;  // NOTSET: inherit
    bool propagate = true;
    std::vector<std::shared_ptr<Handler>> handlers;
};

struct Config {
    LoggerConf root;
    std::map<std::string, LoggerConf> loggers;  // by qualified name
    std::vector<std::shared_ptr<Handler>> all_handlers;
};

std::shared_ptr<Config> default_config() {
    auto c = std::make_shared<Config>();
    c->root.level = 20;
    auto h = std::make_shared<StreamHandler>(stderr);
    h->formatter = std::make_shared<Formatter>("%(asctime)s - %(name)s - %(levelname)s - %(message)s", "");
    c->root.handlers.push_back(h);
    c->all_handlers.push_back(h);
    return c;
}

std::mutex g_conf_mu;
std::shared_ptr<Config>& current_config() {
    static std::shared_ptr<Config> c = default_config();
    return c;
}

std::shared_ptr<Config> snapshot() {
    std::lock_guard<std::mutex> lk(g_conf_mu);
    return current_config();
}

void install(std::shared_ptr<Config> c) {
    std::shared_ptr<Config> old;
    {
        std::lock_guard<std::mutex> lk(g_conf_mu);
        old = current_config();
        current_config() = std::move(c);
    }
    if (old)
        for (auto& h : old->all_handlers) h->close();
}

// The configured ancestors of `name` from nearest to farthest ("a.b.c" ->
// "a.b", "a"), then the root.
std::vector<const LoggerConf*> chain_for(const Config& c, const std::string& name) {
    std::vector<const LoggerConf*> out;
    std::string n = name;
    while (true) {
        auto it = c.loggers.find(n);
        if (it != c.loggers.end()) out.push_back(&it->second);
        size_t dot = n.rfind('.');
        if (dot == std::string::npos) break;
        n.resize(dot);
    }
    out.push_back(&c.root);
    return out;
}

// The level of the nearest configured ancestor that sets one (0: all pass).
int effective_level(const std::vector<const LoggerConf*>& chain) {
    for (const LoggerConf* l : chain)
        if (l->level != 0) return l->level;
    return 0;
}

void emit(const std::string& name, int level, std::string_view msg, std::string exc_text) {
    std::shared_ptr<Config> c = snapshot();
    auto chain = chain_for(*c, name);
    if (level < effective_level(chain)) return;
    Record r{name, level, std::string(msg), std::chrono::system_clock::now(), current_thread_name(),
             std::move(exc_text)};
    std::vector<std::string> dropped;
    for (const LoggerConf* l : chain) {
        for (auto& h : l->handlers) {
            try {
                std::string failure = h->handle(r);
                if (!failure.empty()) dropped.push_back(std::move(failure));
            } catch (...) {
                // A failing handler never takes the caller down.
            }
        }
        if (!l->propagate) break;
    }
    // One line about each dropped handler, through the handlers left.
    for (const std::string& why : dropped) emit("logging", static_cast<int>(Level::WARNING), why, {});
}

// INI reader in configparser style: [section], key = value or key: value,
// comment lines starting with # or ;, indented continuation lines.
using Ini = std::map<std::string, std::map<std::string, std::string>>;

Ini read_ini(const std::string& path) {
    std::istringstream in;
    try {
        in.str(regular_file::read(path));
    } catch (const regular_file::Refused& e) {
        throw std::runtime_error("logging configuration '" + path + "' cannot be opened: " + e.what());
    }
    Ini ini;
    std::string line, section, last_key;
    int lineno = 0;
    bool first = true;
    while (std::getline(in, line)) {
        ++lineno;
        if (first) {
            first = false;
            if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        bool indented = std::isspace(static_cast<unsigned char>(line[0])) != 0;
        if (indented && !section.empty() && !last_key.empty()) {
            ini[section][last_key] += "\n" + t;
            continue;
        }
        if (t.front() == '[') {
            if (t.back() != ']') bad_conf(path, "line " + std::to_string(lineno) + ": unclosed section header");
            section = trim(t.substr(1, t.size() - 2));
            if (ini.count(section)) bad_conf(path, "line " + std::to_string(lineno) + ": duplicate section [" + section + "]");
            ini[section];
            last_key.clear();
            continue;
        }
        if (section.empty()) bad_conf(path, "line " + std::to_string(lineno) + ": text before the first section");
        size_t eq = t.find_first_of("=:");
        if (eq == std::string::npos) bad_conf(path, "line " + std::to_string(lineno) + ": expected key = value");
        std::string key = lower(trim(t.substr(0, eq)));
        if (key.empty()) bad_conf(path, "line " + std::to_string(lineno) + ": empty key");
        ini[section][key] = trim(t.substr(eq + 1));
        last_key = key;
    }
    return ini;
}

const std::map<std::string, std::string>& section_of(const Ini& ini, const std::string& path, const std::string& name) {
    auto it = ini.find(name);
    if (it == ini.end()) bad_conf(path, "missing section [" + name + "]");
    return it->second;
}

std::string value_of(const std::map<std::string, std::string>& sec, const std::string& key, const std::string& def,
                     bool required, const std::string& path, const std::string& where) {
    auto it = sec.find(key);
    if (it == sec.end()) {
        if (required) bad_conf(path, "missing '" + key + "' in [" + where + "]");
        return def;
    }
    return it->second;
}

// Elements of a Python tuple literal such as ('app.log', 'a', 'utf-8') or
// (sys.stdout,). Strings lose their quotes; other tokens stay as written.
struct ArgToken { std::string text; bool quoted; };

std::vector<ArgToken> parse_args(const std::string& path, const std::string& where, const std::string& s) {
    std::string t = trim(s);
    if (t.size() < 2 || t.front() != '(' || t.back() != ')')
        bad_conf(path, "args of [" + where + "] must be a tuple like ('file.log', 'a')");
    t = t.substr(1, t.size() - 2);
    std::vector<ArgToken> out;
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
        if (i >= t.size()) break;
        ArgToken tok{"", false};
        if (t[i] == '\'' || t[i] == '"') {
            char q = t[i++];
            while (i < t.size() && t[i] != q) {
                if (t[i] == '\\' && i + 1 < t.size()) {
                    char e = t[i + 1];
                    tok.text += (e == 'n') ? '\n' : (e == 't') ? '\t' : e;
                    i += 2;
                    continue;
                }
                tok.text += t[i++];
            }
            if (i >= t.size()) bad_conf(path, "unclosed string in args of [" + where + "]");
            ++i;
            tok.quoted = true;
        } else {
            while (i < t.size() && t[i] != ',') tok.text += t[i++];
            tok.text = trim(tok.text);
        }
        out.push_back(tok);
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
        if (i < t.size()) {
            if (t[i] != ',') bad_conf(path, "unexpected text in args of [" + where + "]");
            ++i;
        }
    }
    return out;
}

std::shared_ptr<Config> build_config(const std::string& path, const std::string& first_file_path) {
    Ini ini = read_ini(path);
    auto cfg = std::make_shared<Config>();

    // Formatters.
    std::map<std::string, std::shared_ptr<Formatter>> formatters;
    const auto& fsec = section_of(ini, path, "formatters");
    for (const auto& fname : split_keys(value_of(fsec, "keys", "", true, path, "formatters"))) {
        const auto& sec = section_of(ini, path, "formatter_" + fname);
        try {
            formatters[fname] = std::make_shared<Formatter>(value_of(sec, "format", "", false, path, ""),
                                                            value_of(sec, "datefmt", "", false, path, ""));
        } catch (const std::invalid_argument& e) {
            bad_conf(path, "[formatter_" + fname + "] " + e.what());
        }
    }

    auto is_file_class = [](const std::string& cls) { return cls == "FileHandler" || cls == "logging.FileHandler"; };

    // The handler that the caller's path re-points: the first file handler
    // among the root logger's handlers, in their listed order.
    std::string repoint;
    if (!first_file_path.empty()) {
        const auto& rsec = section_of(ini, path, "logger_root");
        for (const auto& hn : split_keys(value_of(rsec, "handlers", "", false, path, "logger_root"))) {
            auto it = ini.find("handler_" + hn);
            if (it == ini.end()) continue;  // reported below
            auto c = it->second.find("class");
            if (c != it->second.end() && is_file_class(c->second)) {
                repoint = hn;
                break;
            }
        }
    }

    std::map<std::string, std::shared_ptr<Handler>> handlers;
    const auto& hsec = section_of(ini, path, "handlers");
    for (const auto& hname : split_keys(value_of(hsec, "keys", "", true, path, "handlers"))) {
        std::string where = "handler_" + hname;
        const auto& sec = section_of(ini, path, where);
        std::string cls = value_of(sec, "class", "", true, path, where);
        std::string args_text = value_of(sec, "args", "()", false, path, where);
        auto args = parse_args(path, where, args_text);
        std::shared_ptr<Handler> h;
        if (is_file_class(cls)) {
            if (args.empty() || !args[0].quoted) bad_conf(path, "[" + where + "] FileHandler needs a file name in args");
            std::string file = args[0].text;
            std::string mode = args.size() > 1 && args[1].quoted ? args[1].text : "a";
            if (hname == repoint) {
                file = first_file_path;  // this instance's log, opened for appending
                mode = "a";
            }
            try {
                h = std::make_shared<FileHandler>(file, mode);
            } catch (const std::exception& e) {
                bad_conf(path, "[" + where + "] " + e.what());
            }
        } else if (cls == "StreamHandler" || cls == "logging.StreamHandler") {
            FILE* f = stderr;
            if (!args.empty()) {
                if (args[0].text == "sys.stdout" && !args[0].quoted) f = stdout;
                else if (args[0].text == "sys.stderr" && !args[0].quoted) f = stderr;
                else bad_conf(path, "[" + where + "] StreamHandler args must be (sys.stdout,) or (sys.stderr,)");
            }
            h = std::make_shared<StreamHandler>(f);
        } else if (cls == "NullHandler" || cls == "logging.NullHandler") {
            h = std::make_shared<NullHandler>();
        } else {
            bad_conf(path, "[" + where + "] unsupported handler class '" + cls + "'");
        }
        h->level = parse_level(path, where, value_of(sec, "level", "NOTSET", false, path, where));
        std::string fmt = value_of(sec, "formatter", "", false, path, where);
        if (!fmt.empty()) {
            auto it = formatters.find(fmt);
            if (it == formatters.end()) bad_conf(path, "[" + where + "] names unknown formatter '" + fmt + "'");
            h->formatter = it->second;
        }
        handlers[hname] = h;
        cfg->all_handlers.push_back(h);
    }

    // Loggers.
    const auto& lsec = section_of(ini, path, "loggers");
    auto lkeys = split_keys(value_of(lsec, "keys", "", true, path, "loggers"));
    bool has_root = false;
    for (const auto& k : lkeys) if (k == "root") has_root = true;
    if (!has_root) bad_conf(path, "[loggers] keys must include root");
    for (const auto& lname : lkeys) {
        std::string where = "logger_" + lname;
        const auto& sec = section_of(ini, path, where);
        LoggerConf lc;
        lc.level = parse_level(path, where, value_of(sec, "level", lname == "root" ? "WARNING" : "NOTSET", false, path, where));
        for (const auto& hn : split_keys(value_of(sec, "handlers", "", false, path, where))) {
            auto it = handlers.find(hn);
            if (it == handlers.end()) bad_conf(path, "[" + where + "] names unknown handler '" + hn + "'");
            lc.handlers.push_back(it->second);
        }
        if (lname == "root") {
            cfg->root = lc;
            continue;
        }
        std::string prop = trim(value_of(sec, "propagate", "1", false, path, where));
        if (prop == "0" || lower(prop) == "false") lc.propagate = false;
        else if (prop == "1" || lower(prop) == "true") lc.propagate = true;
        else bad_conf(path, "[" + where + "] propagate must be 0 or 1");
        std::string qual = trim(value_of(sec, "qualname", "", true, path, where));
        if (qual.empty()) bad_conf(path, "[" + where + "] empty qualname");
        cfg->loggers[qual] = lc;
    }
    return cfg;
}

std::string demangle(const char* mangled) {
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = (status == 0 && d) ? d : mangled;
    std::free(d);
    return out;
}

}  // namespace

void Logger::log(Level level, std::string_view msg) const {
    emit(name_, static_cast<int>(level), msg, {});
}

bool Logger::enabled_for(Level level) const {
    std::shared_ptr<Config> c = snapshot();
    return static_cast<int>(level) >= effective_level(chain_for(*c, name_));
}

void Logger::exception(std::string_view msg) const {
    emit(name_, static_cast<int>(Level::ERROR), msg, current_exception_text());
}

Logger& get_logger(const std::string& name) {
    static std::mutex mu;
    static std::unordered_map<std::string, std::unique_ptr<Logger>> loggers;
    std::lock_guard<std::mutex> lk(mu);
    auto& slot = loggers[name];
    if (!slot) slot = std::make_unique<Logger>(name);
    return *slot;
}

void configure_from_file(const std::string& conf_path, const std::string& first_file_handler_path) {
    install(build_config(conf_path, first_file_handler_path));
}

void shutdown() { install(default_config()); }

std::string current_exception_text() {
    std::exception_ptr p = std::current_exception();
    if (!p) return {};
    std::string type;
    if (std::type_info* ti = abi::__cxa_current_exception_type()) type = demangle(ti->name());
    else type = "unknown exception";
    std::string what;
    try {
        std::rethrow_exception(p);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (const BreakLoopException& e) {
        what = e.what();
    } catch (const ContinueLoopException& e) {
        what = e.what();
    } catch (const std::string& s) {
        what = s;
    } catch (const char* s) {
        what = s ? s : "";
    } catch (...) {
    }
    std::string out = "Traceback (most recent call last):\n" + type;
    if (!what.empty()) out += ": " + what;
    return out;
}

void set_thread_name(const std::string& name) { thread_name_slot() = name; }

}  // namespace dmlog
