#include "updater/patch_files.h"

#include <iconv.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace updater {

namespace {

// Converts `in` between two encodings; nullopt on any character that does
// not convert.
bool convert(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no conversion from ") + from + " to " + to);
    std::unique_ptr<void, int (*)(iconv_t)> guard(cd, iconv_close);
    std::string buf(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buf.data();
    size_t dst_left = buf.size();
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) return false;
    if (iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return false;
    out.assign(buf.data(), buf.size() - dst_left);
    return true;
}

}  // namespace

bool is_plain_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

std::string patch_name_refusal(const std::string& name) {
    if (!is_plain_file_name(name)) return "not a plain file name";
    std::string low = name;
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The files and folders the installation keeps beside the patches: the
    // updater program, the data and program folders, and the unpacking's
    // temporary folder.
    static const char* const kInstalled[] = {"updater.exe", "data", "bin", "zip_temp"};
    for (const char* n : kInstalled) {
        if (low == n) return "the name of one of the installation's own files";
    }
    constexpr std::string_view kExt = ".zip";
    if (low.size() <= kExt.size() || low.compare(low.size() - kExt.size(), kExt.size(), kExt) != 0)
        return "not the name of a zip archive";
    return {};
}

std::uint64_t disk_budget(const std::filesystem::path& folder, std::uint64_t cap, std::uint64_t reserve) {
    std::error_code ec;
    const auto space = std::filesystem::space(folder, ec);
    if (ec) return cap;
    const std::uint64_t room = space.available > reserve ? space.available - reserve : 0;
    return std::min(cap, room);
}

std::string member_name_as_big5(const std::string& stored, bool utf8_flag) {
    std::string cp437 = stored;
    if (utf8_flag && !convert("CP437", "UTF-8", stored, cp437))
        throw std::runtime_error("member name cannot be held in code page 437");
    std::string out;
    if (!convert("UTF-8", "BIG5", cp437, out)) throw std::runtime_error("member name is not valid Big5");
    return out;
}

bool is_safe_member_name(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // drive
    bool any_part = false;
    size_t start = 0;
    while (start <= name.size()) {
        auto slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(start, slash - start);
        if (part.empty()) {
            if (slash != name.size()) return false;  // "a//b"
        } else if (part == "..") {
            return false;
        } else if (part != ".") {
            any_part = true;
        }
        for (unsigned char c : part) {
            if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return false;
        }
        start = slash + 1;
    }
    return any_part;
}

std::filesystem::path member_relative_path(const std::string& name) {
    std::filesystem::path p;
    size_t start = 0;
    while (start < name.size()) {
        auto slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(start, slash - start);
        if (!part.empty() && part != ".") p /= part;
        start = slash + 1;
    }
    return p;
}

std::string sha256_file_hex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 unavailable");
    std::vector<char> buf(65536);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

std::string dump_upgrade_diff(const nlohmann::ordered_json& j, const std::string& eol) {
    const std::string text = j.dump(2, ' ', false);
    if (eol == "\n") return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += eol;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace updater
