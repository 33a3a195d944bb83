// The automation-plugin client: pipe link and framing, set-up commands,
// capture and input commands, and the helpers that start the server.
#include "game_ctrl/dm_client.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "platform/pipe_endpoint.h"
#include "platform/pipe_error.h"
#include "template_class/loop_exceptions.h"

namespace dm_plugin {

const std::string DM_Client::MAGIC = "DMIP";

namespace {

constexpr std::size_t kHeaderSize = 9;

void write_json_value(std::string& out, const Json& v) {
    if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& item : v.items()) {
            if (!first) out += ", ";
            first = false;
            out += Json(item.key()).dump(-1, ' ', false, Json::error_handler_t::strict);
            out += ": ";
            write_json_value(out, item.value());
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ", ";
            first = false;
            write_json_value(out, e);
        }
        out += ']';
    } else {
        out += v.dump(-1, ' ', false, Json::error_handler_t::strict);
    }
}

// Position of the first byte that is not part of valid UTF-8, or npos.
std::size_t first_invalid_utf8(const std::string& s, const char** reason) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            *reason = "invalid start byte";
            return i;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= n) {
                *reason = "unexpected end of data";
                return i;
            }
            const unsigned cc = p[i + k];
            const unsigned l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
            if (cc < l || cc > h) {
                *reason = "invalid continuation byte";
                return i;
            }
        }
        i += len;
    }
    return std::string::npos;
}

Json cmd_only(const char* cmd) {
    Json o;
    o["cmd"] = cmd;
    return o;
}

Json grab_request(const char* cmd, const std::optional<std::int64_t>& x, const std::optional<std::int64_t>& y,
                  const std::optional<std::int64_t>& w, const std::optional<std::int64_t>& h) {
    Json o = cmd_only(cmd);
    if (x) o["x"] = *x;
    if (y) o["y"] = *y;
    if (w) o["w"] = *w;
    if (h) o["h"] = *h;
    return o;
}

}  // namespace

// ---------------------------------------------------------------- writers

std::string encode_request_line(const Json& obj) {
    std::string out;
    write_json_value(out, obj);
    out += '\n';
    return out;
}

std::string encode_reply_frame(std::uint8_t type, const std::string& payload) {
    std::string out = DM_Client::MAGIC;
    out += static_cast<char>(type);
    const auto len = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((len >> (8 * i)) & 0xFF);
    out += payload;
    return out;
}

bool is_valid_utf8(const std::string& s) {
    const char* reason = nullptr;
    return first_invalid_utf8(s, &reason) == std::string::npos;
}

namespace {

// Deepest nesting of arrays and objects in JSON text (strings skipped); stops
// counting once past `limit`.
int json_nesting_depth(const std::string& text, int limit) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

Json parse_json_payload(const std::string& payload) {
    const char* reason = nullptr;
    const std::size_t bad = first_invalid_utf8(payload, &reason);
    if (bad != std::string::npos) {
        char buf[160];
        std::snprintf(buf, sizeof(buf), "'utf-8' codec can't decode byte 0x%02x in position %zu: %s",
                      static_cast<unsigned>(static_cast<unsigned char>(payload[bad])), bad, reason);
        throw Utf8DecodeError(buf);
    }
    // Everything that reads or prints a reply walks it recursively.
    if (json_nesting_depth(payload, kMaxReplyDepth) > kMaxReplyDepth)
        throw ProtocolError("JSON reply nests deeper than " + std::to_string(kMaxReplyDepth) + " levels");
    try {
        return Json::parse(payload);
    } catch (const Json::exception& e) {
        throw ProtocolError(std::string("JSON reply does not parse: ") + e.what());
    }
}

// ---------------------------------------------------------------- frames

std::optional<cv::Mat> raw_frame_to_bgr(const std::string& payload, int w, int h) {
    if (w <= 0 || h <= 0) return std::nullopt;
    if (payload.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u) return std::nullopt;
    const cv::Mat bgra(h, w, CV_8UC4, const_cast<char*>(payload.data()));
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

namespace {

std::uint32_t le_u32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

std::uint16_t le_u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

}  // namespace

std::optional<cv::Mat> decode_bmp_frame(const std::string& payload, int max_w, int max_h) {
    constexpr std::size_t kFileHeader = 14;
    constexpr std::uint32_t kBiRgb = 0, kBiBitfields = 3;
    if (payload.size() < kFileHeader + 40 || payload[0] != 'B' || payload[1] != 'M') return std::nullopt;
    const std::uint32_t pixel_offset = le_u32(payload, 10);
    const std::uint32_t dib_size = le_u32(payload, 14);
    if (dib_size < 40 || dib_size > 124 || kFileHeader + dib_size > payload.size()) return std::nullopt;
    const auto width = static_cast<std::int32_t>(le_u32(payload, 18));
    const auto height_field = static_cast<std::int32_t>(le_u32(payload, 22));
    const std::uint16_t planes = le_u16(payload, 26);
    const std::uint16_t bpp = le_u16(payload, 28);
    const std::uint32_t compression = le_u32(payload, 30);
    if (planes != 1 || (bpp != 24 && bpp != 32)) return std::nullopt;
    if (height_field == INT32_MIN) return std::nullopt;
    const bool top_down = height_field < 0;
    const std::int64_t height = top_down ? -static_cast<std::int64_t>(height_field) : height_field;
    if (width <= 0 || height <= 0 || width > max_w || height > max_h) return std::nullopt;
    if (compression == kBiBitfields) {
        // Only the plain B, G, R byte order is taken; masks follow a 40-byte
        // header or sit inside the longer ones.
        if (bpp != 32 || kFileHeader + 40 + 12 > payload.size()) return std::nullopt;
        const std::size_t masks = kFileHeader + 40;
        if (le_u32(payload, masks) != 0x00FF0000u || le_u32(payload, masks + 4) != 0x0000FF00u ||
            le_u32(payload, masks + 8) != 0x000000FFu)
            return std::nullopt;
    } else if (compression != kBiRgb) {
        return std::nullopt;
    }
    const std::size_t bytes_pp = bpp / 8u;
    const std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31u) / 32u) * 4u;
    if (pixel_offset < kFileHeader + dib_size || pixel_offset > payload.size()) return std::nullopt;
    if (stride * static_cast<std::size_t>(height) > payload.size() - pixel_offset) return std::nullopt;

    cv::Mat out(static_cast<int>(height), width, CV_8UC3);
    for (int y = 0; y < out.rows; ++y) {
        const std::size_t src_row = top_down ? static_cast<std::size_t>(y) : static_cast<std::size_t>(out.rows - 1 - y);
        const auto* src = reinterpret_cast<const unsigned char*>(payload.data()) + pixel_offset + src_row * stride;
        auto* dst = out.ptr<unsigned char>(y);
        for (int x = 0; x < width; ++x, src += bytes_pp, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return out;
}

// ---------------------------------------------------------------- paths

std::string native_path_text(const std::string& path, PathStyle style) {
    const bool win = style == PathStyle::Windows;
    auto is_sep = [win](char c) { return c == '/' || (win && c == '\\'); };
    const char sep = win ? '\\' : '/';

    std::string prefix;  // drive or share, then root
    std::size_t i = 0;
    if (win) {
        if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1]) && (path.size() == 2 || !is_sep(path[2]))) {
            // \\server\share
            std::size_t j = 2;
            std::string server, share;
            while (j < path.size() && !is_sep(path[j])) server += path[j++];
            while (j < path.size() && is_sep(path[j])) ++j;
            while (j < path.size() && !is_sep(path[j])) share += path[j++];
            if (!server.empty() && !share.empty()) {
                prefix = "\\\\" + server + "\\" + share + "\\";
                i = j;
            }
        } else if (path.size() >= 2 && path[1] == ':' &&
                   ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
            prefix = path.substr(0, 2);
            i = 2;
            if (i < path.size() && is_sep(path[i])) prefix += '\\';
        } else if (!path.empty() && is_sep(path[0])) {
            prefix = "\\";
        }
    } else if (!path.empty() && path[0] == '/') {
        // Exactly two leading slashes are kept; one or three and more become one.
        prefix = (path.size() >= 2 && path[1] == '/' && (path.size() == 2 || path[2] != '/')) ? "//" : "/";
    }

    std::vector<std::string> parts;
    std::string cur;
    for (; i <= path.size(); ++i) {
        if (i == path.size() || is_sep(path[i])) {
            if (!cur.empty() && cur != ".") parts.push_back(cur);
            cur.clear();
        } else {
            cur += path[i];
        }
    }
    std::string out = prefix;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += sep;
        out += parts[k];
    }
    if (out.empty()) out = ".";
    return out;
}

std::string dm_server_file_name() { return "dm_server"; }

const std::vector<std::string>& dm_plugin_file_names() {
    static const std::vector<std::string> names = {"dm.dll", "RegDll.dll", "register_DM.bat", "unregister_DM.bat"};
    return names;
}

platform::LaunchSpec dm_server_launch_spec(const std::string& data_dir, const std::string& id, bool is_debug,
                                           const std::string& program) {
    namespace fs = std::filesystem;
    const fs::path data = fs::absolute(fs::path(data_dir)).lexically_normal();
    platform::LaunchSpec spec;
    spec.program = program.empty() ? (data / dm_server_file_name()).string() : program;
    spec.args = {id, is_debug ? "True" : "False"};
    spec.working_dir = data.string();
    // The server must listen in the endpoint folder this process uses.
    spec.env = platform::pipe_dir_environment();
    return spec;
}

// ---------------------------------------------------------------- client

DM_Client::DM_Client(const std::string& id) : DM_Client([&] {
      DmClientConfig c;
      c.id = id;
      return c;
  }()) {}

DM_Client::DM_Client(DmClientConfig config)
    : ID(config.id),
      PIPE_NAME("\\\\.\\pipe\\dm_helper_pipe_" + config.id),
      CV2_NAME("DM_Capture_" + config.id),
      config_(std::move(config)) {
    if (!config_.sleep) {
        config_.sleep = [](double s) {
            std::this_thread::sleep_for(std::chrono::duration<double>(s));
        };
    }
    if (!config_.start_flag) config_.start_flag = [] { return false; };
    if (!config_.dm_debug_start_flag) config_.dm_debug_start_flag = [] { return false; };
}

DM_Client::~DM_Client() {
    std::shared_ptr<platform::PipeTransport> h;
    {
        std::lock_guard<std::mutex> lk(h_mutex_);
        h.swap(h_);
    }
    if (h) h->close();
}

void DM_Client::log(dmlog::Level level, const std::string& msg) const {
    if (config_.log) {
        config_.log(level, msg);
    } else {
        dmlog::get_logger("DM_Client").log(level, msg);
    }
}

std::shared_ptr<platform::PipeTransport> DM_Client::handle() const {
    std::lock_guard<std::mutex> lk(h_mutex_);
    return h_;
}

void DM_Client::set_server_process(std::shared_ptr<platform::ChildProcess> p) {
    std::lock_guard<std::mutex> lk(h_mutex_);
    server_process_ = std::move(p);
}

std::shared_ptr<platform::ChildProcess> DM_Client::server_process() const {
    std::lock_guard<std::mutex> lk(h_mutex_);
    return server_process_;
}

bool DM_Client::is_server_alive() const {
    auto p = server_process();
    return p && p->is_alive();
}

Json DM_Client::not_connected_answer() { return Json{{"ok", false}, {"error", "not connected"}}; }
Json DM_Client::server_gone_answer() { return Json{{"ok", false}, {"error", "server process is not running"}}; }
Json DM_Client::not_started_answer() { return Json{{"ok", false}, {"error", "not started"}}; }

bool DM_Client::connect(bool debug, std::optional<double> give_up_after_s) {
    const std::string endpoint = platform::plugin_pipe_endpoint(ID);
    if (!platform::is_valid_endpoint_name(endpoint))
        throw std::invalid_argument("[client " + ID + "] invalid pipe name: " + endpoint);
    double waited = 0.0;
    for (;;) {
        auto t = std::make_shared<platform::PipeTransport>();
        try {
            t->connect(endpoint, std::chrono::milliseconds(0), config_.pipe_runtime_dir);
        } catch (const platform::PipeError& e) {
            const bool go_on = debug ? config_.dm_debug_start_flag() : config_.start_flag();
            if (!go_on) throw ContinueLoopException();
            // Waiting for a server that is gone would never end.
            const auto p = server_process();
            if (p && !p->is_alive())
                throw ConnectFailedError("[client " + ID + "] the plugin server process has ended (" + e.what() + ")");
            if (give_up_after_s && waited >= *give_up_after_s)
                throw ConnectFailedError("[client " + ID + "] the plugin server did not open its pipe within " +
                                         std::to_string(static_cast<int>(*give_up_after_s)) + " s (" + e.what() + ")");
            config_.sleep(0.5);
            waited += 0.5;
            continue;
        }
        std::shared_ptr<platform::PipeTransport> old;
        {
            std::lock_guard<std::mutex> lk(h_mutex_);
            old = std::move(h_);
            h_ = std::move(t);
        }
        if (old) old->shutdown();  // closed once its last user lets go
        is_connected = true;
        return true;
    }
}

void DM_Client::close() {
    try {
        std::lock_guard<std::mutex> lk(thread_lock);
        std::shared_ptr<platform::PipeTransport> h;
        {
            std::lock_guard<std::mutex> hl(h_mutex_);
            h.swap(h_);
        }
        if (h) {
            h->close();
            log(dmlog::Level::INFO, "[client " + ID + "] closed");
            is_connected = false;
        } else {
            log(dmlog::Level::INFO, "[client " + ID + "] already closed");
        }
    } catch (const std::exception& e) {
        try {
            log(dmlog::Level::ERROR, "[client " + ID + "] close exception: " + e.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void DM_Client::interrupt() {
    if (auto h = handle()) h->shutdown();
}

void DM_Client::break_link(const std::shared_ptr<platform::PipeTransport>& h) {
    is_connected = false;
    // Whatever the server still sends belongs to a request nobody waits for.
    if (h) h->shutdown();
}

void DM_Client::send_json(const Json& obj) {
    const std::string line = encode_request_line(obj);
    auto h = handle();
    if (!h) throw platform::PipeError(EBADF, "write", "the pipe is not open");
    try {
        h->write_all(line);
    } catch (const platform::PipeError& e) {
        break_link(h);
        throw ConnectionError("[client " + ID + "] pipe broken while sending a request: " + e.what(),
                              std::current_exception());
    }
}

namespace {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

Deadline reply_deadline(const std::optional<std::chrono::milliseconds>& timeout) {
    if (!timeout) return std::nullopt;
    return std::chrono::steady_clock::now() + *timeout;
}

}  // namespace

// Reads until `n` bytes have arrived, within `deadline`.
std::string DM_Client::read_exact_until(const std::shared_ptr<platform::PipeTransport>& h, std::size_t n,
                                        const Deadline& deadline) {
    const std::string who = "[client " + ID + "] ";
    std::string buf;
    if (n == 0) return buf;
    buf.reserve(std::min<std::size_t>(n, 4u << 20));
    const auto progress = [&buf, n] {
        return " (" + std::to_string(buf.size()) + " of " + std::to_string(n) + " bytes received)";
    };
    try {
        if (!h) throw platform::PipeError(EBADF, "read", "the pipe is not open");
        while (buf.size() < n) {
            platform::PipeTransport::Timeout left;
            if (deadline) {
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
                left = ms.count() > 0 ? ms : std::chrono::milliseconds(0);
            }
            std::string part = h->read_some(n - buf.size(), left);
            if (part.empty()) {
                break_link(h);
                throw ConnectionError(who + "pipe read returned empty data" + progress());
            }
            buf += part;
        }
    } catch (const platform::PipeTimeoutError&) {
        // The reply may still come later and would answer the next request:
        // the link is out of step and counts as broken.
        break_link(h);
        throw ConnectionError(who + "pipe read timed out" + progress(), std::current_exception());
    } catch (const platform::PipeClosedError&) {
        break_link(h);
        throw ConnectionError(who + "pipe broken: the server closed the pipe" + progress(), std::current_exception());
    } catch (const platform::PipeError& e) {
        break_link(h);
        throw ConnectionError(who + "pipe broken: " + e.what() + progress(), std::current_exception());
    }
    return buf;
}

std::string DM_Client::read_exact(std::size_t n) {
    return read_exact_until(handle(), n, reply_deadline(config_.reply_timeout));
}

Reply DM_Client::recv_any() {
    auto h = handle();
    const Deadline deadline = reply_deadline(config_.reply_timeout);
    const std::string header = read_exact_until(h, kHeaderSize, deadline);
    if (header.compare(0, 4, MAGIC) != 0) {
        // Where the next frame starts is unknown now: the link is broken.
        break_link(h);
        throw ProtocolError("bad magic");
    }
    Reply r;
    r.type = static_cast<unsigned char>(header[4]);
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[5 + i])) << (8 * i);
    if (length > config_.max_payload) {
        // The payload cannot be skipped safely: the link is out of step.
        break_link(h);
        throw ProtocolError("payload too large: " + std::to_string(length) + " bytes (limit " +
                            std::to_string(config_.max_payload) + ")");
    }
    r.payload = read_exact_until(h, length, deadline);
    return r;
}

std::optional<Reply> DM_Client::locked_exchange(const Json& request) {
    std::lock_guard<std::mutex> lk(thread_lock);
    if (!is_connected.load()) return std::nullopt;
    send_json(request);
    return recv_any();
}

Json DM_Client::json_command(const Json& request) {
    auto r = locked_exchange(request);
    if (!r) return not_connected_answer();
    if (r->type != TYPE_JSON)
        throw ProtocolError("expected JSON response for " + request["cmd"].get<std::string>());
    return parse_json_payload(r->payload);
}

GrabResult DM_Client::grab(const Json& request) {
    auto r = locked_exchange(request);
    GrabResult g;
    if (!r) {
        g.data = not_connected_answer();
    } else if (r->type == TYPE_FRAME) {
        g.success = true;
        g.payload = std::move(r->payload);
    } else if (r->type == TYPE_JSON) {
        g.data = parse_json_payload(r->payload);
    } else {
        g.data = Json{{"error", "unknown response type"}};
    }
    return g;
}

// ---- set-up commands

Json DM_Client::init() {
    send_json(cmd_only("init"));
    Reply r = recv_any();
    if (r.type != TYPE_JSON) throw ProtocolError("expected JSON response for init");
    return parse_json_payload(r.payload);
}

Json DM_Client::setpath(const std::string& path) {
    Json o = cmd_only("setpath");
    o["dm_path"] = native_path_text(path);
    // A request line is UTF-8 text: a path that is not cannot be sent.
    if (!is_valid_utf8(o["dm_path"].get<std::string>()))
        return Json{{"ok", false}, {"error", "the plugin folder path is not valid UTF-8 text"}};
    send_json(o);
    Reply r = recv_any();
    if (r.type != TYPE_JSON) throw ProtocolError("expected JSON response for setpath");
    return parse_json_payload(r.payload);
}

Json DM_Client::is_bind(std::int64_t hwnd) {
    Json o = cmd_only("is_bind");
    o["hwnd"] = hwnd;
    return json_command(o);
}

Json DM_Client::bind(std::int64_t hwnd) {
    Json o = cmd_only("bind");
    o["hwnd"] = hwnd;
    return json_command(o);
}

Json DM_Client::ping(bool debug) {
    if (!is_server_alive()) {
        is_connected = false;
        return server_gone_answer();
    }
    std::optional<Reply> r;
    {
        std::lock_guard<std::mutex> lk(thread_lock);
        if (!is_connected.load()) return not_connected_answer();
        const bool go_on = debug ? config_.start_flag() : config_.dm_debug_start_flag();
        if (!go_on) return not_started_answer();
        send_json(cmd_only("ping"));
        r = recv_any();
    }
    if (r->type != TYPE_JSON) throw ProtocolError("expected JSON response for ping");
    return parse_json_payload(r->payload);
}

// ---- capture

GrabResult DM_Client::new_grab(std::optional<std::int64_t> x, std::optional<std::int64_t> y,
                               std::optional<std::int64_t> w, std::optional<std::int64_t> h) {
    return grab(grab_request("new_grab", x, y, w, h));
}

GrabResult DM_Client::grab_from_bmp(std::optional<std::int64_t> x, std::optional<std::int64_t> y,
                                    std::optional<std::int64_t> w, std::optional<std::int64_t> h) {
    return grab(grab_request("grab_from_bmp", x, y, w, h));
}

bool DM_Client::new_grab_and_cv2_imshow(std::optional<std::int64_t> x, std::optional<std::int64_t> y,
                                        std::int64_t w, std::int64_t h) {
    GrabResult g = new_grab(x, y, w, h);
    if (!g.success) return false;
    auto img = raw_frame_to_bgr(g.payload, static_cast<int>(w), static_cast<int>(h));
    if (!img) return false;
    if (config_.image_viewer) config_.image_viewer(CV2_NAME, *img);
    return true;
}

Json DM_Client::quit_server() {
    auto r = locked_exchange(cmd_only("quit"));
    if (!r) return not_connected_answer();
    if (r->type == TYPE_JSON) return parse_json_payload(r->payload);
    return Json{{"ok", false}, {"error", "unexpected response type"}};
}

// ---- input

Json DM_Client::key_down(const Json& vk_code) {
    Json o = cmd_only("keydown");
    o["vk_code"] = vk_code;
    return json_command(o);
}

Json DM_Client::key_up(const Json& vk_code) {
    Json o = cmd_only("keyup");
    o["vk_code"] = vk_code;
    return json_command(o);
}

Json DM_Client::key_press(const Json& vk_code) {
    Json o = cmd_only("keypress");
    o["vk_code"] = vk_code;
    return json_command(o);
}

Json DM_Client::move_to(const Json& x, const Json& y) {
    Json o = cmd_only("moveto");
    o["x"] = x;
    o["y"] = y;
    return json_command(o);
}

Json DM_Client::drag_from_A_to_B(const Json& start_x, const Json& start_y, const Json& end_x, const Json& end_y) {
    Json o = cmd_only("drag_from_A_to_B");
    o["start_x"] = start_x;
    o["start_y"] = start_y;
    o["end_x"] = end_x;
    o["end_y"] = end_y;
    return json_command(o);
}

Json DM_Client::left_down() { return json_command(cmd_only("leftdown")); }
Json DM_Client::left_up() { return json_command(cmd_only("leftup")); }
Json DM_Client::left_click() { return json_command(cmd_only("leftclick")); }
Json DM_Client::right_down() { return json_command(cmd_only("rightdown")); }
Json DM_Client::right_up() { return json_command(cmd_only("rightup")); }
Json DM_Client::right_click() { return json_command(cmd_only("rightclick")); }
Json DM_Client::wheel_down() { return json_command(cmd_only("wheeldown")); }
Json DM_Client::wheel_up() { return json_command(cmd_only("wheelup")); }

}  // namespace dm_plugin
