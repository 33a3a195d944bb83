#pragma once
// What the update client and the cloud-transfer client need from outside:
// build identity, installation addresses, the credential's location, the
// working folder and the few values of the state object they read. The
// program fills it from the state object (cloud_settings_from_state); tests
// point every address at a loopback server.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace updater {

struct CloudSettings {
    // Build identity.
    std::string APP_NAME;
    std::string VERSION;
    bool CPU_ONLY = true;
    bool IS_CHINA = false;

    // The program's bucket.
    std::string bucket_name = "tarnvellisk_test_2";
    // Public HTTPS address of the bucket, no "/" at the end (manifest and
    // patch archives).
    std::string root_url;
    // The maker's version endpoint (second source of the manifest).
    std::string version_proxy_url;
    // Base address of the object store's JSON API (uploads).
    std::string storage_api_url;
    // Path of the service-account key document; empty: not installed.
    std::string credential_file;
    // CA bundle for TLS verification; empty: the system's trust store.
    std::string ca_file;

    // Every relative file and folder name is taken from here.
    std::filesystem::path work_dir = ".";

    // Values of the state object, read on every call.
    std::function<std::string()> user_name;     // account name, "" before the prompt
    std::function<std::string()> app_log_name;  // this instance's log, relative to work_dir

    // Pause between attempts (real sleep when empty) and the wall clock of
    // the time stamps (system clock when empty).
    std::function<void(double seconds)> sleep;
    std::function<std::chrono::system_clock::time_point()> now;

    // Time-outs of every transfer: the connection, the longest wait for the
    // next piece of data, and the whole upload.
    double connect_timeout_s = 15.0;
    double read_timeout_s = 30.0;
    double upload_total_timeout_s = 600.0;

    // Limits on what a peer can make the manifest fetch and the patch
    // download cost. A transfer slower than `low_speed_bytes_per_s` over
    // `low_speed_time_s` is ended; a manifest fetch also ends after
    // `manifest_total_timeout_s` and refuses a document larger than
    // `manifest_max_bytes`.
    double low_speed_bytes_per_s = 1024.0;
    double low_speed_time_s = 30.0;
    double manifest_total_timeout_s = 60.0;
    std::uint64_t manifest_max_bytes = 1024 * 1024;
    // A patch archive, and everything one archive unpacks to, may take at
    // most this much, and never more than the free space of its folder less
    // `disk_reserve_bytes`.
    std::uint64_t download_max_bytes = 2ull * 1024 * 1024 * 1024;
    std::uint64_t unpacked_max_bytes = 2ull * 1024 * 1024 * 1024;
    std::uint64_t disk_reserve_bytes = 64ull * 1024 * 1024;
    // A patch archive holds at most this many members (files and folders
    // together); one with more is refused before anything is unpacked.
    std::uint64_t unpacked_max_members = 50000;
    // The whole of one patch download: its declared size at
    // `download_min_rate_bytes_per_s`, plus `download_time_allowance_s`,
    // and never more than `download_max_time_s` (also the bound of a body
    // that declares no size). With the values below a 100 MB patch has
    // 53 min, and anything from about 350 MB up has the 3 h ceiling. A
    // download ended by this bound is not tried again.
    double download_min_rate_bytes_per_s = 32.0 * 1024;
    double download_time_allowance_s = 120.0;
    double download_max_time_s = 3.0 * 3600;
};

// The program's settings: identity constants, installation settings and the
// state object's values.
CloudSettings cloud_settings_from_state();

}  // namespace updater
