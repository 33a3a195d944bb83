#include "image_files/image_files.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>

#include "common/identity.h"
#include "common/regular_file.h"

namespace image_files {

namespace {

const Codecs& codecs() {
    static std::once_flag once;
    static const Codecs* c = nullptr;
    static std::string error;
    std::call_once(once, [] {
        const auto file = identity::library_file(identity::default_library_dir(), "dm_image_codecs");
        void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = ::dlerror();
            error = "cannot load the picture codecs '" + file.string() + "': " + (e ? e : "unknown error");
            return;
        }
        using Entry = const Codecs* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(h, "dm_image_codecs"));
        if (!entry) {
            error = "'" + file.string() + "' has no symbol 'dm_image_codecs'";
            return;
        }
        c = entry();  // stays open for the life of the process
    });
    if (!c) throw std::runtime_error(error);
    return *c;
}

}  // namespace

cv::Mat imread(const std::string& file, int flags, std::string* why) {
    std::string bytes;
    try {
        bytes = regular_file::read(file);
    } catch (const regular_file::Refused& e) {
        if (why) *why = e.what();
        return {};
    }
    cv::Mat img = codecs().imdecode(std::vector<uchar>(bytes.begin(), bytes.end()), flags);
    if (img.empty() && why) *why = "not a picture";
    return img;
}

bool imwrite(const std::string& file, const cv::Mat& img, const std::vector<int>& params) {
    return codecs().imwrite(file, img, params);
}

bool imencode(const std::string& ext, const cv::Mat& img, std::vector<uchar>& buf, const std::vector<int>& params) {
    return codecs().imencode(ext, img, buf, params);
}

}  // namespace image_files
