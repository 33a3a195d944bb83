#include "common/pyfmt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>

namespace pyfmt {

std::string py_bool(bool b) { return b ? "True" : "False"; }

std::string py_int(std::int64_t i) { return std::to_string(i); }

std::string py_float(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
    // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]XX
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    bool neg = false;
    if (sci[0] == '-') { neg = true; sci.erase(0, 1); }
    size_t e = sci.find('e');
    std::string mant = sci.substr(0, e);
    int exp10 = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (char c : mant) if (c != '.') digits += c;
    int decpt = exp10 + 1;  // value = 0.digits * 10^decpt
    std::string out = neg ? "-" : "";
    if (decpt > 16 || decpt < -3) {
        out += digits[0];
        if (digits.size() > 1) { out += '.'; out += digits.substr(1); }
        int ex = decpt - 1;
        out += 'e';
        out += ex < 0 ? '-' : '+';
        int a = ex < 0 ? -ex : ex;
        if (a < 10) out += '0';
        out += std::to_string(a);
        return out;
    }
    if (decpt <= 0) {
        out += "0.";
        out += std::string(static_cast<size_t>(-decpt), '0');
        out += digits;
    } else if (static_cast<size_t>(decpt) >= digits.size()) {
        out += digits;
        out += std::string(static_cast<size_t>(decpt) - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, static_cast<size_t>(decpt));
        out += '.';
        out += digits.substr(static_cast<size_t>(decpt));
    }
    return out;
}

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i,
// or returns -1 for an invalid byte (i advances by one).
long decode_utf8(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = 0;
    long cp = 0;
    if (c < 0x80) { ++i; return c; }
    if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
    else { ++i; return -1; }
    if (i + static_cast<size_t>(n) >= s.size()) { ++i; return -1; }
    for (int k = 1; k <= n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((d & 0xC0) != 0x80) { ++i; return -1; }
        cp = (cp << 6) | (d & 0x3F);
    }
    i += static_cast<size_t>(n) + 1;
    return cp;
}

// Python's str.isprintable(): control, format, surrogate, private-use,
// unassigned and separator characters (except the space) are escaped by
// repr. Among them the bidi controls, which could reorder a logged line.
struct CodeRange { std::uint32_t first, last; };
constexpr CodeRange kNonPrintable[] = {
#include "unicode_nonprintable.inc"
};

bool printable(long cp) {
    if (cp >= 0x20 && cp < 0x7F) return true;
    const auto* end = std::end(kNonPrintable);
    const auto* it = std::upper_bound(std::begin(kNonPrintable), end, static_cast<std::uint32_t>(cp),
                                      [](std::uint32_t v, const CodeRange& r) { return v < r.first; });
    if (it == std::begin(kNonPrintable)) return true;
    --it;
    return static_cast<std::uint32_t>(cp) > it->last;
}

void hex_escape(std::string& out, long cp) {
    char buf[16];
    if (cp <= 0xFF) std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
    else if (cp <= 0xFFFF) std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    else std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
    out += buf;
}

template <class J>
std::string repr_json(const J& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null: return "None";
        case nlohmann::json::value_t::boolean: return py_bool(j.template get<bool>());
        case nlohmann::json::value_t::number_integer: return std::to_string(j.template get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: return std::to_string(j.template get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: return py_float(j.template get<double>());
        case nlohmann::json::value_t::string: return py_repr(j.template get_ref<const std::string&>());
        case nlohmann::json::value_t::array: {
            std::string out = "[";
            bool first = true;
            for (const auto& e : j) {
                if (!first) out += ", ";
                first = false;
                out += repr_json(e);
            }
            return out + "]";
        }
        case nlohmann::json::value_t::object: {
            std::string out = "{";
            bool first = true;
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (!first) out += ", ";
                first = false;
                out += py_repr(it.key());
                out += ": ";
                out += repr_json(it.value());
            }
            return out + "}";
        }
        default: return "None";
    }
}

}  // namespace

std::string py_repr(std::string_view s) {
    bool has_single = s.find('\'') != std::string_view::npos;
    bool has_double = s.find('"') != std::string_view::npos;
    char q = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, q);
    size_t i = 0;
    while (i < s.size()) {
        size_t start = i;
        long cp = decode_utf8(s, i);
        if (cp < 0) { hex_escape(out, static_cast<unsigned char>(s[start])); continue; }
        if (cp == '\\') out += "\\\\";
        else if (cp == q) { out += '\\'; out += q; }
        else if (cp == '\n') out += "\\n";
        else if (cp == '\r') out += "\\r";
        else if (cp == '\t') out += "\\t";
        else if (!printable(cp)) hex_escape(out, cp);
        else out.append(s.data() + start, i - start);
    }
    out += q;
    return out;
}

std::string py_str_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += py_repr(items[i]);
    }
    return out + "]";
}

std::string py_int_list(const std::vector<std::int64_t>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(items[i]);
    }
    return out + "]";
}

std::string py_int_list(const std::vector<int>& items) {
    return py_int_list(std::vector<std::int64_t>(items.begin(), items.end()));
}

std::string py_float_list(const std::vector<double>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += py_float(items[i]);
    }
    return out + "]";
}

std::string py_repr_json(const nlohmann::ordered_json& j) { return repr_json(j); }
std::string py_repr_json(const nlohmann::json& j) { return repr_json(j); }

double py_round(double x, int ndigits) {
    if (!std::isfinite(x)) return x;
    if (ndigits > 300) return x;
    if (ndigits < -300) return std::copysign(0.0, x);
    if (ndigits < 0) {
        double p = std::pow(10.0, -ndigits);
        double y = std::nearbyint(x / p) * p;
        return y;
    }
    // glibc prints the exact binary value rounded half-to-even.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", ndigits, x);
    return std::strtod(buf, nullptr);
}

std::int64_t py_round_int(double x) {
    return static_cast<std::int64_t>(std::nearbyint(x));
}

std::string time_stamp_utc8(std::chrono::system_clock::time_point t) {
    std::time_t secs = std::chrono::system_clock::to_time_t(t) + 8 * 3600;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H_%M_%S", &tm);
    return buf;
}

std::string time_stamp_utc8() { return time_stamp_utc8(std::chrono::system_clock::now()); }

namespace {

void put_u(std::string& out, unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u%04x", v);
    out += buf;
}

}  // namespace

void append_json_ascii_string(std::string& out, std::string_view s) {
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


}  // namespace pyfmt
