#include "game_variables/settings_file.h"

#include <fcntl.h>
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

void put_u(std::string& out, unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", v);
    out += buf;
}

// Quoted ASCII form of a UTF-8 string. Invalid bytes become U+FFFD.
void put_string(std::string& out, const std::string& s) {
    out += '"';
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20 || c == 0x7f) put_u(out, c);
                    else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        int n = 0;
        unsigned cp = 0;
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        bool ok = n > 0 && i + static_cast<size_t>(n) < s.size();
        if (ok) {
            for (int k = 1; k <= n; ++k) {
                unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
                if ((d & 0xC0) != 0x80) { ok = false; break; }
                cp = (cp << 6) | (d & 0x3F);
            }
        }
        if (!ok) {
            put_u(out, 0xFFFD);
            ++i;
            continue;
        }
        i += static_cast<size_t>(n) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put_u(out, 0xD800 + (cp >> 10));
            put_u(out, 0xDC00 + (cp & 0x3FF));
        } else {
            put_u(out, cp);
        }
    }
    out += '"';
}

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
        case nlohmann::json::value_t::string: put_string(out, v.template get_ref<const std::string&>()); break;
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
                put_string(out, *m.first);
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

void write_atomic(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::path dir = path.parent_path();
    std::string tmp_name = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(++g_tmp_counter);
    std::filesystem::path tmp = dir.empty() ? std::filesystem::path(tmp_name) : dir / tmp_name;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write '" + path.string() + "': " + std::strerror(errno));
    size_t done = 0;
    int err = 0;
    while (done < bytes.size()) {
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
    if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot write '" + path.string() + "': " + std::strerror(err));
    }
}

}  // namespace settings_file
