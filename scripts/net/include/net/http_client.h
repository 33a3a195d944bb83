#pragma once
// A small blocking HTTP client for the program's outside services.
//
// - TLS certificate and host-name verification are always on; a CA file may
//   be given (empty: the system's trust store).
// - Only https is accepted, except plain http to a loopback host
//   (127.0.0.1, localhost, [::1]); anything else is refused before a
//   connection is made.
// - Every request has a connect time-out and a read time-out: the longest
//   wait for the next piece of data once the connection stands. A request
//   may also carry a limit on its whole length and a low-speed limit, which
//   ends a peer that keeps the connection alive with a trickle of bytes.
// - Secrets (bot tokens, keys) registered with the client or with a request
//   are masked as "***" in every error text the client produces.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dmnet {

struct Request_Options {
    double connect_timeout_s = 10.0;
    double read_timeout_s = 10.0;
    // A status of 400 or above raises Http_Error (kind `status`).
    bool raise_for_status = true;
    // Redirects are followed only to https addresses.
    bool follow_redirects = false;
    // Largest response body kept in memory (get / post); 0 = no limit.
    std::uint64_t max_body_bytes = 64ull * 1024 * 1024;
    // Extra request headers, "Name: value".
    std::vector<std::string> headers;
    // Masked in error texts of this request, in addition to the client's.
    std::vector<std::string> secrets;
    // Polled while the request runs (at least about once a second, also
    // while the peer sends nothing); true aborts it (kind `cancelled`).
    // The hooks of the calling thread's Cancel_Scopes are polled as well.
    std::function<bool()> cancelled;
    // Download progress (bytes so far, total or 0 when unknown).
    std::function<void(std::uint64_t, std::uint64_t)> progress;
    // Longest time for the whole request; 0 = no limit.
    double total_timeout_s = 0.0;
    // Low-speed limit: once the connection stands, fewer than
    // `low_speed_bytes_per_s` bytes a second (both directions together) over
    // `low_speed_time_s` ends the request (kind `timeout`). 0 = no limit.
    double low_speed_bytes_per_s = 0.0;
    double low_speed_time_s = 0.0;

    // Both time-outs set to `s`.
    static Request_Options with_timeout(double s) {
        Request_Options o;
        o.connect_timeout_s = s;
        o.read_timeout_s = s;
        return o;
    }
};

struct Response {
    long status = 0;
    std::string body;          // empty for downloads
    std::string content_type;
};

class Http_Error : public std::runtime_error {
public:
    enum class Kind { refused_url, connect, timeout, tls, status, cancelled, io, other };
    Http_Error(Kind kind, long status, const std::string& msg)
        : std::runtime_error(msg), kind_(kind), status_(status) {}
    Kind kind() const { return kind_; }
    long status() const { return status_; }

private:
    Kind kind_;
    long status_;
};

struct Form_Field {
    std::string name;
    std::string value;
};

struct File_Part {
    std::string name;
    std::string file_name;
    std::string content_type;
    std::string data;
};

// A cancel hook for every request the creating thread makes while the
// scope lives, however deep in other calls the request is made: a worker
// sets one up around its work and the requests of the layers below need no
// hook of their own. A request started after the hook has said true fails
// at once; a running one ends within about a second. Scopes nest (each
// hook is polled) and must end on the thread that made them, innermost
// first.
class Cancel_Scope {
public:
    explicit Cancel_Scope(std::function<bool()> cancelled);
    ~Cancel_Scope();
    Cancel_Scope(const Cancel_Scope&) = delete;
    Cancel_Scope& operator=(const Cancel_Scope&) = delete;

    // Whether a hook of the calling thread's scopes says true.
    static bool requested();

private:
    std::function<bool()> cancelled_;
    Cancel_Scope* outer_;
};

class Http_Client {
public:
    explicit Http_Client(std::string ca_file = {});

    // Registers a text to mask in every error text of this client.
    void add_secret(std::string secret);

    Response get(const std::string& url, const Request_Options& opts = {}) const;

    // Streams the body into `path` (through a temporary file beside it that
    // is renamed on success and removed on failure). Returns the response.
    Response download_to_file(const std::string& url, const std::filesystem::path& path,
                              const Request_Options& opts = {}) const;

    // POST with the body as given and "Content-Type: application/json".
    Response post_json(const std::string& url, const std::string& json_body,
                       const Request_Options& opts = {}) const;

    // POST with the body as given and the given Content-Type.
    Response post(const std::string& url, const std::string& body, const std::string& content_type,
                  const Request_Options& opts = {}) const;

    // GET whose body goes to `sink` as it arrives, only for a 2xx status.
    // `sink` gets each piece and the announced Content-Length (-1 when the
    // response has none). Any other status raises Http_Error (kind
    // `status`) whatever `raise_for_status` says. An exception thrown by
    // `sink` aborts the transfer and reaches the caller.
    using Body_Sink = std::function<void(const char* data, std::size_t len, std::int64_t content_length)>;
    Response get_streamed(const std::string& url, const Body_Sink& sink, const Request_Options& opts = {}) const;

    // POST multipart/form-data: the fields in order, then the file part.
    Response post_multipart(const std::string& url, const std::vector<Form_Field>& fields,
                            const File_Part& file, const Request_Options& opts = {}) const;

    // `text` with every registered secret (and those of `opts`) masked.
    std::string mask(std::string text, const Request_Options& opts = {}) const;

private:
    std::string ca_file_;
    std::vector<std::string> secrets_;
};

// True when the address may be requested: https to any host, or http to a
// loopback host. `reason` receives why not.
bool url_allowed(const std::string& url, std::string* reason = nullptr);

// `text` with every non-empty secret replaced by "***".
std::string mask_secrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace dmnet
