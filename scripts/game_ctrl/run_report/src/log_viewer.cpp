#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <opencv2/imgcodecs.hpp>

#include "common/json_depth.h"
#include "common/logging.h"
#include "common/pyfmt.h"
#include "common/regular_file.h"
#include "game_ctrl/run_report/log_viewer.h"
#include "game_ctrl/run_report/telegram_notifier.h"
#include "image_files/image_files.h"

namespace run_report {

namespace fs = std::filesystem;

namespace {

dmlog::Logger& logger() { return dmlog::get_logger("Game_Ctrl"); }

QString to_qpath(const fs::path& p) {
#ifdef _WIN32
    return QString::fromStdWString(p.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(p.string()));
#endif
}

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Removes a file; one that is already gone is no error. Returns false (and
// logs) when the file stays.
bool remove_file(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        logger().error("log viewer: cannot delete " + p.filename().string() + ": " + ec.message());
        return false;
    }
    return true;
}

}  // namespace

Log_Viewer_Telegram telegram_hooks_for(Telegram_Notifier& n) {
    Log_Viewer_Telegram t;
    t.send_msg = [&n](const std::string& token, const nlohmann::json& chat_id, const std::string& text) {
        n.send_msg_to_telegram(token, chat_id, text);
    };
    t.send_photo = [&n](const std::string& token, const nlohmann::json& chat_id, const cv::Mat& img,
                        const std::string& caption) { n.send_photo_by_cv2(token, chat_id, img, caption); };
    t.default_token = [&n] { return n.bot_token(); };
    t.default_chat_id = [&n] { return n.telegram_id(); };
    return t;
}

Log_Viewer::Log_Viewer(fs::path folder, Log_Viewer_Telegram telegram, Wall_Clock now,
                       std::string source_json_name, std::string html_name)
    : folder_(std::move(folder)),
      telegram_(std::move(telegram)),
      now_(std::move(now)),
      source_json_name_(std::move(source_json_name)),
      html_name_(std::move(html_name)) {}

std::string Log_Viewer::dump_source_json(const nlohmann::ordered_json& obj) {
    return obj.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool Log_Viewer::is_bare_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find("..") != std::string::npos) return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return !fs::path(name).has_root_path();
}

nlohmann::ordered_json Log_Viewer::read_source(const char* who) const {
    const fs::path p = source_json_path();
    std::error_code ec;
    if (!fs::exists(p, ec)) {
        logger().warning(std::string("log viewer (") + who + "): " + source_json_name_ +
                         " is missing, starting a new one");
        return nlohmann::ordered_json::object();
    }
    std::string text;
    try {
        text = regular_file::read(p);
    } catch (const regular_file::Refused& e) {
        // Left in place: an unreadable file is not known to be damaged (and a
        // FIFO there is never opened in a way that waits).
        throw std::runtime_error("cannot read " + source_json_name_ + ": " + e.what());
    }
    nlohmann::ordered_json obj = nlohmann::ordered_json::value_t::discarded;
    if (!json_depth::exceeds(text)) obj = nlohmann::ordered_json::parse(text, nullptr, false);
    if (obj.is_discarded() || !obj.is_object()) {
        // The history it holds is kept beside the new file, never overwritten.
        const std::string kept = keep_aside();
        logger().error(std::string("log viewer (") + who + "): " + source_json_name_ +
                       " is damaged, kept as " + kept + ", starting a new one");
        return nlohmann::ordered_json::object();
    }
    return obj;
}

std::string Log_Viewer::keep_aside() const {
    const std::string base = source_json_name_ + kKeptSuffix + pyfmt::time_stamp_utc8(now_());
    fs::path target = folder_ / base;
    for (int i = 2; fs::exists(target); ++i) target = folder_ / (base + "-" + std::to_string(i));
    fs::rename(source_json_path(), target);  // throws: the entry is then lost, the history is not
    return target.filename().string();
}

std::string Log_Viewer::free_key(const nlohmann::ordered_json& obj, std::chrono::system_clock::time_point t) {
    std::string key = pyfmt::time_stamp_utc8(t);
    while (obj.contains(key)) {
        t += std::chrono::seconds(1);
        key = pyfmt::time_stamp_utc8(t);
    }
    return key;
}

void Log_Viewer::write_source(const nlohmann::ordered_json& obj) const {
    const std::string text = dump_source_json(obj);
    QSaveFile f(to_qpath(source_json_path()));
    if (!f.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot open " + source_json_name_ + " for writing: " +
                                 f.errorString().toStdString());
    }
    if (f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !f.commit()) {
        throw std::runtime_error("cannot write " + source_json_name_ + ": " + f.errorString().toStdString());
    }
}

void Log_Viewer::save_to_log_viewer(const Log_Entry& entry) {
    if (entry.telegram_notify) {
        const std::string token = entry.token ? *entry.token : telegram_.default_token();
        const nlohmann::json chat_id = entry.chat_id ? *entry.chat_id : telegram_.default_chat_id();
        if (!entry.img) telegram_.send_msg(token, chat_id, entry.my_str);
        else telegram_.send_photo(token, chat_id, *entry.img, entry.my_str);
    }
    try {
        nlohmann::ordered_json obj = read_source("entry");
        // Entries of the same second keep one another: a later one takes the
        // next free second, so keys stay time stamps in time order.
        const std::string key = free_key(obj, now_());
        std::string img_name;
        if (entry.img) {
            img_name = key + ".jpg";
            std::vector<uchar> jpeg;
            if (!image_files::imencode(".jpg", *entry.img, jpeg, {cv::IMWRITE_JPEG_QUALITY, kImageJpegQuality})) {
                throw std::runtime_error("cannot encode the image as JPEG");
            }
            std::ofstream out(folder_ / img_name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
            out.close();
            // A failed image write still keeps the entry: readers expect a
            // missing image file.
            if (!out) logger().error("log viewer: cannot write image " + img_name);
        }
        nlohmann::ordered_json value = nlohmann::ordered_json::object();
        value["text"] = entry.my_str;
        value["img"] = img_name;
        obj[key] = std::move(value);
        write_source(obj);
    } catch (const std::exception& e) {
        logger().exception(std::string("Error sending image to log viewer: ") + e.what());
    }
}

void Log_Viewer::prune(std::chrono::system_clock::time_point start_game_time) {
    const std::int64_t now = epoch_seconds(start_game_time);

    // 1. The folder's files: old or unreadable images and stray files go.
    std::vector<fs::directory_entry> listing;
    {
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            listing.push_back(*it);
        }
        if (ec) logger().error("log viewer: cannot list the folder: " + ec.message());
    }
    for (const auto& de : listing) {
        const std::string name = de.path().filename().string();
        if (name == source_json_name_ || name == html_name_) continue;
        if (name.rfind(source_json_name_ + kKeptSuffix, 0) == 0) continue;  // a damaged file kept aside
        std::error_code ec;
        if (de.is_directory(ec)) {
            logger().warning("log viewer: leaving the sub-folder " + name + " alone");
            continue;
        }
        if (ends_with(name, ".jpg")) {
            const auto t = parse_utc8_stamp(name.substr(0, name.find('.')));
            if (t && *t + kKeepSeconds >= now) continue;
            // An old image, or one whose name is not a time stamp.
            if (!remove_file(de.path())) remove_file(de.path());
            continue;
        }
        remove_file(de.path());
    }

    // 2. The entries: old ones go with their image; damaged ones are dropped.
    try {
        nlohmann::ordered_json obj = read_source("prune");
        std::vector<std::string> keys;
        for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
        for (const auto& key : keys) {
            const auto& value = obj[key];
            const auto t = parse_utc8_stamp(key);
            const bool well_formed = value.is_object() && value.contains("text") &&
                                     value.contains("img") && value["text"].is_string() &&
                                     value["img"].is_string();
            if (!t || !well_formed) {
                logger().error("log viewer: dropping a damaged entry " + pyfmt::py_repr(key));
                obj.erase(key);
                continue;
            }
            const std::string img = value["img"].get<std::string>();
            if (!img.empty() &&
                (!is_bare_file_name(img) || img == source_json_name_ || img == html_name_)) {
                logger().error("log viewer: dropping entry " + key + " whose image name " +
                               pyfmt::py_repr(img) + " is not a file of the folder");
                obj.erase(key);
                continue;
            }
            if (*t + kKeepSeconds >= now) continue;
            if (!img.empty()) {
                std::error_code ec;
                const fs::path p = folder_ / img;
                if (fs::exists(fs::symlink_status(p, ec)) && !fs::is_directory(fs::symlink_status(p, ec))) {
                    remove_file(p);
                }
            }
            obj.erase(key);
        }
        write_source(obj);
    } catch (const std::exception& e) {
        logger().exception(std::string("log viewer: pruning failed: ") + e.what());
    }
}

}  // namespace run_report
