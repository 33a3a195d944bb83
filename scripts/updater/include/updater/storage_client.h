#pragma once
// The object-store client: media uploads to the store's JSON API, authorised
// by an OAuth2 access token that a service-account key obtains (an RS256
// signed JWT exchanged at the key's token address). The token is cached
// until shortly before it expires. The key, the JWT and the token never
// appear in an error text.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "net/http_client.h"

namespace updater {

// The fields of a service-account key document that the client uses.
struct ServiceAccountKey {
    std::string client_email;
    std::string private_key;     // PEM
    std::string private_key_id;
    std::string token_uri;
    std::string project_id;
};

// Parses a key document. Errors name the missing field, never a value.
ServiceAccountKey parse_service_account_key(const std::string& json_text);
ServiceAccountKey read_service_account_key(const std::string& path);

// "header.claims.signature", base64url without padding, signed RS256.
std::string make_signed_jwt(const ServiceAccountKey& key, const std::string& scope,
                            std::chrono::system_clock::time_point now);

// Percent-encodes everything but the unreserved characters.
std::string url_encode(const std::string& s);

class StorageClient {
public:
    struct Options {
        std::string storage_api_url;  // base address of the JSON API
        std::string ca_file;
        double connect_timeout_s = 15.0;
        double read_timeout_s = 30.0;
        double total_timeout_s = 600.0;
        std::function<std::chrono::system_clock::time_point()> now;
    };
    StorageClient(ServiceAccountKey key, Options opts);

    // Stores `data` as the object `blob_name` of `bucket`. Without a content
    // type the store records "application/octet-stream".
    void upload(const std::string& bucket, const std::string& blob_name, const std::string& data,
                const std::optional<std::string>& content_type) const;

    const std::string& project() const { return key_.project_id; }

private:
    std::string access_token() const;

    ServiceAccountKey key_;
    Options opts_;
    dmnet::Http_Client http_;
    mutable std::mutex mu_;
    mutable std::string token_;
    mutable std::chrono::system_clock::time_point token_expiry_{};
};

}  // namespace updater
