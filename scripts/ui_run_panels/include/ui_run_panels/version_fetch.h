#pragma once
// The version log's one GET of the version manifest and the document made of it.
#include <optional>
#include <string>

#include "net/http_client.h"

namespace ui_panels {

struct VersionDocument {
    bool ok = false;      // false: the request or the manifest failed (`error` says why)
    std::string markdown; // the document when ok
    std::string error;
    bool no_address = false;  // no manifest address is installed: nothing was asked
    bool cancelled = false;   // the user cancelled the request: nothing to show or say
};

// GETs `url` (TLS verified, `timeout_s` for connect, for each read and for
// the whole request; at most 1 MiB) and builds the document for this build
// flavour: "### requests ERROR" for a status other than 200.
VersionDocument fetch_version_document(const dmnet::Http_Client& http, const std::string& url, bool cpu_only,
                                       double timeout_s = 10.0);

}  // namespace ui_panels
