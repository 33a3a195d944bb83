#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

namespace dmnet {

namespace {

thread_local Cancel_Scope* innermost_scope = nullptr;

}  // namespace

Cancel_Scope::Cancel_Scope(std::function<bool()> cancelled)
    : cancelled_(std::move(cancelled)), outer_(innermost_scope) {
    innermost_scope = this;
}

Cancel_Scope::~Cancel_Scope() { innermost_scope = outer_; }

bool Cancel_Scope::requested() {
    for (const Cancel_Scope* s = innermost_scope; s; s = s->outer_)
        if (s->cancelled_ && s->cancelled_()) return true;
    return false;
}

namespace {

bool cancel_requested(const Request_Options& opts) {
    return (opts.cancelled && opts.cancelled()) || Cancel_Scope::requested();
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

struct Transfer {
    const Request_Options* opts = nullptr;
    CURL* handle = nullptr;
    std::chrono::steady_clock::time_point last_activity;
    curl_off_t last_dl = -1;
    curl_off_t last_ul = -1;
    bool timed_out = false;
    bool too_slow = false;
    // Start of the current low-speed window and the bytes moved before it.
    std::chrono::steady_clock::time_point speed_window_start;
    curl_off_t speed_window_bytes = -1;
    bool cancelled = false;
    bool too_big = false;
    bool write_failed = false;
    std::string* body = nullptr;
    std::ofstream* file = nullptr;
    const Http_Client::Body_Sink* sink = nullptr;
    std::exception_ptr sink_error;
};

size_t write_cb(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * count;
    if (t->body) {
        const auto cap = t->opts->max_body_bytes;
        if (cap != 0 && t->body->size() + len > cap) {
            t->too_big = true;
            return 0;
        }
        t->body->append(data, len);
    } else if (t->sink) {
        long status = 0;
        curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) return len;  // not the document: dropped
        curl_off_t total = -1;
        curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        try {
            (*t->sink)(data, len, static_cast<std::int64_t>(total));
        } catch (...) {
            t->sink_error = std::current_exception();
            return 0;
        }
    } else if (t->file) {
        t->file->write(data, static_cast<std::streamsize>(len));
        if (!*t->file) {
            t->write_failed = true;
            return 0;
        }
    }
    return len;
}

int xferinfo_cb(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t /*ultotal*/,
                curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    // libcurl calls this on the thread that runs the request, so the
    // thread's cancel scopes are the caller's.
    if (cancel_requested(*t->opts)) {
        t->cancelled = true;
        return 1;
    }
    curl_off_t connect_us = 0;
    curl_easy_getinfo(t->handle, CURLINFO_CONNECT_TIME_T, &connect_us);
    const bool moved = dlnow != t->last_dl || ulnow != t->last_ul;
    if (moved && t->opts->progress && dlnow != t->last_dl && dlnow > 0) {
        t->opts->progress(static_cast<std::uint64_t>(dlnow),
                          static_cast<std::uint64_t>(std::max<curl_off_t>(dltotal, 0)));
    }
    if (connect_us != 0 && t->opts->low_speed_bytes_per_s > 0 && t->opts->low_speed_time_s > 0) {
        // Average speed over windows of `low_speed_time_s`: a window that
        // moved too few bytes ends the request, one that moved enough starts
        // the next.
        const curl_off_t bytes = dlnow + ulnow;
        if (t->speed_window_bytes < 0) {
            t->speed_window_start = now;
            t->speed_window_bytes = bytes;
        }
        const std::chrono::duration<double> span = now - t->speed_window_start;
        if (span.count() >= t->opts->low_speed_time_s) {
            const double moved_bytes = static_cast<double>(bytes - t->speed_window_bytes);
            if (moved_bytes < t->opts->low_speed_bytes_per_s * span.count()) {
                t->too_slow = true;
                return 1;
            }
            t->speed_window_start = now;
            t->speed_window_bytes = bytes;
        }
    }
    if (connect_us == 0 || moved) {
        // Before the connection stands the connect time-out governs; after
        // it, every byte moved restarts the read time-out.
        t->last_activity = now;
        t->last_dl = dlnow;
        t->last_ul = ulnow;
        return 0;
    }
    const std::chrono::duration<double> idle = now - t->last_activity;
    if (idle.count() > t->opts->read_timeout_s) {
        t->timed_out = true;
        return 1;
    }
    return 0;
}

struct Easy_Deleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct Slist_Deleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct Mime_Deleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

Http_Error::Kind kind_of(CURLcode rc) {
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            return Http_Error::Kind::timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return Http_Error::Kind::connect;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return Http_Error::Kind::tls;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return Http_Error::Kind::refused_url;
        default:
            return Http_Error::Kind::other;
    }
}

}  // namespace

std::string mask_secrets(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& s : secrets) {
        if (s.empty()) continue;
        size_t pos = 0;
        while ((pos = text.find(s, pos)) != std::string::npos) {
            text.replace(pos, s.size(), "***");
            pos += 3;
        }
    }
    return text;
}

bool url_allowed(const std::string& url, std::string* reason) {
    global_init();
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    CURLU* u = curl_url();
    if (!u) return fail("out of memory");
    std::unique_ptr<CURLU, void (*)(CURLU*)> guard(u, curl_url_cleanup);
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return fail("malformed address");
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return fail("address without scheme");
    const std::string sch = lower(scheme);
    curl_free(scheme);
    if (curl_url_get(u, CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return fail("address without host");
    const std::string h = lower(host);
    curl_free(host);
    if (sch == "https") return true;
    if (sch == "http") {
        if (h == "127.0.0.1" || h == "localhost" || h == "[::1]" || h == "::1") return true;
        return fail("plain http is only allowed to a loopback host");
    }
    return fail("only https addresses are allowed");
}

Http_Client::Http_Client(std::string ca_file) : ca_file_(std::move(ca_file)) { global_init(); }

void Http_Client::add_secret(std::string secret) {
    if (!secret.empty()) secrets_.push_back(std::move(secret));
}

std::string Http_Client::mask(std::string text, const Request_Options& opts) const {
    text = mask_secrets(std::move(text), secrets_);
    return mask_secrets(std::move(text), opts.secrets);
}

namespace {

// One request. `prepare` adds the method-specific options to the handle.
Response perform(const Http_Client& client, const std::string& ca_file, const std::string& url,
                 const Request_Options& opts, Transfer& t,
                 const std::function<void(CURL*, curl_slist*&)>& prepare) {
    std::string why;
    if (!url_allowed(url, &why)) {
        throw Http_Error(Http_Error::Kind::refused_url, 0,
                         client.mask("refused address (" + why + "): " + url, opts));
    }
    if (cancel_requested(opts))
        throw Http_Error(Http_Error::Kind::cancelled, 0, client.mask("request cancelled (url: " + url + ")", opts));
    std::unique_ptr<CURL, Easy_Deleter> h(curl_easy_init());
    if (!h) throw Http_Error(Http_Error::Kind::other, 0, "cannot create an HTTP handle");
    CURL* c = h.get();
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_slist* raw_headers = nullptr;
    for (const auto& hd : opts.headers) raw_headers = curl_slist_append(raw_headers, hd.c_str());
    // No "Expect: 100-continue" round trip on larger bodies.
    raw_headers = curl_slist_append(raw_headers, "Expect:");

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, opts.follow_redirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max(1.0, opts.connect_timeout_s * 1000.0)));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &xferinfo_cb);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &write_cb);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    prepare(c, raw_headers);
    std::unique_ptr<curl_slist, Slist_Deleter> headers(raw_headers);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    t.opts = &opts;
    t.handle = c;
    t.last_activity = std::chrono::steady_clock::now();
    if (opts.total_timeout_s > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, opts.total_timeout_s * 1000.0)));
    const CURLcode rc = curl_easy_perform(c);

    if (t.sink_error) std::rethrow_exception(t.sink_error);
    if (rc != CURLE_OK) {
        Http_Error::Kind kind = kind_of(rc);
        std::string desc = curl_easy_strerror(rc);
        if (t.timed_out) {
            kind = Http_Error::Kind::timeout;
            desc = "no response data within the read time-out";
        } else if (t.too_slow) {
            kind = Http_Error::Kind::timeout;
            std::ostringstream why;
            why << "transfer slower than " << opts.low_speed_bytes_per_s << " bytes/s for " << opts.low_speed_time_s
                << " s";
            desc = why.str();
        } else if (t.cancelled) {
            kind = Http_Error::Kind::cancelled;
            desc = "request cancelled";
        } else if (t.too_big) {
            kind = Http_Error::Kind::other;
            desc = "response body too large";
        } else if (t.write_failed) {
            kind = Http_Error::Kind::io;
            desc = "cannot write the downloaded data";
        } else if (errbuf[0] != '\0') {
            desc += std::string(": ") + errbuf;
        }
        throw Http_Error(kind, 0, client.mask(desc + " (url: " + url + ")", opts));
    }

    Response r;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    char* ct = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) r.content_type = ct;
    if (opts.raise_for_status && r.status >= 400) {
        const char* cls = r.status >= 500 ? " Server Error" : " Client Error";
        throw Http_Error(Http_Error::Kind::status, r.status,
                         client.mask(std::to_string(r.status) + cls + " for url: " + url, opts));
    }
    return r;
}

}  // namespace

Response Http_Client::get(const std::string& url, const Request_Options& opts) const {
    Transfer t;
    std::string body;
    t.body = &body;
    Response r = perform(*this, ca_file_, url, opts, t, [](CURL* c, curl_slist*&) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    });
    r.body = std::move(body);
    return r;
}

Response Http_Client::download_to_file(const std::string& url, const std::filesystem::path& path,
                                       const Request_Options& opts) const {
    namespace fs = std::filesystem;
    fs::path tmp = path;
    tmp += ".part";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw Http_Error(Http_Error::Kind::io, 0, "cannot create " + tmp.string());
    }
    Transfer t;
    t.file = &out;
    // Always fail on an error status here: an error page is not the file.
    Request_Options o = opts;
    o.raise_for_status = true;
    Response r;
    try {
        r = perform(*this, ca_file_, url, o, t, [](CURL* c, curl_slist*&) {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        });
        out.close();
        if (!out) throw Http_Error(Http_Error::Kind::io, 0, "cannot write " + tmp.string());
        std::error_code ec;
        fs::rename(tmp, path, ec);
        if (ec) {
            throw Http_Error(Http_Error::Kind::io, 0,
                             "cannot move the download to " + path.string() + ": " + ec.message());
        }
    } catch (...) {
        out.close();
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
    return r;
}

Response Http_Client::post_json(const std::string& url, const std::string& json_body,
                                const Request_Options& opts) const {
    Transfer t;
    std::string body;
    t.body = &body;
    Response r = perform(*this, ca_file_, url, opts, t, [&](CURL* c, curl_slist*& hd) {
        hd = curl_slist_append(hd, "Content-Type: application/json");
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, json_body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
    });
    r.body = std::move(body);
    return r;
}

Response Http_Client::post(const std::string& url, const std::string& body_in, const std::string& content_type,
                           const Request_Options& opts) const {
    Transfer t;
    std::string body;
    t.body = &body;
    const std::string header = "Content-Type: " + content_type;
    Response r = perform(*this, ca_file_, url, opts, t, [&](CURL* c, curl_slist*& hd) {
        hd = curl_slist_append(hd, header.c_str());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body_in.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_in.size()));
    });
    r.body = std::move(body);
    return r;
}

Response Http_Client::get_streamed(const std::string& url, const Body_Sink& sink, const Request_Options& opts) const {
    Transfer t;
    t.sink = &sink;
    Request_Options o = opts;
    o.raise_for_status = false;
    Response r = perform(*this, ca_file_, url, o, t, [](CURL* c, curl_slist*&) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    });
    if (r.status < 200 || r.status > 299) {
        const char* cls = r.status >= 500 ? " Server Error" : (r.status >= 400 ? " Client Error" : " status");
        throw Http_Error(Http_Error::Kind::status, r.status,
                         mask(std::to_string(r.status) + cls + " for url: " + url, opts));
    }
    return r;
}

Response Http_Client::post_multipart(const std::string& url, const std::vector<Form_Field>& fields,
                                     const File_Part& file, const Request_Options& opts) const {
    Transfer t;
    std::string body;
    t.body = &body;
    std::unique_ptr<curl_mime, Mime_Deleter> mime;
    Response r = perform(*this, ca_file_, url, opts, t, [&](CURL* c, curl_slist*&) {
        mime.reset(curl_mime_init(c));
        for (const auto& f : fields) {
            curl_mimepart* p = curl_mime_addpart(mime.get());
            curl_mime_name(p, f.name.c_str());
            curl_mime_data(p, f.value.data(), f.value.size());
        }
        curl_mimepart* p = curl_mime_addpart(mime.get());
        curl_mime_name(p, file.name.c_str());
        curl_mime_filename(p, file.file_name.c_str());
        curl_mime_type(p, file.content_type.c_str());
        curl_mime_data(p, file.data.data(), file.data.size());
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    });
    r.body = std::move(body);
    return r;
}

}  // namespace dmnet
