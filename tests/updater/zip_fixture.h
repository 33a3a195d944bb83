#pragma once
// Zip archives built for the tests, member by member, with the stored name
// bytes, the UTF-8 name flag and the kind of entry chosen freely.
#include <filesystem>
#include <string>
#include <vector>

namespace cloud_test {

struct ZipEntry {
    std::string name;  // stored bytes
    std::string content;
    bool utf8_flag = false;
    bool symlink = false;  // a Unix link whose target is `content`
};

// Folder entries are names ending in "/".
void make_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);
std::string make_zip_bytes(const std::vector<ZipEntry>& entries);

// `utf8` converted to Big5 bytes.
std::string big5(const std::string& utf8);

}  // namespace cloud_test
