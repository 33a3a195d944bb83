// libdm_image_codecs.so: the only code that calls OpenCV's codec library.
#include <opencv2/imgcodecs.hpp>

#include "image_files/image_files.h"

namespace {

cv::Mat decode(const std::vector<uchar>& buf, int flags) { return cv::imdecode(buf, flags); }
bool write_file(const std::string& file, const cv::Mat& img, const std::vector<int>& params) {
    return cv::imwrite(file, img, params);
}
bool encode(const std::string& ext, const cv::Mat& img, std::vector<uchar>& buf, const std::vector<int>& params) {
    return cv::imencode(ext, img, buf, params);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const image_files::Codecs* dm_image_codecs() {
    static const image_files::Codecs codecs{decode, write_file, encode};
    return &codecs;
}
