#include "ui_run_panels/version_fetch.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "common/json_depth.h"
#include "ui_tables/version_log_doc.h"

namespace ui_panels {

namespace {
constexpr std::uint64_t kMaxManifestBytes = 1024 * 1024;
}  // namespace

VersionDocument fetch_version_document(const dmnet::Http_Client& http, const std::string& url, bool cpu_only,
                                       double timeout_s) {
    VersionDocument out;
    try {
        dmnet::Request_Options opts = dmnet::Request_Options::with_timeout(timeout_s);
        opts.raise_for_status = false;
        // The busy pop-up waits for this request: a server that trickles
        // its answer is cut off at the same limit, and a manifest is small.
        opts.total_timeout_s = timeout_s;
        opts.max_body_bytes = kMaxManifestBytes;
        const dmnet::Response r = http.get(url, opts);
        if (r.status != 200) {
            out.ok = true;
            out.markdown = ui_tables::version_log_status_error();
            return out;
        }
        if (json_depth::exceeds(r.body)) throw std::runtime_error("the version manifest is nested too deeply");
        const nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(r.body);
        out.markdown = ui_tables::version_log_markdown(manifest, cpu_only);
        out.ok = true;
    } catch (const std::exception& e) {
        out.ok = false;
        out.error = e.what();
    }
    return out;
}

}  // namespace ui_panels
