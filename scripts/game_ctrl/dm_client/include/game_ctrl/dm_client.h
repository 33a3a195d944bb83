#pragma once
// DM_Client: the client of the automation-plugin server.
//
// Requests are single JSON lines ("cmd" first, ", " and ": " separators, raw
// UTF-8, LF); every request gets one framed reply:
//   "DMIP" | type (1 byte) | length (uint32 little-endian) | payload
// type 1 carries image bytes, type 2 UTF-8 JSON text.
//
// One client is shared by the game loop, the escape threads, the keep-alive
// thread and the background-mode test worker. `thread_lock` is held by
// `close` and by every locked request from its test of `is_connected` until
// its reply has been read, so replies always reach the thread that asked.
// `connect`, `init` and `setpath` take no lock: only the set-up sequences send
// them, while nobody else uses the pipe.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "common/logging.h"
#include "platform/pipe_transport.h"
#include "platform/process_launcher.h"

namespace dm_plugin {

using Json = nlohmann::ordered_json;

// Every failure of the link to the server (the pipe broke, a reply broke the
// protocol): the run that uses the link cannot go on, the program can.
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pipe failed while a request was written or a reply was read; the link
// is marked broken. `cause()` holds the underlying error when there was one.
class ConnectionError : public LinkError {
public:
    ConnectionError(const std::string& what, std::exception_ptr cause = nullptr)
        : LinkError(what), cause_(std::move(cause)) {}
    std::exception_ptr cause() const { return cause_; }

private:
    std::exception_ptr cause_;
};

// A reply broke the protocol ("bad magic", "expected JSON response for ...",
// an over-long payload, JSON that does not parse or nests too deeply). A
// broken frame header also breaks the link: what follows cannot be trusted.
class ProtocolError : public LinkError {
public:
    using LinkError::LinkError;
};

// A JSON payload that is not valid UTF-8.
class Utf8DecodeError : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

// `connect` gave up: the server process ended, or the time limit passed.
class ConnectFailedError : public LinkError {
public:
    using LinkError::LinkError;
};

// Deepest nesting of arrays and objects accepted in a JSON reply.
inline constexpr int kMaxReplyDepth = 64;

// Everything the client needs from the rest of the program.
struct DmClientConfig {
    std::string id = "1";  // instance number as text
    // Governing flags of `connect` and `ping` (start_flag, dm_debug_start_flag).
    std::function<bool()> start_flag = [] { return false; };
    std::function<bool()> dm_debug_start_flag = [] { return false; };
    // Pause between connection attempts, in seconds.
    std::function<void(double)> sleep;
    // Longest wait for one reply; nullopt waits as long as the pipe stays open.
    // A reply that does not come in time breaks the link (is_connected false).
    std::optional<std::chrono::milliseconds> reply_timeout = std::chrono::milliseconds(30000);
    // Largest payload accepted (a 1280 x 720 raw frame is 3,686,400 bytes).
    std::uint32_t max_payload = 64u * 1024u * 1024u;
    // Folder that holds the private endpoint folder (empty: the default).
    std::string pipe_runtime_dir;
    // Log sink; default: the logger "DM_Client".
    std::function<void(dmlog::Level, const std::string&)> log;
    // Shows a frame in a titled window for `new_grab_and_cv2_imshow`.
    std::function<void(const std::string& title, const cv::Mat& bgr)> image_viewer;
};

struct Reply {
    int type = 0;         // 0..255
    std::string payload;  // raw bytes
};

// Result of a frame grab: success with the payload bytes, or failure with a map.
struct GrabResult {
    bool success = false;
    std::string payload;  // frame bytes when success
    Json data;            // failure map when !success
};

class DM_Client {
public:
    static constexpr std::uint8_t TYPE_FRAME = 1;
    static constexpr std::uint8_t TYPE_JSON = 2;
    static const std::string MAGIC;  // "DMIP"

    explicit DM_Client(const std::string& id);
    explicit DM_Client(DmClientConfig config);
    ~DM_Client();
    DM_Client(const DM_Client&) = delete;
    DM_Client& operator=(const DM_Client&) = delete;

    // ---- identity and link (client-side state)
    const std::string ID;
    const std::string PIPE_NAME;  // "\\.\pipe\dm_helper_pipe_" + ID
    const std::string CV2_NAME;   // "DM_Capture_" + ID

    const std::string& get_ID() const { return ID; }
    bool connected() const { return is_connected.load(); }
    std::atomic<bool> is_connected{false};

    // The server process started last for this client (set by the caller that
    // starts it; the client never stops it).
    void set_server_process(std::shared_ptr<platform::ChildProcess> p);
    std::shared_ptr<platform::ChildProcess> server_process() const;
    bool is_server_alive() const;

    // Opens the pipe, retrying every 0.5 s. After a failed attempt it raises
    // ContinueLoopException when its governing flag is false (debug true:
    // dm_debug_start_flag; false: start_flag), and ConnectFailedError when the
    // server process it waits for has ended or `give_up_after_s` (counted in
    // the pauses between attempts) has passed. Returns true.
    bool connect(bool debug, std::optional<double> give_up_after_s = std::nullopt);
    // Closes the pipe (under the request lock); never throws.
    void close();
    // Wakes a thread blocked on a reply (it sees the pipe end); any thread.
    void interrupt();

    // ---- framing (callers hold the lock where required)
    void send_json(const Json& obj);
    std::string read_exact(std::size_t n);
    Reply recv_any();

    // ---- set-up commands
    Json init();
    Json setpath(const std::string& path);
    Json is_bind(std::int64_t hwnd);
    Json bind(std::int64_t hwnd);
    Json ping(bool debug);

    // ---- capture
    GrabResult new_grab(std::optional<std::int64_t> x = std::nullopt, std::optional<std::int64_t> y = std::nullopt,
                        std::optional<std::int64_t> w = std::nullopt, std::optional<std::int64_t> h = std::nullopt);
    GrabResult grab_from_bmp(std::optional<std::int64_t> x = std::nullopt,
                             std::optional<std::int64_t> y = std::nullopt,
                             std::optional<std::int64_t> w = std::nullopt,
                             std::optional<std::int64_t> h = std::nullopt);
    bool new_grab_and_cv2_imshow(std::optional<std::int64_t> x, std::optional<std::int64_t> y, std::int64_t w,
                                 std::int64_t h);
    Json quit_server();

    // ---- input (numbers are sent as given: an integer stays an integer)
    Json key_down(const Json& vk_code);
    Json key_up(const Json& vk_code);
    Json key_press(const Json& vk_code);
    Json move_to(const Json& x, const Json& y);
    Json drag_from_A_to_B(const Json& start_x, const Json& start_y, const Json& end_x, const Json& end_y);
    Json left_down();
    Json left_up();
    Json left_click();
    Json right_down();
    Json right_up();
    Json right_click();
    Json wheel_down();
    Json wheel_up();

    // Fresh copies of the answers the client makes without the server.
    static Json not_connected_answer();
    static Json server_gone_answer();
    static Json not_started_answer();

private:
    std::optional<Reply> locked_exchange(const Json& request);
    Json json_command(const Json& request);
    GrabResult grab(const Json& request);
    std::shared_ptr<platform::PipeTransport> handle() const;
    void log(dmlog::Level level, const std::string& msg) const;
    void break_link(const std::shared_ptr<platform::PipeTransport>& h);
    std::string read_exact_until(const std::shared_ptr<platform::PipeTransport>& h, std::size_t n,
                                 const std::optional<std::chrono::steady_clock::time_point>& deadline);

    DmClientConfig config_;
    std::mutex thread_lock;
    mutable std::mutex h_mutex_;  // guards h_ and server_process_ swaps
    std::shared_ptr<platform::PipeTransport> h_;
    std::shared_ptr<platform::ChildProcess> server_process_;
};

// ---- request line and reply frame (one writer each)

// One request line: `obj` in the request text form followed by "\n".
// Throws nlohmann::json::type_error for text that is not valid UTF-8.
std::string encode_request_line(const Json& obj);
// A reply frame with its 9-byte header.
std::string encode_reply_frame(std::uint8_t type, const std::string& payload);
// Strict UTF-8 decode + JSON parse of a reply payload. Throws Utf8DecodeError
// or ProtocolError (bad JSON, nesting deeper than kMaxReplyDepth).
Json parse_json_payload(const std::string& payload);
// True when `s` is valid UTF-8.
bool is_valid_utf8(const std::string& s);

// ---- frames

// Raw grab payload (h x w x 4 bytes, B G R X) to a 3-channel BGR image; no
// value when the length does not match.
std::optional<cv::Mat> raw_frame_to_bgr(const std::string& payload, int w, int h);
// BMP grab payload decoded as a BGR image. Only an uncompressed Windows
// bitmap of 24 or 32 bits per pixel is accepted, at most `max_w` x `max_h`
// pixels, with every row inside the payload; anything else gives no value
// (no other image decoder ever sees the bytes).
std::optional<cv::Mat> decode_bmp_frame(const std::string& payload, int max_w = 1280, int max_h = 720);

// ---- paths and the server start

enum class PathStyle { Windows, Posix };
#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif
// Normalised text form of a path as the platform writes it (separators,
// "." parts and a trailing separator dropped; ".." kept; "" -> ".").
std::string native_path_text(const std::string& path, PathStyle style = kNativePathStyle);

// File name of the plugin server in the data folder: the stand-in
// "dm_server" (tools/dm_server), built with the program.
std::string dm_server_file_name();
// Files that must sit in data/DM beside the server.
const std::vector<std::string>& dm_plugin_file_names();

// How the server is started: program `program` (empty: data/<server>),
// arguments (id, "True" or "False"), working folder data, null standard streams.
platform::LaunchSpec dm_server_launch_spec(const std::string& data_dir, const std::string& id, bool is_debug,
                                           const std::string& program = {});

}  // namespace dm_plugin

using DM_Client = dm_plugin::DM_Client;
