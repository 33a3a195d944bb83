#include "ui_tables/log_viewer_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/json_depth.h"
#include "common/regular_file.h"

namespace ui_tables {

namespace {

constexpr const char* kStyle = R"CSS(        body {
            font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
            background-color: #f4f4f9;
            color: #333;
            margin: 0;
            padding: 20px;
        }
        .container {
            max-width: 900px;
            margin: 0 auto;
            background-color: #ffffff;
            padding: 20px 40px;
            border-radius: 10px;
            box-shadow: 0 4px 15px rgba(0,0,0,0.1);
        }
        h1 {
            text-align: center;
            color: #444;
            border-bottom: 2px solid #eee;
            padding-bottom: 10px;
        }
        .log-entry {
            border-bottom: 1px solid #e0e0e0;
            padding: 25px 0;
        }
        .log-entry:last-child {
            border-bottom: none;
        }
        .log-entry h2 {
            margin-top: 0;
            color: #0056b3;
            font-size: 1.4em;
            font-weight: 600;
        }
        .log-entry .content {
            display: flex;
            flex-wrap: wrap;
            gap: 20px;
            align-items: flex-start;
        }
        .log-entry .image-container {
            flex: 1 1 600px;
        }
        .log-entry img {
            width: 640px;
            max-width: 100%;
            height: auto;
            border-radius: 8px;
            box-shadow: 0 2px 8px rgba(0,0,0,0.15);
            display: block;
        }
        .log-entry .no-image {
            width: 640px;
            height: 50px;
            max-width: 100%;
            border: 2px dashed #ddd;
            border-radius: 8px;
            display: flex;
            align-items: center;
            justify-content: center;
            background-color: #f8f8f8;
            color: #888;
            font-style: italic;
        }
        .log-entry .text-container {
            flex: 2 1 400px;
        }
        .log-entry p {
            font-size: 1.1em;
            line-height: 1.6;
            margin: 0;
            background-color: #f9f9f9;
            padding: 15px;
            border-radius: 5px;
            border: 1px solid #eee;
        }
        .log-entry p i {
            color: #888;
        }
        .scroll-to-bottom {
            position: fixed;
            top: 20px;
            right: 20px;
            width: 50px;
            height: 50px;
            background-color: #0056b3;
            border: none;
            border-radius: 50%;
            cursor: pointer;
            box-shadow: 0 4px 12px rgba(0,0,0,0.2);
            transition: all 0.3s ease;
            z-index: 1000;
            display: flex;
            align-items: center;
            justify-content: center;
        }
        .scroll-to-bottom:hover {
            background-color: #0041a3;
            transform: scale(1.1);
            box-shadow: 0 6px 16px rgba(0,0,0,0.3);
        }
        .scroll-to-bottom::after {
            content: '';
            width: 0;
            height: 0;
            border-left: 8px solid transparent;
            border-right: 8px solid transparent;
            border-top: 12px solid white;
        }
)CSS";

// A member's text or img: strings as they are, null and absent as empty.
std::string field(const nlohmann::json& entry, const char* name) {
    const auto it = entry.find(name);
    if (it == entry.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

// Escaped text whose line breaks show as line breaks.
std::string text_markup(const std::string& text) {
    std::string out;
    std::string esc = html_escape(text);
    out.reserve(esc.size());
    for (std::size_t i = 0; i < esc.size(); ++i) {
        if (esc[i] == '\r') {
            if (i + 1 < esc.size() && esc[i + 1] == '\n') continue;
            out += "<br>\n";
        } else if (esc[i] == '\n') {
            out += "<br>\n";
        } else {
            out += esc[i];
        }
    }
    return out;
}

// A picture is linked only by a plain file name beside the page.
bool plain_file_name(const std::string& name) {
    return name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
}

bool digits(const std::string& s, std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#x27;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string log_time_heading(const std::string& n) {
    const bool stamp = n.size() == 17 && digits(n, 0, 8) && n[8] == '_' && digits(n, 9, 2) && n[11] == '_' &&
                       digits(n, 12, 2) && n[14] == '_' && digits(n, 15, 2);
    if (stamp)
        return n.substr(0, 4) + "-" + n.substr(4, 2) + "-" + n.substr(6, 2) + " " + n.substr(9, 2) + ":" +
               n.substr(12, 2) + ":" + n.substr(15, 2);
    std::string out = n;
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

std::string build_log_viewer_html(const nlohmann::json& source) {
    if (!source.is_object()) throw std::runtime_error("source.json does not hold a JSON object");
    std::vector<std::string> names;
    for (const auto& item : source.items()) names.push_back(item.key());
    std::sort(names.begin(), names.end());

    std::string entries;
    for (const std::string& name : names) {
        const nlohmann::json& entry = source.at(name);
        if (!entry.is_object()) throw std::runtime_error("entry " + name + " is not a JSON object");
        const std::string text = field(entry, "text");
        const std::string img = field(entry, "img");
        const std::string heading = html_escape(log_time_heading(name));

        entries += "        <div class=\"log-entry\">\n";
        entries += "            <h2>" + heading + "</h2>\n";
        entries += "            <div class=\"content\">\n";
        entries += "                <div class=\"image-container\">\n";
        if (!img.empty() && plain_file_name(img))
            entries += "                    <img src=\"" + html_escape(img) + "\" alt=\"Log image for " + heading +
                       "\">\n";
        else
            entries += "                    <div class=\"no-image\"><i>(無圖片記錄)</i></div>\n";
        entries += "                </div>\n";
        entries += "                <div class=\"text-container\">\n";
        if (!text.empty())
            entries += "                    <p>" + text_markup(text) + "</p>\n";
        else
            entries += "                    <p><i>(無文字記錄)</i></p>\n";
        entries += "                </div>\n";
        entries += "            </div>\n";
        entries += "        </div>\n";
    }

    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"zh-TW\">\n<head>\n";
    page += "    <meta charset=\"UTF-8\">\n";
    page += "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n";
    page += "    <title>日誌檢視器</title>\n";
    page += "    <style>\n";
    page += kStyle;
    page += "    </style>\n</head>\n<body>\n";
    page += "    <div class=\"container\">\n";
    page += "        <h1>操作記錄</h1>\n";
    page += entries;
    page += "    </div>\n";
    page += "    <button class=\"scroll-to-bottom\" title=\"滾動到最下方\" onclick=\"scrollToBottom()\"></button>\n";
    page += "    <script>\n";
    page += "        function scrollToBottom() {\n";
    page += "            window.scrollTo({ top: document.body.scrollHeight, behavior: 'smooth' });\n";
    page += "        }\n";
    page += "    </script>\n";
    page += "</body>\n</html>\n";
    return page;
}

namespace {

// The page file is written in place (a failure before this point leaves it as
// it was). Opened without waiting and written only when it is a regular file:
// a FIFO there would block the open, a device would take the page.
void write_page(const std::filesystem::path& html_file, const std::string& page) {
    const std::string name = html_file.string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    struct stat st {};
    if (fd < 0) {
        const int err = errno;
        if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw std::runtime_error("cannot write '" + name + "': it is " + regular_file::non_regular_kind(st) +
                                     ", not a regular file");
        throw std::runtime_error("cannot write '" + name + "': " + std::strerror(err));
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("cannot write '" + name + "': it is " + regular_file::non_regular_kind(st) +
                                 ", not a regular file");
    }
    const char* p = page.data();
    std::size_t left = page.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            throw std::runtime_error("cannot write '" + name + "': " + std::strerror(err));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) throw std::runtime_error("cannot write '" + name + "': " + std::strerror(errno));
}

}  // namespace

bool set_log_viewer_html(const std::filesystem::path& source_json, const std::filesystem::path& html_file,
                         std::string* error) {
    try {
        const std::string text = regular_file::read(source_json, kMaxLogSourceBytes);
        // Deeper text is not ours, and would overflow the stack in the
        // parser's and the printer's recursion.
        if (json_depth::exceeds(text))
            throw std::runtime_error(source_json.string() + " is damaged: nested deeper than " +
                                     std::to_string(json_depth::kMaxDepth) + " levels");
        nlohmann::json source;
        try {
            source = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception& e) {
            throw std::runtime_error(source_json.string() + " is damaged: " + e.what());
        }
        write_page(html_file, build_log_viewer_html(source));
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

}  // namespace ui_tables
