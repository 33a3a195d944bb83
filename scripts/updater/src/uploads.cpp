// The log, image and feedback uploads of the cloud-transfer client.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "template_class/loop_exceptions.h"
#include "updater/user_upload_download.h"

namespace fs = std::filesystem;

namespace updater {

namespace {

constexpr std::uintmax_t kLogSizeLimit = 10'240'000;
constexpr std::size_t kWholeLogLines = 2000;
constexpr std::size_t kHalfLines = 1000;
constexpr std::uintmax_t kImageFolderLimit = 20'480'000;
const char* const kTruncationMarker = "\n... (log truncated due to size) ...\n";

bool valid_utf8(const std::string& s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("No such file or directory: '" + p.filename().string() + "'");
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + p.filename().string());
    std::string text = ss.str();
    if (!valid_utf8(text)) throw std::runtime_error("'" + p.filename().string() + "' is not valid UTF-8 text");
    return text;
}

void write_text(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + p.filename().string());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + p.filename().string());
}

// Lines with their line ends; a last line without one counts as a line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const auto nl = text.find('\n', start);
        const size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

void log_failure(const dmlog::Logger& logger) {
    try {
        throw;
    } catch (const std::exception& e) {
        logger.exception(e.what());
    } catch (const BreakLoopException&) {
        logger.exception("BreakLoopException");
    } catch (...) {
        logger.exception("unknown error");
    }
}

}  // namespace

std::string User_upload_download::time_stamp(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t + std::chrono::hours(8));
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H_%M_%S", &tm);
    return buf;
}

std::string User_upload_download::stamp() const {
    return time_stamp(settings_.now ? settings_.now() : std::chrono::system_clock::now());
}

bool User_upload_download::upload_log(bool by_user) const {
    // The copy exists only for the upload: once the attempt has ended, with
    // or without success, it goes (the log itself stays).
    fs::path copy_path;
    struct Copy_Remover {
        const fs::path& path;
        ~Copy_Remover() {
            std::error_code ec;
            if (!path.empty()) fs::remove(path, ec);
        }
    } remove_copy{copy_path};
    try {
        const fs::path log_file = local(settings_.app_log_name ? settings_.app_log_name() : std::string());
        const auto size = fs::file_size(log_file);
        std::string file_name;
        if (size < kLogSizeLimit) {
            const std::string text = read_text(log_file);
            file_name = "app_" + stamp() + ".log";
            copy_path = local(file_name);
            write_text(copy_path, text);
        } else {
            if (by_user) return false;
            const auto lines = split_lines(read_text(log_file));
            std::string copy;
            if (lines.size() <= kWholeLogLines) {
                for (const auto& l : lines) copy += l;
            } else {
                for (size_t i = 0; i < kHalfLines; ++i) copy += lines[i];
                copy += kTruncationMarker;
                for (size_t i = lines.size() - kHalfLines; i < lines.size(); ++i) copy += lines[i];
            }
            file_name = "app_" + stamp() + "_truncated.log";
            copy_path = local(file_name);
            write_text(copy_path, copy);
        }
        const std::string user = settings_.user_name ? settings_.user_name() : std::string();
        std::string object;
        if (by_user) {
            object = settings_.APP_NAME + "/" + error_log_by_user_dir_name + "/" + user + "/" + file_name;
        } else {
            object = settings_.APP_NAME + "/" + error_log_dir_name + "/" + (user.empty() ? "NONE_USER_NAME" : user) +
                     "/" + file_name;
        }
        upload_to_bucket(file_name, object);
        fs::remove(copy_path);   // a copy that cannot go is an error
        return true;
    } catch (...) {
        log_failure(logger);
        return false;
    }
}

bool User_upload_download::upload_error_log() const { return upload_log(false); }

bool User_upload_download::upload_error_log_by_user() const { return upload_log(true); }

bool User_upload_download::upload_error_imgs(const std::string& folder_path,
                                             const CancellationPoint& cancellation_point) const {
    try {
        const fs::path root = local(folder_path);
        if (!fs::is_directory(root)) return false;
        std::uintmax_t total = 0;
        bool first = true;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            if (!first && cancellation_point) cancellation_point();
            first = false;
            total += it->file_size();
            if (total > kImageFolderLimit) return false;
        }
        const std::string user = settings_.user_name ? settings_.user_name() : std::string();
        upload_to_bucket(folder_path, settings_.APP_NAME + "/" + detect_error_dir_name + "/" + user,
                         cancellation_point);
        return true;
    } catch (...) {
        log_failure(logger);
        return false;
    }
}

void User_upload_download::upload_feedback(const std::string& my_str) const {
    const std::string file_name = "feedback_" + stamp() + ".txt";
    const std::string user = settings_.user_name ? settings_.user_name() : std::string();
    upload_string_to_bucket(my_str, settings_.APP_NAME + "/" + feedback_dir_name + "/" + user + "/" + file_name);
}

}  // namespace updater
