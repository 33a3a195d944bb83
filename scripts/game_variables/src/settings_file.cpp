#include "game_variables/settings_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/pyfmt.h"

namespace settings_file {

namespace {

template <class J>
void put_value(std::string& out, const J& v, int depth) {
    const std::string nl = "\r\n";
    auto indent = [&](int d) { out.append(static_cast<size_t>(d) * 2, ' '); };
    switch (v.type()) {
        case nlohmann::json::value_t::null: out += "null"; break;
        case nlohmann::json::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; break;
        case nlohmann::json::value_t::number_integer: out += std::to_string(v.template get<std::int64_t>()); break;
        case nlohmann::json::value_t::number_unsigned: out += std::to_string(v.template get<std::uint64_t>()); break;
        case nlohmann::json::value_t::number_float: {
            double d = v.template get<double>();
            if (std::isnan(d)) out += "NaN";
            else if (std::isinf(d)) out += d < 0 ? "-Infinity" : "Infinity";
            else out += pyfmt::py_float(d);
            break;
        }
        case nlohmann::json::value_t::string: pyfmt::append_json_ascii_string(out, v.template get_ref<const std::string&>()); break;
        case nlohmann::json::value_t::array: {
            if (v.empty()) { out += "[]"; break; }
            out += "[" + nl;
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += "," + nl;
                first = false;
                indent(depth + 1);
                put_value(out, e, depth + 1);
            }
            out += nl;
            indent(depth);
            out += "]";
            break;
        }
        case nlohmann::json::value_t::object: {
            if (v.empty()) { out += "{}"; break; }
            std::vector<std::pair<const std::string*, const J*>> members;
            for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(&it.key(), &it.value());
            std::sort(members.begin(), members.end(),
                      [](const auto& a, const auto& b) { return *a.first < *b.first; });
            out += "{" + nl;
            bool first = true;
            for (const auto& m : members) {
                if (!first) out += "," + nl;
                first = false;
                indent(depth + 1);
                pyfmt::append_json_ascii_string(out, *m.first);
                out += ": ";
                put_value(out, *m.second, depth + 1);
            }
            out += nl;
            indent(depth);
            out += "}";
            break;
        }
        default: out += "null"; break;
    }
}

std::atomic<unsigned> g_tmp_counter{0};

// Temporary files of a save are "." + name + ".tmp-" + pid + "-" + count.
std::string tmp_prefix(const std::filesystem::path& path) { return "." + path.filename().string() + ".tmp-"; }

// The pid of a temporary file's name, or -1 when the name is not of our pattern.
long tmp_owner(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) return -1;
    for (size_t i = 0; i < rest.size(); ++i)
        if (i != dash && (rest[i] < '0' || rest[i] > '9')) return -1;
    if (dash > 9) return -1;
    return std::stol(rest.substr(0, dash));
}

bool process_alive(long pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string dump(const nlohmann::ordered_json& value) {
    std::string out;
    put_value(out, value, 0);
    return out;
}

std::string dump(const nlohmann::json& value) {
    std::string out;
    put_value(out, value, 0);
    return out;
}

std::filesystem::path link_target(const std::filesystem::path& path) {
    // As the system follows links: at most 40 in a row, a relative one
    // against the folder that holds it.
    constexpr int kMaxLinks = 40;
    std::filesystem::path at = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (hops == kMaxLinks)
            throw std::runtime_error("cannot write '" + path.string() + "': " + std::strerror(ELOOP) +
                                     " (a loop of symbolic links)");
        std::error_code ec;
        const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
        if (ec)
            throw std::runtime_error("cannot write '" + path.string() + "': the symbolic link '" + at.string() +
                                     "' cannot be read: " + ec.message());
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
}

void write_atomic(const std::filesystem::path& path, const std::string& bytes, std::optional<mode_t> mode_if_new) {
    const std::filesystem::path target = link_target(path);
    const std::string cannot = "cannot write '" + path.string() +
                               (target == path ? "': " : "' (a link to '" + target.string() + "'): ");
    std::filesystem::path dir = target.parent_path();
    std::string tmp_name = tmp_prefix(target) + std::to_string(::getpid()) + "-" + std::to_string(++g_tmp_counter);
    std::filesystem::path tmp = dir.empty() ? std::filesystem::path(tmp_name) : dir / tmp_name;
    // The new file keeps the mode of the one it replaces (a private 0600 file
    // stays private), or takes the one it is given; else 0644 less the umask.
    // Made 0600 at first, so it is never readable by more than it will be.
    struct stat st {};
    std::optional<mode_t> mode = mode_if_new;
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0644);
    if (fd < 0)
        throw std::runtime_error(cannot + std::strerror(errno));
    int err = 0;
    if (mode && ::fchmod(fd, *mode & 07777) != 0) err = errno;
    size_t done = 0;
    while (!err && done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(w);
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        throw std::runtime_error(cannot + std::strerror(err));
    }
}

std::vector<std::string> remove_stale_temporaries(const std::filesystem::path& path) {
    std::vector<std::string> removed;
    std::filesystem::path target;
    try {
        target = link_target(path);
    } catch (const std::runtime_error&) {
        return removed;  // no save can have left anything
    }
    const std::string prefix = tmp_prefix(target);
    const std::filesystem::path dir = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const long pid = tmp_owner(name, prefix);
        if (pid < 0 || pid == ::getpid() || process_alive(pid)) continue;
        std::error_code rec;
        if (!it->is_regular_file(rec) || rec) continue;
        if (std::filesystem::remove(it->path(), rec)) removed.push_back(name);
    }
    return removed;
}

}  // namespace settings_file
