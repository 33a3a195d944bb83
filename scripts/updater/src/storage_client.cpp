#include "updater/storage_client.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace updater {

namespace {

const char* const kScope = "https://www.googleapis.com/auth/devstorage.read_write";

std::string base64url(const unsigned char* data, size_t len) {
    static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((len + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < len; i += 3) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += tbl[(v >> 18) & 63];
        out += tbl[(v >> 12) & 63];
        out += tbl[(v >> 6) & 63];
        out += tbl[v & 63];
    }
    if (i + 1 == len) {
        const unsigned v = data[i] << 16;
        out += tbl[(v >> 18) & 63];
        out += tbl[(v >> 12) & 63];
    } else if (i + 2 == len) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
        out += tbl[(v >> 18) & 63];
        out += tbl[(v >> 12) & 63];
        out += tbl[(v >> 6) & 63];
    }
    return out;
}

std::string base64url(const std::string& s) {
    return base64url(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

}  // namespace

std::string url_encode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

ServiceAccountKey parse_service_account_key(const std::string& json_text) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(json_text);
    } catch (const nlohmann::json::exception&) {
        // The parser's message quotes the text near the error: never pass it on.
        throw std::runtime_error("the cloud credential is not valid JSON");
    }
    if (!j.is_object()) throw std::runtime_error("the cloud credential is not a JSON object");
    auto take = [&](const char* name, bool required) {
        auto it = j.find(name);
        if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) {
            if (required) throw std::runtime_error(std::string("the cloud credential has no '") + name + "'");
            return std::string();
        }
        return it->get<std::string>();
    };
    ServiceAccountKey k;
    k.client_email = take("client_email", true);
    k.private_key = take("private_key", true);
    k.token_uri = take("token_uri", true);
    k.private_key_id = take("private_key_id", false);
    k.project_id = take("project_id", false);
    return k;
}

ServiceAccountKey read_service_account_key(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the cloud credential file '" + path + "'");
    std::stringstream ss;
    ss << in.rdbuf();
    return parse_service_account_key(ss.str());
}

std::string make_signed_jwt(const ServiceAccountKey& key, const std::string& scope,
                            std::chrono::system_clock::time_point now) {
    const auto iat = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    nlohmann::ordered_json header = {{"alg", "RS256"}, {"typ", "JWT"}};
    if (!key.private_key_id.empty()) header["kid"] = key.private_key_id;
    nlohmann::ordered_json claims = {{"iss", key.client_email},
                                     {"scope", scope},
                                     {"aud", key.token_uri},
                                     {"iat", iat},
                                     {"exp", iat + 3600}};
    const std::string signing_input = base64url(header.dump()) + "." + base64url(claims.dump());

    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(key.private_key.data(), static_cast<int>(key.private_key.size())), BIO_free);
    if (!bio) throw std::runtime_error("cannot read the cloud credential's private key");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!pkey || EVP_PKEY_base_id(pkey.get()) != EVP_PKEY_RSA)
        throw std::runtime_error("the cloud credential's private key is not an RSA key in PEM form");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t sig_len = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &sig_len, reinterpret_cast<const unsigned char*>(signing_input.data()),
                       signing_input.size()) != 1)
        throw std::runtime_error("cannot sign the token request");
    std::string sig(sig_len, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &sig_len,
                       reinterpret_cast<const unsigned char*>(signing_input.data()), signing_input.size()) != 1)
        throw std::runtime_error("cannot sign the token request");
    sig.resize(sig_len);
    return signing_input + "." + base64url(sig);
}

StorageClient::StorageClient(ServiceAccountKey key, Options opts)
    : key_(std::move(key)), opts_(std::move(opts)), http_(opts_.ca_file) {
    // Whatever an error text may quote, the key never shows.
    http_.add_secret(key_.private_key);
}

std::string StorageClient::access_token() const {
    std::lock_guard<std::mutex> lk(mu_);
    const auto now = opts_.now ? opts_.now() : std::chrono::system_clock::now();
    if (!token_.empty() && now + std::chrono::seconds(60) < token_expiry_) return token_;

    const std::string jwt = make_signed_jwt(key_, kScope, now);
    dmnet::Request_Options o;
    o.connect_timeout_s = opts_.connect_timeout_s;
    o.read_timeout_s = opts_.read_timeout_s;
    o.total_timeout_s = opts_.total_timeout_s;
    o.secrets = {jwt};
    const std::string body = "grant_type=" + url_encode("urn:ietf:params:oauth:grant-type:jwt-bearer") +
                             "&assertion=" + url_encode(jwt);
    const auto r = http_.post(key_.token_uri, body, "application/x-www-form-urlencoded", o);
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(r.body);
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error("the token address answered with a body that is not JSON");
    }
    auto it = j.find("access_token");
    if (!j.is_object() || it == j.end() || !it->is_string() || it->get<std::string>().empty())
        throw std::runtime_error("the token address answered without an access token");
    long long expires_in = 3600;
    if (auto e = j.find("expires_in"); e != j.end() && e->is_number_integer()) expires_in = e->get<long long>();
    token_ = it->get<std::string>();
    token_expiry_ = now + std::chrono::seconds(expires_in);
    return token_;
}

void StorageClient::upload(const std::string& bucket, const std::string& blob_name, const std::string& data,
                           const std::optional<std::string>& content_type) const {
    if (opts_.storage_api_url.empty()) throw std::runtime_error("the object store's address is not installed");
    const std::string token = access_token();
    std::string base = opts_.storage_api_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string url = base + "/upload/storage/v1/b/" + url_encode(bucket) +
                            "/o?uploadType=media&name=" + url_encode(blob_name);
    dmnet::Request_Options o;
    o.connect_timeout_s = opts_.connect_timeout_s;
    o.read_timeout_s = opts_.read_timeout_s;
    o.total_timeout_s = opts_.total_timeout_s;
    o.secrets = {token};
    o.headers = {"Authorization: Bearer " + token};
    http_.post(url, data, content_type.value_or("application/octet-stream"), o);
}

}  // namespace updater
